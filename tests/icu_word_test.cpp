// spanWord and isWordLike against ICU's word BreakIterator, with a table of ICU's own Unicode
// version (Debian's 15.0 UCD for ICU 72): over real text and over random text drawn from every
// class of the rules. ICU finds the words of Thai, Lao, Khmer, Myanmar and of runs of ideographs
// and kana with its dictionaries, which tavo has none of: boundaries next to those letters are
// skipped, and counted. ICU's rule status is that of the last rule that matched, so that a word
// that ends in an emoji ZWJ sequence, or that is ExtendNumLet alone or after a letter through
// it, or a Hebrew letter and an apostrophe (WB7a), can come out not word-like there (or
// word-like for "__"): those are counted apart. ICU 72 also tailors the root's rules: the colons
// are not MidLetter ("a:b" is three segments), which the table built here takes, and '@' joins
// letters in ways of its own, whose boundaries are counted apart.
#include "class_texts.h"
#include "tables.h"
#include "utf_encoding.h"
#include "word_oracle.h"
#include "words.h"
#include "workloads.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

namespace tavo {
namespace {

const std::string ucd = TAVO_UCD_DIR "/";

struct IcuSegment {
    std::size_t end;
    bool like;
};

// icuSegments returns ICU's word segments of a UTF-16 text, or of a UTF-8 UText in bytes.
std::vector<IcuSegment> icuSegments(UBreakIterator* it) {
    std::vector<IcuSegment> out;
    ubrk_first(it);
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
        out.push_back(
            {static_cast<std::size_t>(b), ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT});
    }
    return out;
}

std::vector<IcuSegment> icuSegments(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_WORD, "en", nullptr, 0, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ubrk_setText(it, text.data(), static_cast<int32_t>(text.size()), &status);
    std::vector<IcuSegment> out = icuSegments(it);
    ubrk_close(it);
    return out;
}

std::vector<IcuSegment> icuSegments(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_WORD, "en", nullptr, 0, &status);
    ubrk_setUText(it, ut, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::vector<IcuSegment> out = icuSegments(it);
    ubrk_close(it);
    utext_close(ut);
    return out;
}

// dictionary reports whether ICU reads a code point with a dictionary: complex-context letters
// (Line_Break SA) and the ideographs, kana and Hangul of its Chinese, Japanese and Korean
// dictionary.
bool dictionary(std::uint32_t cp) {
    const auto c = static_cast<UChar32>(cp);
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_COMPLEX_CONTEXT ||
           u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) || script == USCRIPT_HAN ||
           script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL;
}

// compare holds our segments of a text to ICU's.
template <typename Text>
void compare(const PropTable& table, const Text& text, const std::vector<std::uint32_t>& points,
             const std::vector<std::size_t>& at, test::WordTally& t, const std::string& what) {
    std::vector<test::Segment> theirs;
    for (const IcuSegment& s : icuSegments(text)) {
        theirs.push_back({s.end, s.like});
    }
    std::vector<bool> dict;
    dict.reserve(points.size());
    for (const std::uint32_t cp : points) {
        dict.push_back(dictionary(cp));
    }
    test::compareWords(table, test::wordSegments(&table, text), theirs, points, at, text.size(),
                       dict, true, t, what);
}

void expectAsIcu(const PropTable& table, const std::vector<std::uint32_t>& points,
                 const std::string& what, test::WordTally& t8, test::WordTally& t16) {
    std::string u8;
    std::u16string u16;
    std::vector<std::size_t> at8;
    std::vector<std::size_t> at16;
    for (const std::uint32_t cp : points) {
        at8.push_back(u8.size());
        at16.push_back(u16.size());
        test::appendUtf8(u8, cp);
        test::appendUtf16(u16, cp);
    }
    compare(table, u16, points, at16, t16, what + " (UTF-16)");
    compare(table, u8, points, at8, t8, what + " (UTF-8)");
}

void report(const test::WordTally& t, const std::string& what) {
    std::printf("%s: %zu boundaries compared, %zu next to dictionary letters skipped, %zu differ; "
                "%zu differ near ICU's '@'; %zu segments' word-likeness compared, %zu differ, %zu "
                "ICU status quirks\n",
                what.c_str(), t.boundaries, t.skipped, t.differ, t.atSign, t.segments, t.likeDiffer,
                t.statusQuirks);
    EXPECT_EQ(t.differ, 0u) << what << ": " << t.first;
    EXPECT_EQ(t.likeDiffer, 0u) << what << ": " << t.first;
    EXPECT_GT(t.boundaries, 0u) << what;
}

class IcuWords : public ::testing::Test {
protected:
    void SetUp() override {
        UVersionInfo icu;
        u_getUnicodeVersion(icu);
        char version[U_MAX_VERSION_STRING_LENGTH];
        u_versionToString(icu, version);
        if (std::string(version) != "15.0" ||
            !std::filesystem::exists(ucd + "auxiliary/WordBreakProperty.txt")) {
            EXPECT_FALSE(TAVO_REQUIRE_ORACLES)
                << "ICU of Unicode " << version << " and " << ucd
                << ": the comparison needs ICU 72's Unicode 15.0 and Debian's 15.0 UCD";
            GTEST_SKIP() << "no ICU of Unicode 15.0 with the UCD of its version";
        }
        // ICU 72 (CLDR 42) tailors the root's rules: the colons U+003A, U+FE55 and U+FF1A are
        // not MidLetter, and '@' joins as ExtendNumLet does. The table takes the same values.
        std::string tailored;
        std::istringstream in(test::readText(ucd + "auxiliary/WordBreakProperty.txt"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("003A ", 0) != 0 && line.rfind("FE55 ", 0) != 0 &&
                line.rfind("FF1A ", 0) != 0) {
                tailored += line + "\n";
            }
        }
        tailored += "0040 ; ExtendNumLet\n";
        const std::string path =
            dir.write("WordBreakProperty.txt", test::Bytes(tailored.begin(), tailored.end()));
        table = test::buildWords(
            {path, ucd + "emoji/emoji-data.txt", ucd + "DerivedCoreProperties.txt"}, "15.0.0");
    }
    test::TempDir dir;
    std::unique_ptr<test::GraphemeTable> table;
};

TEST_F(IcuWords, RealTextSplitsAlike) {
    for (const bench::Workload& w : bench::wordTexts(std::size_t{1} << 18)) {
        if (w.points.empty()) {
            ADD_FAILURE() << w.name << ": " << w.source << " is missing";
            continue;
        }
        test::WordTally t8;
        test::WordTally t16;
        expectAsIcu(table->table, w.points, w.name, t8, t16);
        report(t8, w.name + " (UTF-8)");
        report(t16, w.name + " (UTF-16)");
    }
}

TEST_F(IcuWords, RandomTextOfEveryClassSplitsAlike) {
    const test::ClassTexts texts(table->table);
    ASSERT_GE(texts.classes(), 20u);
    std::mt19937 rng(31);
    test::WordTally t8;
    test::WordTally t16;
    for (int round = 0; round < 40; ++round) {
        expectAsIcu(table->table, texts.draw(rng, 4096),
                    "random text, round " + std::to_string(round), t8, t16);
    }
    report(t8, "random text (UTF-8)");
    report(t16, "random text (UTF-16)");
}

} // namespace
} // namespace tavo
