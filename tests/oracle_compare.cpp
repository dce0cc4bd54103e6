// Holds a table to a reference's answer for every code point, through the library's own lookup.
//   tavo_oracle_compare EXPECTED TABLE MASK all|assigned
//   tavo_oracle_compare EXPECTED TABLE values NAMES
// EXPECTED holds one byte per code point from U+0000 to U+10FFFF in the bits of tavo's tables,
// with 0x80 set where the reference assigns the code point (tests/node_oracle.mjs writes it).
// The bits of MASK are compared, on every code point (all) or on those the reference assigns
// (assigned: the table may be of a later Unicode than the reference). Exit 0 when all agree.
#include "tables.h"
#include "tavo.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// compareValues holds a table of values to EXPECTED, whose byte per code point is the number of
// its value's long name among the lines of NAMES.
int compareValues(const char* expectedPath, const char* tablePath, const char* namesPath) {
    const tavo::test::Bytes expected = tavo::test::readBytes(expectedPath);
    const tavo::test::Bytes text = tavo::test::readBytes(namesPath);
    const tavo::PropTable table(tablePath);
    std::vector<std::string> names(1);
    for (const unsigned char c : text) {
        if (c == '\n') {
            names.emplace_back();
        } else {
            names.back() += static_cast<char>(c);
        }
    }
    if (expected.size() != 0x110000 || !table.isLoaded() || table.valueProperty().empty()) {
        std::fprintf(stderr, "%s must hold 1114112 bytes and %s must be a table of values\n",
                     expectedPath, tablePath);
        return 1;
    }
    long differ = 0;
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        const std::string_view want =
            expected[cp] < names.size() ? std::string_view(names[expected[cp]]) : "?";
        const std::string_view got = table.valueName(table.getProps(cp));
        if (got != want && ++differ <= 20) {
            std::printf("U+%04X: the table has %.*s, the reference %.*s\n",
                        static_cast<unsigned>(cp), static_cast<int>(got.size()), got.data(),
                        static_cast<int>(want.size()), want.data());
        }
    }
    std::printf("%s: every code point compared (%.*s): %ld differ\n", tablePath,
                static_cast<int>(table.valueProperty().size()), table.valueProperty().data(),
                differ);
    return differ == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[3]) == "values") {
        return compareValues(argv[1], argv[2], argv[4]);
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: tavo_oracle_compare EXPECTED TABLE MASK all|assigned\n");
        return 2;
    }
    const tavo::test::Bytes expected = tavo::test::readBytes(argv[1]);
    const tavo::PropTable table(argv[2]);
    const auto mask = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 0));
    const bool all = std::string(argv[4]) == "all";
    if (expected.size() != 0x110000 || !table.isLoaded()) {
        std::fprintf(stderr, "%s must hold 1114112 bytes and %s must be a table\n", argv[1],
                     argv[2]);
        return 1;
    }
    long compared = 0;
    long differ = 0;
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        const unsigned want = expected[cp];
        if (!all && (want & 0x80u) == 0) {
            continue;
        }
        ++compared;
        const unsigned got = table.getProps(cp);
        if ((got & mask) != (want & mask) && ++differ <= 20) {
            std::printf("U+%04X: the table has 0x%02X, the reference 0x%02X (bits 0x%02X)\n",
                        static_cast<unsigned>(cp), got & mask, want & mask, mask);
        }
    }
    std::printf("%s: %ld code points compared (%s), bits 0x%02X: %ld differ\n", argv[2], compared,
                all ? "all" : "those the reference assigns", mask, differ);
    // Unicode assigns about 300,000 code points; a comparison of far fewer proves little.
    if (compared < 250000) {
        std::printf("too few code points compared\n");
        return 1;
    }
    return differ == 0 ? 0 : 1;
}
