// spanGrapheme against the UCD's own test of the rules, in two Unicode versions, and on what the
// test does not cover: ill-formed input, clusters cut by the end of the text, tables that are not
// tables of grapheme classes.
#include "accelerator.h"
#include "graphemes.h"
#include "table_encoding.h"
#include "utf_encoding.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavo {
namespace {

const std::string ucd16 = TAVO_SOURCE_DIR "/data/ucd-16.0.0/";
const std::string ucd15 = TAVO_UCD15_DIR "/";

// Cluster is one cluster of a case, as code points.
using Clusters = std::vector<std::vector<std::uint32_t>>;

// expectClusters holds spanGrapheme to clusters, in UTF-8 and in UTF-16.
void expectClusters(const PropTable* table, const Clusters& clusters, const std::string& what) {
    std::string u8;
    std::u16string u16;
    std::vector<std::size_t> ends8;
    std::vector<std::size_t> ends16;
    for (const auto& cluster : clusters) {
        for (const std::uint32_t cp : cluster) {
            test::appendUtf8(u8, cp);
            test::appendUtf16(u16, cp);
        }
        ends8.push_back(u8.size());
        ends16.push_back(u16.size());
    }
    EXPECT_EQ(test::clusterEnds(table, u8), ends8) << what << " (UTF-8)";
    EXPECT_EQ(test::clusterEnds(table, u16), ends16) << what << " (UTF-16)";
}

// passesBreakTest runs every line of a GraphemeBreakTest.txt with table.
void passesBreakTest(const PropTable& table, const std::string& path) {
    const std::vector<test::BreakCase> cases = test::parseBreakTest(test::readText(path));
    ASSERT_GT(cases.size(), 500u) << path;
    for (const test::BreakCase& c : cases) {
        Clusters clusters(1);
        for (std::size_t i = 0; i < c.codepoints.size(); ++i) {
            clusters.back().push_back(c.codepoints[i]);
            if (c.breakAfter[i] && i + 1 < c.codepoints.size()) {
                clusters.emplace_back();
            }
        }
        expectClusters(&table, clusters, path + ":" + std::to_string(c.line) + ": " + c.text);
    }
}

bool haveUcd15() {
    if (std::filesystem::exists(ucd15 + "auxiliary/GraphemeBreakTest.txt")) {
        return true;
    }
    EXPECT_FALSE(TAVO_REQUIRE_ORACLES)
        << ucd15 << " has no Unicode 15.0 UCD (Debian: unicode-data)";
    return false;
}

std::unique_ptr<test::GraphemeTable> ucd15Table() {
    // Its emoji-data.txt names no version on its first line: the table's is given.
    return test::buildGraphemes(
        {ucd15 + "auxiliary/GraphemeBreakProperty.txt", ucd15 + "emoji/emoji-data.txt"}, "15.0.0");
}

const std::vector<std::string> files16 = {ucd16 + "GraphemeBreakProperty.txt",
                                          ucd16 + "emoji-data.txt",
                                          ucd16 + "DerivedCoreProperties.txt"};

TEST(GraphemeBreakTest, EveryLineOfUnicode16) {
    const auto t = test::buildGraphemes(files16);
    EXPECT_EQ(t->table.unicodeVersion(), "16.0.0");
    passesBreakTest(t->table, ucd16 + "GraphemeBreakTest.txt");
}

// The same classes read without a block (from the entries), and from a block with a BMP index
// instead of a paged BMP.
TEST(GraphemeBreakTest, EveryFormOfTheTableSplitsAlike) {
    const auto entries = test::buildGraphemes(files16, "", false);
    passesBreakTest(entries->table, ucd16 + "GraphemeBreakTest.txt");
    const auto paged = test::buildGraphemes(files16);
    const image::TableShape shape = image::checkTable(paged->image.data(), paged->image.size());
    const image::Accelerator block = image::checkAccelerator(
        paged->image.data(), paged->image.size(), shape, image::BitCheck::full);
    ASSERT_TRUE(block.ok() && block.paged);
    std::vector<image::Range> ranges;
    image::EntryReader reader(paged->image.data(), shape);
    for (image::Entry e; reader.next(e);) {
        ranges.push_back({e.start, e.length, e.props});
    }
    test::GraphemeTable direct;
    direct.image.assign(paged->image.begin(),
                        paged->image.begin() + static_cast<std::ptrdiff_t>(shape.entriesEnd));
    tools::appendValueAccelerator(direct.image, ranges, false);
    direct.image.insert(direct.image.end(),
                        paged->image.begin() +
                            static_cast<std::ptrdiff_t>(shape.entriesEnd + block.size),
                        paged->image.end());
    ASSERT_TRUE(direct.table.loadImage(direct.image.data(), direct.image.size()));
    EXPECT_EQ(direct.table.valueProperty(), "Grapheme_Cluster_Class");
    passesBreakTest(direct.table, ucd16 + "GraphemeBreakTest.txt");
}

TEST(GraphemeBreakTest, EveryLineOfUnicode15) {
    if (!haveUcd15()) {
        GTEST_SKIP() << "no Unicode 15.0 UCD at " << ucd15;
    }
    const auto t = ucd15Table();
    passesBreakTest(t->table, ucd15 + "auxiliary/GraphemeBreakTest.txt");
}

TEST(Graphemes, TheBuiltInTableJoinsWhatReadersSeeAsOne) {
    const PropTable& g = builtinGraphemes();
    EXPECT_TRUE(g.isLoaded());
    EXPECT_EQ(g.valueProperty(), "Grapheme_Cluster_Class");
    EXPECT_EQ(g.unicodeVersion(), TAVO_UNICODE_VERSION);
    PropTable shipped(TAVO_SOURCE_DIR "/out/grapheme.bin");
    EXPECT_TRUE(shipped.isLoaded());
    const struct {
        const char* what;
        Clusters clusters;
    } cases[] = {
        {"letters", {{'a'}, {'b'}, {'c'}}},
        {"e and a combining acute", {{'e', 0x301}, {'x'}}},
        {"a letter and two marks, the last cut by the end", {{'a', 0x308, 0x301}}},
        {"CR LF, and CR CR LF", {{'\r', '\n'}, {'\r'}, {'\r', '\n'}}},
        {"LF and CR break before a mark", {{'\n'}, {0x301}, {'\r'}, {0x301}}},
        {"two flags and a lone regional indicator",
         {{0x1F1E9, 0x1F1EA}, {0x1F1EB, 0x1F1F7}, {0x1F1EC}}},
        {"a family: emoji joined by ZWJ", {{0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}}},
        {"a skin tone, and ZWJ before a letter", {{0x1F44D, 0x1F3FD}, {'a', 0x200D}, {'b'}}},
        {"Hangul jamo L V T, and a syllable LV with T",
         {{0x1100, 0x1161, 0x11A8}, {0xAC00, 0x11A8}}},
        {"Devanagari conjuncts: ka virama ssa, and ka virama ZWJ ssa",
         {{0x915, 0x94D, 0x937}, {0x915, 0x94D, 0x200D, 0x937}}},
        {"a consonant after a vowel sign does not join", {{0x915, 0x93F}, {0x937}}},
        {"a linker that starts a cluster joins no consonant after it",
         {{0x915}, {0x1CF5}, {0x915}}},
        {"a prepended concatenation mark", {{0x600, '1'}, {'2'}}},
        {"a spacing mark after a letter", {{0x915, 0x903}}},
        {"characters of the planes above", {{0x20000}, {0x1D400, 0x301}}},
    };
    for (const auto& c : cases) {
        expectClusters(nullptr, c.clusters, c.what);
        expectClusters(&g, c.clusters, c.what);
        expectClusters(&shipped, c.clusters, c.what);
    }
    EXPECT_EQ(spanGrapheme(std::string_view()), 0u);
    EXPECT_EQ(spanGrapheme(std::u16string_view()), 0u);
    EXPECT_EQ(spanGrapheme(g, std::string_view()), 0u);
}

// An ill-formed sequence is a cluster of its own: nothing joins it, before or after.
TEST(Graphemes, IllFormedSequencesStandAlone) {
    const struct {
        std::string text;
        std::vector<std::size_t> ends;
    } utf8[] = {
        {"e\xCC", {1, 2}},                      // a mark's first byte, cut by the end
        {"e\xCC\x81\xCC", {3, 4}},              // a mark, then its first byte alone
        {"\x80\xCC\x81", {1, 3}},               // a stray continuation byte, then a mark
        {"a\xF0\x9F\x98", {1, 4}},              // an emoji's first three bytes: one maximal subpart
        {"\xED\xA0\x80\xCC\x81", {1, 2, 3, 5}}, // a surrogate: three ill-formed bytes
        {"\r\xFF\n", {1, 2, 3}},                // an ill-formed byte between CR and LF
        {"\xF0\x9F\x87\xA9\xFF\xF0\x9F\x87\xAA", {4, 5, 9}}, // between two regional indicators
        {"\xC0\x80", {1, 2}},                                // an overlong NUL
        {"e\xE0\x80\x80", {1, 2, 3, 4}},                     // an overlong form of three bytes
        {"e\xCC\x81\xF0\x80\x80\x80", {3, 4, 5, 6, 7}},      // of four bytes, after a mark
        {"\xF4\x90\x80\x80\xCC\x81", {1, 2, 3, 4, 6}},       // past U+10FFFF, then a mark
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {8}},           // a skin tone joins its emoji
        {"e\xE0\xA4", {1, 3}},                               // a sequence of three bytes, cut
        {"\xE0\xA4\x95\xE0\xA4", {3, 5}},                    // the same after a consonant
    };
    for (const auto& c : utf8) {
        EXPECT_EQ(test::clusterEnds(nullptr, c.text), c.ends) << c.text.size() << " bytes";
        EXPECT_EQ(test::clusterEnds(&builtinGraphemes(), c.text), c.ends);
    }
    const struct {
        std::u16string text;
        std::vector<std::size_t> ends;
    } utf16[] = {
        {u"a\xD800\x0301", {1, 2, 3}},         // a lone high surrogate, then a mark
        {u"a\x0301\xDC00", {2, 3}},            // a lone low surrogate after a cluster
        {u"\xD83D", {1}},                      // an emoji's high surrogate, cut by the end
        {u"\xD83D\xDC68\x200D\xD83D", {3, 4}}, // ZWJ, then a cut surrogate pair
    };
    for (const auto& c : utf16) {
        EXPECT_EQ(test::clusterEnds(nullptr, c.text), c.ends) << c.text.size() << " units";
    }
}

// With a table that holds no grapheme classes, each code point is a cluster, and so is each
// ill-formed sequence.
TEST(Graphemes, AnyOtherTableGivesCodePoints) {
    PropTable props(TAVO_SOURCE_DIR "/out/props.bin");
    PropTable categories(TAVO_SOURCE_DIR "/out/category.bin");
    PropTable empty(nullptr);
    for (const PropTable* t : {&props, &categories, &empty}) {
        EXPECT_EQ(test::clusterEnds(t, std::string("e\xCC\x81\r\n\xFF"
                                                   "a")),
                  (std::vector<std::size_t>{1, 3, 4, 5, 6, 7}));
        EXPECT_EQ(test::clusterEnds(t, std::u16string(u"e\x0301\r\n\xD800\U0001F1E9\U0001F1EA")),
                  (std::vector<std::size_t>{1, 2, 3, 4, 5, 7, 9}));
    }
}

// A table of Unicode 15.0's data has no Indic_Conjunct_Break, so GB9c joins nothing.
TEST(Graphemes, OlderDataFollowsItsOwnRules) {
    if (!haveUcd15()) {
        GTEST_SKIP() << "no Unicode 15.0 UCD at " << ucd15;
    }
    const auto t = ucd15Table();
    EXPECT_EQ(t->table.valueProperty(), "Grapheme_Cluster_Class");
    expectClusters(&t->table, {{0x915, 0x94D}, {0x937}}, "ka virama ssa, in 15.0");
    expectClusters(nullptr, {{0x915, 0x94D, 0x937}}, "ka virama ssa, in 18.0");
}

} // namespace
} // namespace tavo
