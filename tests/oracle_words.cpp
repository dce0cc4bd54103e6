// tavo_oracle_compare's word modes: see oracle_words.h.
#include "oracle_words.h"

#include "class_texts.h"
#include "tables.h"
#include "utf_encoding.h"
#include "word_oracle.h"
#include "workloads.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Both modes call this before they touch DIR, so a table of another property creates no directory
// and writes no text. It prints the reason itself, and the callers only return 1.
bool isWordTable(const tavo::PropTable& table, const char* path) {
    if (table.valueProperty() != "Word_Break_Class") {
        std::fprintf(stderr, "%s is not a table of word classes\n", path);
        return false;
    }
    return true;
}

} // namespace

int writeWordTexts(const char* tablePath, const char* dirPath) {
    const tavo::PropTable table(tablePath);
    if (!isWordTable(table, tablePath)) {
        return 1;
    }
    const std::filesystem::path dir(dirPath);
    std::filesystem::create_directories(dir);
    std::vector<bench::Workload> texts = bench::wordTexts(std::size_t{1} << 18);
    const tavo::test::ClassTexts classes(table);
    // One generator with a constant seed serves all 16 rounds: it starts alike on each run, and
    // each round goes on from where the last one left it.
    std::mt19937 rng(19);
    for (int round = 0; round < 16; ++round) {
        texts.push_back(
            {"random-" + std::to_string(round), "every class", classes.draw(rng, 8192)});
    }
    for (const bench::Workload& w : texts) {
        // A text without code points ends the run with 1; the files written before it stay in DIR.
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

int compareWordTexts(const char* tablePath, const char* dirPath) {
    const tavo::PropTable table(tablePath);
    if (!isWordTable(table, tablePath)) {
        return 1;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dirPath)) {
        if (e.path().extension() == ".txt") {
            files.push_back(e.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps the report's order stable.
    std::sort(files.begin(), files.end());
    int failed = 0;
    for (const std::filesystem::path& file : files) {
        const tavo::test::Bytes bytes = tavo::test::readBytes(file);
        const std::string utf8(bytes.begin(), bytes.end());
        std::u16string utf16;
        std::vector<std::uint32_t> points;
        std::vector<std::size_t> at;
        for (std::size_t pos = 0; pos < utf8.size();) {
            // The offset is taken before the code point is appended, so at[i] is the UTF-16 unit
            // where points[i] starts. For U+0061 U+1F600 U+0062 it holds 0, 1, 3, as the middle
            // one takes two units. decodeUtf8 moves pos on.
            at.push_back(utf16.size());
            points.push_back(tavo::decodeUtf8(utf8, pos));
            tavo::test::appendUtf16(utf16, points.back());
        }
        std::vector<tavo::test::Segment> theirs;
        std::ifstream segments(std::filesystem::path(file).replace_extension(".words"));
        for (std::size_t end = 0, like = 0; segments >> end >> like;) {
            theirs.push_back({end, like != 0});
        }
        // One flag per UTF-16 unit and one for the end of the text; at() below throws on an offset
        // past that. Without a .dict file every flag stays false.
        std::vector<bool> unitIsDictionary(utf16.size() + 1, false);
        std::ifstream dict(std::filesystem::path(file).replace_extension(".dict"));
        for (std::size_t unit = 0; dict >> unit;) {
            unitIsDictionary.at(unit) = true;
        }
        std::vector<bool> dictionary;
        dictionary.reserve(at.size());
        // Turns flags by unit into flags by code point, parallel to points: in the example above,
        // offset 3 in .dict marks code point 2.
        for (const std::size_t unit : at) {
            dictionary.push_back(unitIsDictionary[unit]);
        }
        tavo::test::WordTally t;
        const std::string name = file.filename().string();
        tavo::test::compareWords(table, tavo::test::wordSegments(&table, utf16), theirs, points, at,
                                 utf16.size(), dictionary, false, t, name);
        std::printf("%s: %zu boundaries compared, %zu next to dictionary letters skipped, %zu "
                    "differ; %zu segments' word-likeness compared, %zu differ, %zu status "
                    "quirks\n",
                    name.c_str(), t.boundaries, t.skipped, t.differ, t.segments, t.likeDiffer,
                    t.statusQuirks);
        // A text with no boundary compared fails too, since it shows nothing. Status quirks are
        // printed but fail nothing.
        if (t.differ != 0 || t.likeDiffer != 0 || t.boundaries == 0) {
            std::printf("  %s\n", t.first.c_str());
            ++failed;
        }
    }
    std::printf("%zu texts split, %d differ\n", files.size(), failed);
    // The 16 random texts alone are too few to pass: at least four more must be there, and an
    // empty DIR fails.
    return files.size() >= 20 && failed == 0 ? 0 : 1;
}
