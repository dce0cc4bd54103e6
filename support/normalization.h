// Tables of NFC classes built from UCD files, and the cases of the UCD's NormalizationTest.txt, for
// the tests that hold isNFC and toNFC to the test and to other implementations. Header-only; its
// users link tavo_tablekit.
#ifndef TAVO_TEST_NORMALIZATION_H
#define TAVO_TEST_NORMALIZATION_H

#include "graphemes.h"
#include "tablekit.h"
#include "tavo.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo {
namespace test {

// NormalizationTable is a table that tavo-table build --normalization makes of a UnicodeData.txt
// and a DerivedNormalizationProps.txt, and its image, which the table reads in place.
struct NormalizationTable {
    std::vector<unsigned char> image;
    PropTable table{nullptr};
};

inline std::unique_ptr<NormalizationTable> buildNormalization(const std::string& unicodeData,
                                                              const std::string& props,
                                                              bool accelerator = true) {
    const std::string a = readText(unicodeData);
    const std::string b = readText(props);
    tools::BuildRequest request;
    request.encoding = tools::Encoding::compact;
    request.normalization = true;
    request.accelerator = accelerator;
    auto t = std::make_unique<NormalizationTable>();
    std::string error;
    if (!tools::buildTable({{unicodeData, a}, {props, b}}, request, t->image, error)) {
        throw std::runtime_error(error);
    }
    if (!t->table.loadImage(t->image.data(), t->image.size())) {
        throw std::runtime_error("the table built from " + unicodeData + " does not load");
    }
    return t;
}

// readBzip2 returns the text of a file compressed with bzip2, through the bzip2 program.
inline std::string readBzip2(const std::string& path) {
    const std::string command = "bzip2 -dc '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string text;
    std::array<char, 65536> buffer{};
    for (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe); n != 0;
         n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        text.append(buffer.data(), n);
    }
    if (pclose(pipe) != 0 || text.empty()) {
        throw std::runtime_error(command + " failed");
    }
    return text;
}

// NormalizationCase is one line of NormalizationTest.txt: its five columns, as code points.
struct NormalizationCase {
    std::size_t line = 0;
    bool part1 = false;
    std::array<std::vector<std::uint32_t>, 5> columns;
};

inline std::vector<NormalizationCase> parseNormalizationTest(const std::string& text) {
    std::vector<NormalizationCase> cases;
    std::size_t line = 0;
    bool part1 = false;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end;
        std::string l = text.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        l = l.substr(0, l.find('#'));
        if (l.empty()) {
            continue;
        }
        if (l[0] == '@') {
            part1 = l.rfind("@Part1", 0) == 0;
            continue;
        }
        NormalizationCase c;
        c.line = line;
        c.part1 = part1;
        std::size_t at = 0;
        for (auto& column : c.columns) {
            const std::size_t semi = l.find(';', at);
            if (semi == std::string::npos) {
                throw std::runtime_error("line " + std::to_string(line) + " has no 5 columns");
            }
            for (std::size_t p = at; p < semi;) {
                while (p < semi && l[p] == ' ') {
                    ++p;
                }
                if (p == semi) {
                    break;
                }
                std::size_t used = 0;
                column.push_back(static_cast<std::uint32_t>(std::stoul(l.substr(p), &used, 16)));
                p += used;
            }
            at = semi + 1;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

} // namespace test
} // namespace tavo

#endif // TAVO_TEST_NORMALIZATION_H
