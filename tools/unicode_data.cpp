/*
 * Turns the text of a UnicodeData.txt into code point ranges with property masks and, on request,
 * a list of the General_Category of each entry. parseUnicodeData cuts the text with nextLine and
 * feeds each non-empty line to a UnicodeDataReader, then calls finish once the lines run out. The
 * reader keeps state between lines: the last code point, for the ascending check, and a First/Last
 * range still open. The first problem stops the reading; its text travels up in a string that
 * stays empty while all is well.
 */
#include "tablekit.h"

#include "general_category.h"

#include <algorithm>
#include <array>
#include <string>

namespace tavo {
namespace tools {
namespace {

constexpr std::size_t fieldCount = 15; // fields per UnicodeData.txt line

// The size test must come first: for an s shorter than suffix the subtraction would wrap and
// substr would throw.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

// cp is written only on success. The digits are checked before the length and the length before
// the value, so "00000G1" is reported as not hexadecimal, not as too long.
bool parseCodepointField(std::string_view field, const char* writer, std::uint32_t& cp,
                         std::string& problem) {
    if (field.empty()) {
        problem = "a code point is missing";
        return false;
    }
    std::uint64_t v = 0;
    for (char c : field) {
        const int digit = digitValue(c, 16);
        if (digit < 0) {
            problem = quoted(field) + " is not a code point in hexadecimal";
            return false;
        }
        // The cap keeps a field of any length from overflowing: the largest step is 0xFFFFFFFF *
        // 16 + 15, which fits in 64 bits.
        v = std::min<std::uint64_t>(v * 16 + static_cast<unsigned>(digit), 0xFFFFFFFFu);
    }
    // The length counts whatever the value: "0000041" is refused although it is only 0x41.
    if (field.size() > 6) {
        problem = quoted(field) + " is too long for a code point (" + writer +
                  " writes 4 to 6 hexadecimal digits)";
        return false;
    }
    // Six digits reach up to FFFFFF, so the length test alone does not bound the value.
    if (v >= codepointLimit) {
        problem = codepointText(v) + " is beyond U+10FFFF";
        return false;
    }
    cp = static_cast<std::uint32_t>(v);
    return true;
}

// pos is the caller's cursor, 0 at the start. An empty line inside the text still returns true,
// while a final LF starts no further line: "a\n" gives "a" and then false.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    if (pos >= text.size()) {
        return false;
    }
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
        end = text.size();
    }
    line = text.substr(pos, end - pos);
    // Without a closing LF this leaves pos at size + 1, which is why the test above is >= and not
    // ==.
    pos = end + 1;
    // One CR is dropped, as the half of a CR LF; any other stays in the line for the caller to
    // see.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

// Returns -1 for a character that is no digit. Letters count only when base is exactly 16.
int digitValue(char c, unsigned base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

namespace {

// splitFields splits a line of UnicodeData.txt into its fields; it returns false with what is
// wrong in problem when there are not fieldCount of them.
bool splitFields(std::string_view line, std::array<std::string_view, fieldCount>& fields,
                 std::string& problem) {
    std::size_t n = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t semi = line.find(';', from);
        // Tested before the store, so a sixteenth field is reported instead of written past the
        // end of the array. A line ending in ';' has an empty last field, which counts.
        if (n == fieldCount) {
            problem = "more than " + std::to_string(fieldCount) + " fields separated by ';'";
            return false;
        }
        fields[n++] = line.substr(from, semi == std::string_view::npos ? semi : semi - from);
        if (semi == std::string_view::npos) {
            break;
        }
        from = semi + 1;
    }
    if (n != fieldCount) {
        problem = std::to_string(n) + " fields where " + std::to_string(fieldCount) +
                  " separated by ';' are expected";
        return false;
    }
    return true;
}

// UnicodeDataReader takes the lines of a UnicodeData.txt one by one, in order.
class UnicodeDataReader {
public:
    explicit UnicodeDataReader(std::vector<PropertyLine>* categories) : categories_(categories) {}

    // line reads the non-empty line numbered lineNo; it returns false with what is wrong in
    // problem.
    bool line(std::string_view text, std::size_t lineNo, std::string& problem) {
        std::array<std::string_view, fieldCount> fields;
        if (!splitFields(text, fields, problem)) {
            return false;
        }
        std::uint32_t cp = 0;
        if (!parseCodepointField(fields[0], "UnicodeData.txt", cp, problem)) {
            problem = "field 1: " + problem;
            return false;
        }
        // any_ guards the first line: last_ starts at 0, so U+0000 would otherwise be refused as
        // not ascending.
        if (any_ && cp <= last_) {
            problem = codepointText(cp) + " does not follow " + codepointText(last_) +
                      " (code points must ascend)";
            return false;
        }
        const std::string_view name = fields[1];
        const std::string_view gc = fields[2];
        if (!isCategoryValue(gc)) {
            problem =
                "field 3, " + quoted(gc) + ", is not a General_Category value (Lu, Ll, ..., Cn)";
            return false;
        }
        // Only names with these endings mark a range; one such as "<control>" is an ordinary
        // single code point.
        const bool isFirst = name.size() > 1 && name.front() == '<' && endsWith(name, ", First>");
        const bool isLast = name.size() > 1 && name.front() == '<' && endsWith(name, ", Last>");
        if (openRange_) {
            if (!closeRange(cp, name, gc, isLast, lineNo, problem)) {
                return false;
            }
        } else if (isLast) {
            problem = quoted(name) + " has no First line before it";
            return false;
        } else if (isFirst) {
            openRange_ = true;
            rangeFirst_ = cp;
            // Drops the 8 characters of ", First>": "<Hangul Syllable, First>" is kept as "<Hangul
            // Syllable", to compare with the Last line cut the same way.
            rangeName_ = std::string(name.substr(0, name.size() - 8));
            rangeCategory_ = std::string(gc);
        } else {
            add(cp, cp, gc, lineNo);
        }
        // Set for a First line too, so its Last line must have a higher code point and a range
        // never runs backwards.
        last_ = cp;
        any_ = true;
        return true;
    }

    // finish returns the ranges of the whole file, or false with what is wrong in problem.
    bool finish(std::vector<CodeRange>& ranges, std::string& problem) {
        if (openRange_) {
            problem = "the file ends inside the range that begins at " + codepointText(rangeFirst_);
            return false;
        }
        if (!any_) {
            problem = "no code points: this is not a UnicodeData.txt";
            return false;
        }
        // Moves the ranges out, so finish is to be called once, after the last line.
        ranges = std::move(ranges_);
        return true;
    }

    bool any() const { return any_; }

private:
    // closeRange takes the line at cp that must be the "<..., Last>" of the open range.
    bool closeRange(std::uint32_t cp, std::string_view name, std::string_view gc, bool isLast,
                    std::size_t lineNo, std::string& problem) {
        if (!isLast) {
            problem = quoted(rangeName_ + ", First>") + " at " + codepointText(rangeFirst_) +
                      " is not followed by its Last line";
            return false;
        }
        // Drops the 7 characters of ", Last>". The isLast test above guarantees that the name is
        // long enough for the subtraction.
        if (name.substr(0, name.size() - 7) != rangeName_) {
            problem = "the Last line of a range does not match its First line " +
                      quoted(rangeName_ + ", First>");
            return false;
        }
        if (gc != rangeCategory_) {
            problem = "the Last line of " + quoted(rangeName_ + ", First>") +
                      " gives General_Category " + quoted(gc) + ", its First line " +
                      quoted(rangeCategory_);
            return false;
        }
        // The range is added only now that both ends are known, so its recorded line number is
        // that of the Last line.
        add(rangeFirst_, cp, rangeCategory_, lineNo);
        openRange_ = false;
        return true;
    }

    // add gives first..last the bits of General_Category gc, joining the range before it when
    // it continues it, and records the category.
    void add(std::uint32_t first, std::uint32_t last, std::string_view gc, std::size_t lineNo) {
        // Recorded before the mask test, so categories without property bits reach the list too,
        // one entry per line or First/Last pair, never joined.
        if (categories_ != nullptr) {
            categories_->push_back({first, last, std::string(gc), lineNo, {}});
        }
        const std::uint8_t p = categoryProps(gc);
        if (p == 0) {
            return;
        }
        // Joins on equal masks, not equal categories: 0041..0041 followed by 0042 with the same
        // mask becomes 0041..0042. Looking at the last range alone is enough because code points
        // ascend.
        if (!ranges_.empty() && ranges_.back().mask == p && ranges_.back().last + 1 == first) {
            ranges_.back().last = last;
        } else {
            ranges_.push_back({first, last, p});
        }
    }

    std::vector<PropertyLine>* categories_;
    std::vector<CodeRange> ranges_;
    bool any_ = false;
    std::uint32_t last_ = 0; // the last code point listed so far (valid when any_)
    bool openRange_ = false; // a "<..., First>" line waits for its "<..., Last>"
    std::uint32_t rangeFirst_ = 0;
    std::string rangeName_;
    std::string rangeCategory_;
};

} // namespace

bool parseUnicodeData(std::string_view text, std::vector<CodeRange>& ranges, ParseError& err,
                      std::vector<PropertyLine>* categories) {
    UnicodeDataReader reader(categories);
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    std::string_view line;
    std::string problem;
    // The result of reader.line is not needed, as a failure shows in problem. On failure ranges is
    // left as it was, but categories may already hold the entries of earlier lines.
    while (problem.empty() && nextLine(text, pos, line)) {
        ++lineNo;
        if (line.find('\r') != std::string_view::npos) {
            problem = "a carriage return (CR) inside the line: UnicodeData.txt lines end in LF or "
                      "CR LF, not CR alone";
        } else if (!line.empty()) {
            reader.line(line, lineNo, problem);
        }
    }
    if (problem.empty() && !reader.finish(ranges, problem)) {
        // A range left open is reported at the last line read; a text without code points has no
        // line to blame and gets 0.
        lineNo = reader.any() ? lineNo : 0;
    }
    if (!problem.empty()) {
        err.line = lineNo;
        err.message = problem;
        return false;
    }
    return true;
}

} // namespace tools
} // namespace tavo
