// spanWord, isWordLike and the loops tavo::words and tavo::graphemes against the UCD's own test
// of the word boundary rules, in two Unicode versions, and on what the test does not cover:
// word-likeness, ill-formed input, tables that are not tables of word classes, the loops' batches.
#include "class_texts.h"
#include "utf_encoding.h"
#include "words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tavo {
namespace {

// Both paths end in a slash because file names are appended to them directly. The second comes
// from the build and may name a directory without the files, which EveryLineOfUnicode15 checks
// before use.
const std::string ucd16 = TAVO_SOURCE_DIR "/data/ucd-16.0.0/";
const std::string ucd15 = TAVO_UCD15_DIR "/";

using Points = std::vector<std::vector<std::uint32_t>>;

// expectSegments holds spanWord and tavo::words to segments (ends alone, when likes is empty),
// in UTF-8 and in UTF-16.
void expectSegments(const PropTable* table, const Points& segments, const std::string& what,
                    const std::vector<bool>& likes = {}) {
    // The segments are joined into one text, and the size after each is the end expected for it.
    // The segments "a" and U+1F600 give ends 1 and 5 in UTF-8 but 1 and 3 in UTF-16, so each
    // encoding keeps its own list.
    std::string u8;
    std::u16string u16;
    std::vector<std::size_t> ends8;
    std::vector<std::size_t> ends16;
    for (const auto& s : segments) {
        for (const std::uint32_t cp : s) {
            test::appendUtf8(u8, cp);
            test::appendUtf16(u16, cp);
        }
        ends8.push_back(u8.size());
        ends16.push_back(u16.size());
    }
    // A null table is not the same as a PropTable made from nullptr: with the first the tests
    // expect the built-in table's words, with the second one segment a code point.
    const auto span8 = test::wordSegments(table, u8);
    const auto span16 = test::wordSegments(table, u16);
    std::vector<std::size_t> got8;
    std::vector<std::size_t> got16;
    std::vector<bool> like8;
    got8.reserve(span8.size());
    got16.reserve(span16.size());
    like8.reserve(span8.size());
    for (const test::Segment& s : span8) {
        got8.push_back(s.end);
        like8.push_back(s.like);
    }
    for (const test::Segment& s : span16) {
        got16.push_back(s.end);
    }
    EXPECT_EQ(got8, ends8) << what << " (UTF-8)";
    EXPECT_EQ(got16, ends16) << what << " (UTF-16)";
    // WordBreakTest.txt gives boundaries and says nothing of word-likeness, so passesBreakTest
    // leaves likes empty.
    if (!likes.empty()) {
        EXPECT_EQ(like8, likes) << what << " (word-likeness)";
    }
    // The loops are held to what the spans gave, flags included, and not to the expected ends. A
    // fault shared by both shows in the checks above.
    EXPECT_EQ(test::loopSegments(table, u8), span8) << what << " (tavo::words, UTF-8)";
    EXPECT_EQ(test::loopSegments(table, u16), span16) << what << " (tavo::words, UTF-16)";
}

// passesBreakTest runs every line of a WordBreakTest.txt with table.
void passesBreakTest(const PropTable& table, const std::string& path) {
    const std::vector<test::BreakCase> cases = test::parseBreakTest(test::readText(path));
    // Without this, a file that is missing or that the parser no longer understands would pass
    // with no cases run. The ASSERT leaves this helper, not the test that called it.
    ASSERT_GT(cases.size(), 1000u) << path;
    for (const test::BreakCase& c : cases) {
        // Starts with one open segment, so that the first code point has somewhere to go.
        Points segments(1);
        for (std::size_t i = 0; i < c.codepoints.size(); ++i) {
            segments.back().push_back(c.codepoints[i]);
            // A break after the last code point is the end of the text and opens no segment. For
            // two letters with a break after each, the result is two segments with ends 1 and 2;
            // without the second condition an empty third one would repeat the end 2.
            if (c.breakAfter[i] && i + 1 < c.codepoints.size()) {
                segments.emplace_back();
            }
        }
        // The file's line number goes into the failure message, so a failing rule can be looked up
        // in the UCD's test.
        expectSegments(&table, segments, path + ":" + std::to_string(c.line) + ": " + c.text);
    }
}

// Built from ucd16, which has to stay above it: objects at namespace scope in one file are
// initialized from top to bottom.
const std::vector<std::string> files16 = {ucd16 + "WordBreakProperty.txt",
                                          ucd16 + "emoji-data.txt"};

TEST(WordBreakTest, EveryLineOfUnicode16) {
    const auto t = test::buildWords(files16);
    // No version is passed to buildWords here, so the one the table reports has to come from the
    // input files.
    EXPECT_EQ(t->table.unicodeVersion(), "16.0.0");
    EXPECT_EQ(t->table.valueProperty(), "Word_Break_Class");
    passesBreakTest(t->table, ucd16 + "WordBreakTest.txt");
    // The classes read from the entries, without a block.
    const auto entries = test::buildWords(files16, "", false);
    passesBreakTest(entries->table, ucd16 + "WordBreakTest.txt");
}

TEST(WordBreakTest, EveryLineOfUnicode15) {
    if (!std::filesystem::exists(ucd15 + "auxiliary/WordBreakTest.txt")) {
        // Where the build requires the oracles, a missing file is a failure and not just a skip.
        // EXPECT_FALSE does not return, so the skip below ends the test in both settings.
        EXPECT_FALSE(TAVO_REQUIRE_ORACLES)
            << ucd15 << " has no Unicode 15.0 UCD (Debian: unicode-data)";
        GTEST_SKIP() << "no Unicode 15.0 UCD at " << ucd15;
    }
    // Its emoji-data.txt names no version on its first line: the table's is given.
    const auto t =
        test::buildWords({ucd15 + "auxiliary/WordBreakProperty.txt", ucd15 + "emoji/emoji-data.txt",
                          ucd15 + "DerivedCoreProperties.txt"},
                         "15.0.0");
    passesBreakTest(t->table, ucd15 + "auxiliary/WordBreakTest.txt");
}

// Copies the code points of a UTF-32 literal, one element each, into the form that Points holds.
std::vector<std::uint32_t> points(std::u32string_view s) { return {s.begin(), s.end()}; }

TEST(Words, TheBuiltInTableFindsWords) {
    const PropTable& w = builtinWords();
    EXPECT_TRUE(w.isLoaded());
    EXPECT_EQ(w.valueProperty(), "Word_Break_Class");
    EXPECT_EQ(w.unicodeVersion(), TAVO_UNICODE_VERSION);
    // The same classes reach the cases in three ways: through no table argument, through the
    // built-in table object and through this load of the shipped file.
    PropTable shipped(TAVO_SOURCE_DIR "/out/word.bin");
    EXPECT_TRUE(shipped.isLoaded());
    // The segments of a case are joined to make its text, so the way they are split is the
    // expected answer. UTF-32 literals let a segment be written as code points, and expectSegments
    // makes both encodings from them. In the case of numbers, the full stop of "3.14" has a digit
    // on both sides and joins them, while the comma before the space does not.
    const struct {
        const char* what;
        std::vector<std::u32string_view> segments;
        // One flag for each segment, in the same order. An empty list would switch the check off
        // in expectSegments.
        std::vector<bool> likes;
    } cases[] = {
        {"words and spaces", {U"can't", U"  ", U"stop"}, {true, false, true}},
        {"numbers across MidNum and MidNumLet",
         {U"3.14", U",", U" ", U"1,000.5"},
         {true, false, false, true}},
        {"a hyphen ends a word", {U"e", U"-", U"mail"}, {true, false, true}},
        {"a full stop after a word and at the end",
         {U"end", U".", U" ", U"a", U"."},
         {true, false, false, true, false}},
        {"a mark past an apostrophe and a letter", {U"l\u0301'\u0301a"}, {true}},
        {"an apostrophe and a mark with no letter after them",
         {U"l", U"'\u0301", U" "},
         {true, false, false}},
        {"letters and digits", {U"abc123", U" ", U"x86_64"}, {true, false, true}},
        {"connector punctuation alone", {U"_", U" ", U"__"}, {false, false, false}},
        {"an emoji ZWJ sequence and a skin tone",
         {U"\U0001F468\u200D\U0001F469\u200D\U0001F467", U"\U0001F44D\U0001F3FD"},
         {false, false}},
        {"a letter, ZWJ and an emoji join", {U"a\u200D\U0001F600"}, {true}},
        {"two flags and a lone regional indicator",
         {U"\U0001F1E9\U0001F1EA", U"\U0001F1EB\U0001F1F7", U"\U0001F1EC"},
         {false, false, false}},
        {"katakana run, then hiragana one by one",
         {U"\u30AB\u30BF\u30AB\u30CA", U"\u3072", U"\u3089"},
         {true, true, true}},
        {"ideographs one by one", {U"\u4E2D", U"\u6587", U"\U00020000"}, {true, true, true}},
        {"Thai letters one by one, no dictionary", {U"\u0E01", U"\u0E32"}, {true, true}},
        {"Hebrew letters and quotes", {U"\u05D0\"\u05D1", U" ", U"\u05D0'"}, {true, false, true}},
        {"CR LF, spaces, and a mark after LF",
         {U"\r\n", U"\n", U"\u0301", U"  "},
         {false, false, false, false}},
        {"a format character inside a word", {U"ab\u00ADcd"}, {true}},
        {"symbols and punctuation",
         {U"$", U"+", U"(", U"\u00A9", U"!"},
         {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        Points segments;
        for (const std::u32string_view s : c.segments) {
            segments.push_back(points(s));
        }
        expectSegments(nullptr, segments, c.what, c.likes);
        expectSegments(&w, segments, c.what, c.likes);
        expectSegments(&shipped, segments, c.what, c.likes);
    }
    // An empty text gives 0 and no segment, not one empty segment, so a loop that advances by
    // spanWord has to test for the end itself.
    EXPECT_EQ(spanWord(std::string_view()), 0u);
    EXPECT_EQ(spanWord(std::u16string_view()), 0u);
    EXPECT_EQ(spanWord(w, std::string_view()), 0u);
    EXPECT_FALSE(isWordLike(std::string_view()));
    EXPECT_TRUE(test::loopSegments(nullptr, std::string()).empty());
    EXPECT_TRUE(test::loopClusters(nullptr, std::u16string()).empty());
}

// An ill-formed sequence is a segment of its own: nothing joins it, before or after.
TEST(Words, IllFormedSequencesStandAlone) {
    // The ends are byte offsets. In "ab\xFF" "cd" the bad byte splits letters that would otherwise
    // be one word, giving 2, 3 and 5. In "a.\xFF" the full stop could join a letter after it, so
    // the rules must look ahead; the bad byte settles that it does not, and all three stand alone.
    const struct {
        std::string text;
        std::vector<std::size_t> ends;
    } utf8[] = {
        {"ab\xFF"
         "cd",
         {2, 3, 5}},
        {"a.\xFF", {1, 2, 3}},    // after a pending full stop
        {"a\xCC", {1, 2}},        // a mark's first byte, cut by the end
        {"\x80\xCC\x81", {1, 3}}, // a stray continuation byte, then a mark
        {"1\xF0\x9F\x98"
         "2",
         {1, 4, 5}},                 // an emoji's first three bytes: one maximal subpart
        {"\xED\xA0\x80", {1, 2, 3}}, // a surrogate: three ill-formed bytes
    };
    for (const auto& c : utf8) {
        std::vector<std::size_t> span;
        for (const test::Segment& s : test::wordSegments(nullptr, c.text)) {
            span.push_back(s.end);
        }
        // Prints the size, not the text, which is not valid UTF-8 and could garble the report.
        EXPECT_EQ(span, c.ends) << c.text.size() << " bytes";
        EXPECT_EQ(test::loopSegments(nullptr, c.text), test::wordSegments(nullptr, c.text));
        EXPECT_EQ(test::loopClusters(nullptr, c.text), test::clusterEnds(nullptr, c.text));
    }
    // A lone leading or trailing surrogate is the UTF-16 form of ill-formed input. These texts
    // have it after a letter, at the start and after a full stop.
    const std::u16string utf16[] = {u"a\xD800"
                                    u"b",
                                    u"ab\xDC00", u"\xD83D", u"x.\xD800"};
    for (const auto& text : utf16) {
        const auto span = test::wordSegments(nullptr, text);
        EXPECT_EQ(test::loopSegments(nullptr, text), span);
        EXPECT_EQ(test::loopClusters(nullptr, text), test::clusterEnds(nullptr, text));
        for (const test::Segment& s : span) {
            // An end of 1 marks a segment made of the first unit alone. If that unit is a
            // surrogate, as in the third text, the segment must not count as a word; the other
            // texts start with a letter, for which the condition holds without looking at the
            // flag.
            EXPECT_FALSE(s.like && s.end == 1 && text[0] >= 0xD800);
        }
    }
}

// With a table that holds no word classes, each code point is a segment, and no segment a word.
TEST(Words, AnyOtherTableGivesCodePoints) {
    PropTable props(TAVO_SOURCE_DIR "/out/props.bin");
    // Two letters, a space, a letter of two bytes and an ill-formed byte: one segment a code point
    // ends at 1, 2, 3, 5 and 6, the bad byte counting as one.
    const std::string text = "ab \xC3\xA9\xFF";
    const std::vector<test::Segment> each = {
        {1, false}, {2, false}, {3, false}, {5, false}, {6, false}};
    EXPECT_EQ(test::wordSegments(&props, text), each);
    EXPECT_EQ(test::loopSegments(&props, text), each);
    EXPECT_EQ(test::loopClusters(&props, text), (std::vector<std::size_t>{1, 2, 3, 5, 6}));
    PropTable none(nullptr);
    EXPECT_EQ(test::wordSegments(&none, text), each);
    // A table of grapheme classes is not one of word classes, nor the other way round.
    EXPECT_EQ(test::wordSegments(&builtinGraphemes(), text), each);
    // With grapheme classes the letter and its mark would be one cluster of 3 bytes. Word classes
    // are refused for this use, so the break after the letter at 1 shows.
    EXPECT_EQ(test::loopClusters(&builtinWords(), std::string("e\xCC\x81")),
              (std::vector<std::size_t>{1, 3}));
}

// The loops give the spans' segments over texts of many batches, drawn from every class.
TEST(Words, TheLoopsGiveTheSpansSegments) {
    const test::ClassTexts words(builtinWords());
    const test::ClassTexts clusters(builtinGraphemes());
    // A fixed seed makes the engine give the same numbers on each run, so a failure can be
    // repeated.
    std::mt19937 rng(42);
    for (int round = 0; round < 20; ++round) {
        std::string u8;
        std::u16string u16;
        // Even rounds draw from the word classes and odd ones from the grapheme classes, but each
        // text goes through both loops below.
        const test::ClassTexts& from = round % 2 == 0 ? words : clusters;
        for (const std::uint32_t cp : from.draw(rng, 3000)) {
            test::appendUtf8(u8, cp);
            test::appendUtf16(u16, cp);
        }
        // Rounds 4, 9, 14 and 19, two from each source, get one ill-formed unit. It may also cut a
        // longer sequence or a surrogate pair in two. The UTF-8 and UTF-16 texts then differ,
        // which does no harm because each is compared with its own spans.
        if (round % 5 == 4) {
            u8[u8.size() / 2] = '\xFF';
            u16[u16.size() / 3] = 0xDC00;
        }
        // The spans serve as the answer here, so this shows agreement between the two; that the
        // spans are right rests on the other tests.
        EXPECT_EQ(test::loopSegments(nullptr, u8), test::wordSegments(nullptr, u8));
        EXPECT_EQ(test::loopSegments(nullptr, u16), test::wordSegments(nullptr, u16));
        EXPECT_EQ(test::loopClusters(nullptr, u8), test::clusterEnds(nullptr, u8));
        EXPECT_EQ(test::loopClusters(nullptr, u16), test::clusterEnds(nullptr, u16));
    }
}

// The tool refuses inputs that make no table of word classes.
TEST(Words, TheToolRefusesWhatMakesNoTable) {
    // Each case has one thing wrong. The last gives U+0030 both Numeric and Extended_Pictographic,
    // a pair that has no class of its own.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> inputs;
        // Empty where the case does not set a version.
        const char* version;
        // A part of the message is enough, so the rest of its wording can change without touching
        // the test.
        const char* error;
    } cases[] = {
        {"no Word_Break",
         {{"emoji-data.txt", "1F600 ; Extended_Pictographic\n"}},
         "",
         "no input gives values of Word_Break"},
        {"no Extended_Pictographic",
         {{"WordBreakProperty.txt", "0041 ; ALetter\n"}},
         "",
         "Extended_Pictographic"},
        {"a value the rules do not use",
         {{"WordBreakProperty.txt", "0041 ; E_Base\n"},
          {"emoji-data.txt", "1F600 ; Extended_Pictographic\n"}},
         "",
         "is not a value that the word boundary rules"},
        {"a version before 11.0",
         {{"WordBreakProperty.txt", "0041 ; ALetter\n"},
          {"emoji-data.txt", "1F600 ; Extended_Pictographic\n"}},
         "10.0.0",
         "not those of 11.0"},
        {"a pictograph of another Word_Break than Other and ALetter",
         {{"WordBreakProperty.txt", "0030 ; Numeric\n"},
          {"emoji-data.txt", "0030 ; Extended_Pictographic\n"}},
         "",
         "which no class of the word boundary rules combines"},
    };
    for (const auto& c : cases) {
        // The inputs are passed as texts in memory, so the paths are names and no such files need
        // to exist.
        std::vector<tools::InputText> inputs;
        for (const auto& [path, text] : c.inputs) {
            inputs.push_back({path, text});
        }
        tools::BuildRequest request;
        request.words = true;
        request.unicodeVersion = c.version;
        std::vector<unsigned char> image;
        std::string error;
        // Both are checked: that the build fails, and that it fails for the reason the case is
        // about and not an earlier one.
        EXPECT_FALSE(tools::buildTable(inputs, request, image, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
} // namespace tavo
