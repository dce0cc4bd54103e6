#include "tablekit.h"

#include "general_category.h"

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

bool isValueChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool isUnicodeData(std::string_view text) {
    std::size_t pos = 0;
    std::string_view raw;
    while (nextLine(text, pos, raw)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // UnicodeData.txt has no comments, and every line has 15 fields.
        return std::count(line.begin(), line.end(), ';') == 14;
    }
    return false;
}

bool parsePropertyFile(std::string_view text, PropertyFile& file, ParseError& err) {
    PropertyFile result;
    bool allCategories = true;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    std::string_view line;
    auto failAt = [&](std::string message) {
        err.line = lineNo;
        err.message = std::move(message);
        return false;
    };
    while (nextLine(text, pos, line)) {
        ++lineNo;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        const std::size_t semi = line.find(';');
        if (semi == std::string_view::npos) {
            return failAt("no ';' between the code points and the value");
        }
        const std::string_view codes = trim(line.substr(0, semi));
        std::string_view value = trim(line.substr(semi + 1));
        // A further field belongs to a property that is not binary (094D ; InCB; Linker).
        if (value.find(';') != std::string_view::npos) {
            continue;
        }
        if (value.empty() || !std::all_of(value.begin(), value.end(), isValueChar)) {
            return failAt(quoted(value) + " is not a property value");
        }
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::string problem;
        const std::size_t dots = codes.find("..");
        const std::string_view firstText = trim(codes.substr(0, dots));
        const std::string_view lastText =
            dots == std::string_view::npos ? firstText : trim(codes.substr(dots + 2));
        if (!parseCodepointField(firstText, "the UCD", first, problem) ||
            !parseCodepointField(lastText, "the UCD", last, problem)) {
            return failAt(problem);
        }
        if (last < first) {
            return failAt("the range " + codepointText(first) + ".." + codepointText(last) +
                          " is reversed");
        }
        allCategories = allCategories && isCategoryValue(value);
        result.lines.push_back({first, last, std::string(value)});
    }
    if (result.lines.empty()) {
        lineNo = 0;
        return failAt("no code points: this is neither a UnicodeData.txt nor a UCD property file");
    }
    result.generalCategory = allCategories;
    file = std::move(result);
    return true;
}

std::vector<std::uint8_t> categoryBits(const PropertyFile& file) {
    std::vector<std::uint8_t> props(codepointLimit, 0);
    for (const PropertyLine& l : file.lines) {
        const std::uint8_t bits = categoryProps(l.value);
        for (std::uint32_t cp = l.first; cp <= l.last; ++cp) {
            props[cp] = bits;
        }
    }
    addWhitespaceControls(props);
    return props;
}

bool namesProperty(const PropertyFile& file, std::string_view property) {
    return !file.generalCategory &&
           std::any_of(file.lines.begin(), file.lines.end(),
                       [&](const PropertyLine& l) { return l.value == property; });
}

void setBit(const PropertyFile& file, std::string_view property, std::uint8_t mask,
            std::vector<std::uint8_t>& props) {
    if (file.generalCategory) {
        return;
    }
    for (const PropertyLine& l : file.lines) {
        if (l.value == property) {
            for (std::uint32_t cp = l.first; cp <= l.last; ++cp) {
                props[cp] |= mask;
            }
        }
    }
}

} // namespace tools
} // namespace tavo
