// Tables of grapheme classes built from UCD files, clusters as spanGrapheme finds them, and the
// cases of the UCD's GraphemeBreakTest.txt, for the tests that hold spanGrapheme to the rules and
// to other implementations. Header-only; its users link tavo_tablekit.
#ifndef TAVO_TEST_GRAPHEMES_H
#define TAVO_TEST_GRAPHEMES_H

#include "tablekit.h"
#include "tavo.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo {
namespace test {

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// GraphemeTable is a table of grapheme classes that tavo-table build --graphemes makes of files,
// and its image, which the table reads in place.
struct GraphemeTable {
    std::vector<unsigned char> image;
    PropTable table{nullptr};
};

inline std::unique_ptr<GraphemeTable> buildGraphemes(const std::vector<std::string>& paths,
                                                     const std::string& version = "",
                                                     bool accelerator = true) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const std::string& p : paths) {
        texts.push_back(readText(p));
    }
    std::vector<tools::InputText> inputs;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        inputs.push_back({paths[i], texts[i]});
    }
    tools::BuildRequest request;
    request.encoding = tools::Encoding::compact;
    request.graphemes = true;
    request.unicodeVersion = version;
    request.accelerator = accelerator;
    auto t = std::make_unique<GraphemeTable>();
    std::string error;
    if (!tools::buildTable(inputs, request, t->image, error)) {
        throw std::runtime_error(error);
    }
    if (!t->table.loadImage(t->image.data(), t->image.size())) {
        throw std::runtime_error("the table built from " + paths.front() + " does not load");
    }
    return t;
}

// clusterEnds splits text into clusters with spanGrapheme (with builtinGraphemes() for a null
// table) and returns where each ends, reading the text from an allocation of its exact size, so
// that a read past its end is one past an allocation.
template <typename Text>
std::vector<std::size_t> clusterEnds(const PropTable* graphemes, const Text& text) {
    using Unit = typename Text::value_type;
    const std::unique_ptr<Unit[]> copy(new Unit[text.size()]);
    std::copy(text.begin(), text.end(), copy.get());
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t left = text.size() - pos;
        const std::basic_string_view<Unit> view(copy.get() + pos, left);
        const std::size_t n =
            graphemes != nullptr ? spanGrapheme(*graphemes, view) : spanGrapheme(view);
        if (n == 0 || n > left) {
            throw std::runtime_error("spanGrapheme measured " + std::to_string(n) + " of " +
                                     std::to_string(left) + " units");
        }
        pos += n;
        ends.push_back(pos);
    }
    return ends;
}

// CodeLine is a data line of a UCD property file: code points first..last and the fields after
// them ("InCB; Linker"), without spaces at either end.
struct CodeLine {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string value;
};

inline std::vector<CodeLine> codeLines(const std::string& text) {
    std::vector<CodeLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const std::size_t semi = line.find(';');
        if (semi == std::string::npos) {
            continue;
        }
        CodeLine l;
        const std::string code = line.substr(0, semi);
        const std::size_t dots = code.find("..");
        l.first = static_cast<std::uint32_t>(std::stoul(code, nullptr, 16));
        l.last = dots == std::string::npos
                     ? l.first
                     : static_cast<std::uint32_t>(std::stoul(code.substr(dots + 2), nullptr, 16));
        l.value = line.substr(semi + 1);
        l.value.erase(0, l.value.find_first_not_of(' '));
        l.value.erase(l.value.find_last_not_of(' ') + 1);
        lines.push_back(std::move(l));
    }
    return lines;
}

// BreakCase is a line of GraphemeBreakTest.txt: code points, and whether a boundary follows
// each.
struct BreakCase {
    std::size_t line = 0;
    std::string text;
    std::vector<std::uint32_t> codepoints;
    std::vector<bool> breakAfter;
};

// parseBreakTest reads the lines of a GraphemeBreakTest.txt ("÷ 0020 × 0308 ÷").
inline std::vector<BreakCase> parseBreakTest(const std::string& text) {
    std::vector<BreakCase> cases;
    std::istringstream in(text);
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string field;
        BreakCase c;
        c.line = number;
        c.text = line;
        while (fields >> field) {
            if (field == "\xC3\xB7" || field == "\xC3\x97") {
                if (!c.codepoints.empty()) {
                    c.breakAfter.push_back(field == "\xC3\xB7");
                }
            } else {
                c.codepoints.push_back(static_cast<std::uint32_t>(std::stoul(field, nullptr, 16)));
            }
        }
        if (!c.codepoints.empty()) {
            if (c.breakAfter.size() != c.codepoints.size()) {
                throw std::runtime_error("GraphemeBreakTest line " + std::to_string(number) +
                                         " is not ÷ CODE (÷|× CODE)... ÷");
            }
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

} // namespace test
} // namespace tavo

#endif
