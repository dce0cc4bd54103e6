/*
 * Turns the text of UnicodeData.txt into ascending code point ranges, each with a property mask,
 * and reports the first malformed line. parseUnicodeData drives the work: nextLine hands it one
 * line at a time, it splits the line into fields, and parseCodepointField, built on digitValue,
 * reads the first of them. The General_Category field then supplies the mask. A First/Last pair of
 * lines stands for a whole block, so state is carried from one line to the next until the pair
 * closes.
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

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

// Sets cp only on success and problem only on failure. writer just names the data's source in the
// message.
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
        // Clamping at each digit keeps the product within 64 bits, so a very long field cannot
        // wrap round to a small, plausible value.
        v = std::min<std::uint64_t>(v * 16 + static_cast<unsigned>(digit), 0xFFFFFFFFu);
    }
    // Length is judged apart from value: 0000041 is refused although it equals 0x41. Shorter
    // fields such as 41 pass.
    if (field.size() > 6) {
        problem = quoted(field) + " is too long for a code point (" + writer +
                  " writes 4 to 6 hexadecimal digits)";
        return false;
    }
    if (v >= codepointLimit) {
        problem = codepointText(v) + " is beyond U+10FFFF";
        return false;
    }
    cp = static_cast<std::uint32_t>(v);
    return true;
}

// pos is the caller's cursor, and line is a view into text, so text must outlive it. A final
// newline yields no extra empty line: "a\n" gives "a", then false.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    if (pos >= text.size()) {
        return false;
    }
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
        end = text.size();
    }
    line = text.substr(pos, end - pos);
    pos = end + 1;
    // Removes one CR at most; any other stays in the line for the caller to see.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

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

// ranges is replaced only on success. categories may be null; otherwise rows are appended as lines
// are read, so after a failure it keeps those added before the bad line.
bool parseUnicodeData(std::string_view text, std::vector<CodeRange>& ranges, ParseError& err,
                      std::vector<PropertyLine>* categories) {
    std::vector<CodeRange> result;
    // add gives first..last the bits p, joining the range before it when it continues it.
    const auto add = [&result](std::uint32_t first, std::uint32_t last, std::uint8_t p) {
        // Code points with no bits get no range, which leaves a gap in the result.
        if (p == 0) {
            return;
        }
        if (!result.empty() && result.back().mask == p && result.back().last + 1 == first) {
            result.back().last = last;
        } else {
            result.push_back({first, last, p});
        }
    };
    std::size_t lineNo = 0;
    bool any = false;
    std::uint32_t last = 0; // last code point listed so far (valid when any)
    bool openRange = false; // a "<..., First>" line waits for its "<..., Last>"
    std::uint32_t rangeFirst = 0;
    std::string rangeName;
    std::string rangeCategory;
    std::uint8_t rangeProps = 0;

    auto failAt = [&](std::string message) {
        err.line = lineNo;
        err.message = std::move(message);
        return false;
    };

    std::size_t pos = 0;
    std::string_view line;
    while (nextLine(text, pos, line)) {
        ++lineNo;
        if (line.find('\r') != std::string_view::npos) {
            return failAt("a carriage return (CR) inside the line: UnicodeData.txt lines end in LF "
                          "or CR LF, not CR alone");
        }
        if (line.empty()) {
            continue;
        }

        std::array<std::string_view, fieldCount> fields;
        std::size_t n = 0;
        std::size_t from = 0;
        while (true) {
            const std::size_t semi = line.find(';', from);
            // Testing before the store keeps a sixteenth field from being written past the array.
            // Fourteen semicolons make exactly 15 fields.
            if (n == fieldCount) {
                return failAt("more than " + std::to_string(fieldCount) +
                              " fields separated by ';'");
            }
            fields[n++] = line.substr(from, semi == std::string_view::npos ? semi : semi - from);
            if (semi == std::string_view::npos) {
                break;
            }
            from = semi + 1;
        }
        if (n != fieldCount) {
            return failAt(std::to_string(n) + " fields where " + std::to_string(fieldCount) +
                          " separated by ';' are expected");
        }

        std::uint32_t cp = 0;
        std::string problem;
        if (!parseCodepointField(fields[0], "UnicodeData.txt", cp, problem)) {
            return failAt("field 1: " + problem);
        }
        // any is needed because last starts at 0, and U+0000 is a valid first entry. Equality is
        // refused too, so duplicates fail.
        if (any && cp <= last) {
            return failAt(codepointText(cp) + " does not follow " + codepointText(last) +
                          " (code points must ascend)");
        }
        const std::string_view name = fields[1];
        const std::string_view gc = fields[2];
        if (!isCategoryValue(gc)) {
            return failAt("field 3, " + quoted(gc) +
                          ", is not a General_Category value (Lu, Ll, ..., Cn)");
        }
        const std::uint8_t p = categoryProps(gc);

        const bool isFirst = name.size() > 1 && name.front() == '<' && endsWith(name, ", First>");
        const bool isLast = name.size() > 1 && name.front() == '<' && endsWith(name, ", Last>");
        if (openRange) {
            if (!isLast) {
                return failAt(quoted(rangeName + ", First>") + " at " + codepointText(rangeFirst) +
                              " is not followed by its Last line");
            }
            // ", Last>" has 7 characters and ", First>" has 8, so both names reduce to the same
            // base, such as "<Hangul Syllable".
            const std::string_view base = name.substr(0, name.size() - 7);
            if (base != rangeName) {
                return failAt("the Last line of a range does not match its First line " +
                              quoted(rangeName + ", First>"));
            }
            if (gc != rangeCategory) {
                return failAt("the Last line of " + quoted(rangeName + ", First>") +
                              " gives General_Category " + quoted(gc) + ", its First line " +
                              quoted(rangeCategory));
            }
            add(rangeFirst, cp, rangeProps);
            if (categories != nullptr) {
                // The row carries the line number of the Last line, since the range is only
                // recorded once it closes.
                categories->push_back({rangeFirst, cp, rangeCategory, lineNo, {}});
            }
            openRange = false;
        } else if (isLast) {
            return failAt(quoted(name) + " has no First line before it");
        } else if (isFirst) {
            openRange = true;
            rangeFirst = cp;
            rangeName = std::string(name.substr(0, name.size() - 8));
            rangeCategory = std::string(gc);
            rangeProps = p;
        }

        // Both ends of a pair are skipped here: the Last branch has already added the whole range.
        if (!isFirst && !isLast) {
            add(cp, cp, p);
            if (categories != nullptr) {
                categories->push_back({cp, cp, std::string(gc), lineNo, {}});
            }
        }
        // This also runs for a First line, so its Last line must have a higher code point.
        last = cp;
        any = true;
    }
    if (openRange) {
        return failAt("the file ends inside the range that begins at " + codepointText(rangeFirst));
    }
    if (!any) {
        lineNo = 0;
        return failAt("no code points: this is not a UnicodeData.txt");
    }
    ranges = std::move(result);
    return true;
}

} // namespace tools
} // namespace tavo
