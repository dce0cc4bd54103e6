#include "tablekit.h"

#include "general_category.h"
#include "table_parts.h"

#include <algorithm>
#include <string>

namespace tavo {
namespace tools {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// A value as a description can name it: Blocks.txt's "Latin-1 Supplement", Age's "1.1".
bool isValueChar(char c) { return image::isValueNameChar(static_cast<unsigned char>(c)); }

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// fileNameOf returns the file name that a UCD file's first line gives, without its version:
// "# Scripts-18.0.0.txt" gives "Scripts", "# DerivedCoreProperties.txt" "DerivedCoreProperties".
std::string fileNameOf(std::string_view line) {
    if (!startsWith(line, "# ")) {
        return "";
    }
    line.remove_prefix(2);
    const std::size_t end = line.find(".txt");
    if (end == std::string_view::npos) {
        return "";
    }
    std::string_view name = line.substr(0, std::min(end, line.find('-')));
    const bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    return word ? std::string(name) : "";
}

std::string rangeOf(const PropertyLine& l) {
    return l.first == l.last ? codepointText(l.first)
                             : codepointText(l.first) + ".." + codepointText(l.last);
}

} // namespace

bool isUnicodeData(std::string_view text) {
    std::size_t pos = 0;
    std::string_view raw;
    while (nextLine(text, pos, raw)) {
        // A stray CR ends what is read here, so that such a UnicodeData.txt is still taken for
        // one, and its reader reports the CR with its line.
        const std::string_view line = trim(raw.substr(0, raw.find('\r')));
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // UnicodeData.txt has no comments, and its lines have 15 fields; a line of a property
        // file has two or three. Five or more fields are a UnicodeData.txt, whose reader then
        // names a line with the wrong number.
        return std::count(line.begin(), line.end(), ';') >= 4;
    }
    return false;
}

namespace {

// readCodeRange reads a code point field, CODE or CODE..CODE, into first..last; it returns false
// with what is wrong in problem.
bool readCodeRange(std::string_view codes, std::uint32_t& first, std::uint32_t& last,
                   std::string& problem) {
    const std::size_t dots = codes.find("..");
    const std::string_view firstText = trim(codes.substr(0, dots));
    const std::string_view lastText =
        dots == std::string_view::npos ? firstText : trim(codes.substr(dots + 2));
    if (!parseCodepointField(firstText, "the UCD", first, problem) ||
        !parseCodepointField(lastText, "the UCD", last, problem)) {
        problem = "the code point field: " + problem;
        return false;
    }
    if (last < first) {
        problem = "the range " + codepointText(first) + ".." + codepointText(last) + " is reversed";
        return false;
    }
    return true;
}

// readDataLine reads a line of a property file (trimmed, without a CR) that is not a
// "# Property:" line into result: a data line of two or three fields, or an @missing line; it
// skips comments and blank lines. decided tells whether an earlier data line decided whether the
// file gives General_Category. It returns false with what is wrong in problem.
bool readDataLine(std::string_view line, std::size_t lineNo, bool& decided, PropertyFile& result,
                  std::string& problem) {
    // The comment that says something: the values of the code points that the file does not list.
    const bool missingLine = startsWith(line, "# @missing:");
    line = trim(line.substr(missingLine ? 11 : 0));
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) {
        return true;
    }
    const std::size_t semi = line.find(';');
    if (semi == std::string_view::npos) {
        problem = "no ';' between the code points and the value";
        return false;
    }
    const std::string_view codes = trim(line.substr(0, semi));
    std::string_view value = trim(line.substr(semi + 1));
    // A third field gives a property that is not binary a value (094D ; InCB; Linker).
    std::string_view field;
    const std::size_t secondSemi = value.find(';');
    if (secondSemi != std::string_view::npos) {
        field = trim(value.substr(secondSemi + 1));
        value = trim(value.substr(0, secondSemi));
    }
    if (value.empty() || !std::all_of(value.begin(), value.end(), isValueChar)) {
        problem = "the value field " + quoted(value) + " is not a property value";
        return false;
    }
    // The first data line of two fields decides what the file gives: a General_Category value
    // there makes it a General_Category file, such as extracted/DerivedGeneralCategory.txt, every
    // line of which must then give one.
    if (missingLine || secondSemi != std::string_view::npos) {
        // Checked by checkPropertyFile, once the file's kind is known.
    } else if (!decided) {
        result.generalCategory = isCategoryValue(value);
        decided = true;
    } else if (result.generalCategory && !isCategoryValue(value)) {
        problem = "the value field " + quoted(value) +
                  " is not a General_Category value (Lu, Ll, ..., Cn), as the file's first data "
                  "line made it a General_Category file";
        return false;
    }
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (!readCodeRange(codes, first, last, problem)) {
        return false;
    }
    if (missingLine) {
        result.missing.push_back({first, last, std::string(value), lineNo, std::string(field)});
    } else if (secondSemi != std::string_view::npos) {
        result.valued.push_back({first, last, std::string(value), lineNo, std::string(field)});
    } else {
        result.lines.push_back({first, last, std::string(value), lineNo, {}});
    }
    return true;
}

// checkPropertyFile refuses a file of no code points, and in a General_Category file a line of
// three fields and two lines that give one code point a value each.
bool checkPropertyFile(const PropertyFile& result, ParseError& err) {
    const auto failAt = [&](std::size_t line, std::string message) {
        err.line = line;
        err.message = std::move(message);
        return false;
    };
    if (result.generalCategory && !result.valued.empty()) {
        // Skipped, it would leave its code points out of the table without a word.
        const PropertyLine& l = result.valued.front();
        return failAt(l.line, "a third field after " + quoted(l.value) +
                                  ": a line of a General_Category file gives its code points one "
                                  "value (CODE ; VALUE)");
    }
    if (result.lines.empty() && result.valued.empty()) {
        return failAt(0,
                      "no code points: this is neither a UnicodeData.txt nor a UCD property file");
    }
    if (!result.generalCategory) {
        return true;
    }
    // One value per code point: lines that overlap contradict each other, or repeat.
    std::vector<const PropertyLine*> order;
    order.reserve(result.lines.size());
    for (const PropertyLine& l : result.lines) {
        order.push_back(&l);
    }
    std::sort(order.begin(), order.end(), [](const PropertyLine* a, const PropertyLine* b) {
        return a->first < b->first || (a->first == b->first && a->line < b->line);
    });
    const PropertyLine* reach = nullptr; // the line that reaches furthest so far
    for (const PropertyLine* l : order) {
        if (reach != nullptr && l->first <= reach->last) {
            const PropertyLine* early = reach->line < l->line ? reach : l;
            const PropertyLine* late = early == reach ? l : reach;
            return failAt(late->line,
                          "General_Category " + quoted(late->value) + " for " + rangeOf(*late) +
                              (early->value == late->value ? " repeats" : " contradicts") +
                              " line " + std::to_string(early->line) + ", which gives " +
                              rangeOf(*early) + " " + quoted(early->value) +
                              ": a code point has one General_Category");
        }
        if (reach == nullptr || l->last > reach->last) {
            reach = l;
        }
    }
    return true;
}

} // namespace

bool parsePropertyFile(std::string_view text, PropertyFile& file, ParseError& err) {
    PropertyFile result;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    std::string_view line;
    bool decided = false;
    std::string problem;
    while (nextLine(text, pos, line)) {
        ++lineNo;
        if (line.find('\r') != std::string_view::npos) {
            problem =
                "a carriage return (CR) inside the line: UCD files' lines end in LF or CR LF, "
                "not CR alone";
            break;
        }
        line = trim(line);
        if (lineNo == 1) {
            result.name = fileNameOf(line);
        }
        // The comment that says which property the file gives.
        if (startsWith(line, "# Property:")) {
            if (const std::string_view name = trim(line.substr(11)); !name.empty()) {
                result.declared.emplace_back(name);
            }
        } else if (!readDataLine(line, lineNo, decided, result, problem)) {
            break;
        }
    }
    if (!problem.empty()) {
        err.line = lineNo;
        err.message = problem;
        return false;
    }
    if (!checkPropertyFile(result, err)) {
        return false;
    }
    file = std::move(result);
    return true;
}

std::vector<CodeRange> categoryRanges(const PropertyFile& file) {
    std::vector<CodeRange> ranges;
    for (const PropertyLine& l : file.lines) {
        if (const std::uint8_t bits = categoryProps(l.value); bits != 0) {
            ranges.push_back({l.first, l.last, bits});
        }
    }
    return ranges;
}

bool namesProperty(const PropertyFile& file, std::string_view property) {
    return !file.generalCategory &&
           std::any_of(file.lines.begin(), file.lines.end(),
                       [&](const PropertyLine& l) { return sameProperty(l.value, property); });
}

void appendPropertyRanges(const PropertyFile& file, std::string_view property, std::uint8_t mask,
                          std::vector<CodeRange>& ranges) {
    if (file.generalCategory) {
        return;
    }
    for (const PropertyLine& l : file.lines) {
        if (sameProperty(l.value, property)) {
            ranges.push_back({l.first, l.last, mask});
        }
    }
}

} // namespace tools
} // namespace tavo
