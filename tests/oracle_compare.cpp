// Holds a table to a reference's answer for every code point, through the library's own lookup.
//   tavo_oracle_compare EXPECTED TABLE MASK all|assigned
//   tavo_oracle_compare EXPECTED TABLE values NAMES
//   tavo_oracle_compare grapheme-texts TABLE DIR
//   tavo_oracle_compare graphemes TABLE DIR
//   tavo_oracle_compare word-texts|words TABLE DIR (oracle_words.h)
// EXPECTED holds one byte per code point from U+0000 to U+10FFFF in the bits of tavo's tables,
// with 0x80 set where the reference assigns the code point (tests/node_oracle.mjs writes it).
// The bits of MASK are compared, on every code point (all) or on those the reference assigns
// (assigned: the table may be of a later Unicode than the reference). Exit 0 when all agree.
// grapheme-texts writes DIR/NAME.txt, texts to split into grapheme clusters: real text, and
// random text drawn from every class of a table of grapheme classes; graphemes holds spanGrapheme
// with that table to DIR/NAME.ends, where a reference ends each cluster (in UTF-16 code units,
// one per line: tests/node_graphemes.mjs writes them).
#include "class_texts.h"
#include "oracle_words.h"
#include "tables.h"
#include "tavo.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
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

int writeGraphemeTexts(const tavo::PropTable& table, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::vector<bench::Workload> texts = bench::graphemeTexts(std::size_t{1} << 18);
    // Random text of every class (test::ClassTexts).
    const tavo::test::ClassTexts classes(table);
    std::mt19937 rng(17);
    for (int round = 0; round < 16; ++round) {
        texts.push_back(
            {"random-" + std::to_string(round), "every class", classes.draw(rng, 8192)});
    }
    for (const bench::Workload& w : texts) {
        if (w.points.empty()) {
            std::fprintf(stderr, "%s: %s is missing\n", w.name.c_str(), w.source.c_str());
            return 1;
        }
        std::string utf8;
        for (const std::uint32_t cp : w.points) {
            tavo::test::appendUtf8(utf8, cp);
        }
        std::ofstream(dir / (w.name + ".txt"), std::ios::binary) << utf8;
    }
    std::printf("%zu texts in %s, %zu classes\n", texts.size(), dir.string().c_str(),
                classes.classes());
    return 0;
}

int compareGraphemes(const tavo::PropTable& table, const std::filesystem::path& dir) {
    int texts = 0;
    int differ = 0;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() == ".txt") {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        const tavo::test::Bytes bytes = tavo::test::readBytes(file);
        const std::string utf8(bytes.begin(), bytes.end());
        std::u16string utf16;
        for (std::size_t pos = 0; pos < utf8.size();) {
            tavo::test::appendUtf16(utf16, tavo::decodeUtf8(utf8, pos));
        }
        std::ifstream in(std::filesystem::path(file).replace_extension(".ends"));
        std::vector<std::size_t> theirs;
        for (std::size_t end = 0; in >> end;) {
            theirs.push_back(end);
        }
        std::vector<std::size_t> ours;
        for (std::size_t pos = 0; pos < utf16.size();) {
            pos += tavo::spanGrapheme(table, std::u16string_view(utf16).substr(pos));
            ours.push_back(pos);
        }
        ++texts;
        if (ours != theirs) {
            ++differ;
            std::size_t i = 0;
            while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i]) {
                ++i;
            }
            std::printf("%s: cluster %zu ends at %zu here, at %zu in the reference\n",
                        file.filename().string().c_str(), i, i < ours.size() ? ours[i] : 0,
                        i < theirs.size() ? theirs[i] : 0);
        }
    }
    std::printf("%d texts split, %d differ\n", texts, differ);
    return texts >= 20 && differ == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[3]) == "values") {
        return compareValues(argv[1], argv[2], argv[4]);
    }
    if (argc == 4 &&
        (std::string(argv[1]) == "grapheme-texts" || std::string(argv[1]) == "graphemes")) {
        const tavo::PropTable table(argv[2]);
        if (table.valueProperty() != "Grapheme_Cluster_Class") {
            std::fprintf(stderr, "%s is not a table of grapheme classes\n", argv[2]);
            return 1;
        }
        return std::string(argv[1]) == "graphemes" ? compareGraphemes(table, argv[3])
                                                   : writeGraphemeTexts(table, argv[3]);
    }
    if (argc == 4 && std::string(argv[1]) == "word-texts") {
        return writeWordTexts(argv[2], argv[3]);
    }
    if (argc == 4 && std::string(argv[1]) == "words") {
        return compareWordTexts(argv[2], argv[3]);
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
