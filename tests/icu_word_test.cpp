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

// Tally counts what a comparison found.
struct Tally {
    std::size_t boundaries = 0;
    std::size_t skipped = 0;
    std::size_t differ = 0;
    std::size_t segments = 0;
    std::size_t statusQuirks = 0;
    std::size_t likeDiffer = 0;
    std::size_t atSign = 0;
    std::string first;
};

// compare holds our segments of a text (in units, of code points `points`, whose unit offsets
// are `at`) to ICU's, skipping the boundaries next to a dictionary code point.
template <typename Text>
void compare(const PropTable& table, const Text& text, const std::vector<std::uint32_t>& points,
             const std::vector<std::size_t>& at, Tally& t, const std::string& what) {
    const std::vector<test::Segment> ours = test::wordSegments(&table, text);
    const std::vector<IcuSegment> theirs = icuSegments(text);
    // Whether a boundary lies next to a dictionary letter, or two code points from one (marks
    // aside), where the rules' lookahead and lookbehind (WB6, WB7) would read it.
    std::vector<bool> nearDictionary(text.size() + 1, false);
    std::vector<std::size_t> index(text.size() + 1, 0);
    const auto mark = [&](std::size_t i) {
        const auto c = static_cast<UChar32>(points[i]);
        return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR ||
               points[i] == 0x200D;
    };
    const auto unitAt = [&](std::size_t i) { return i < points.size() ? at[i] : text.size(); };
    // ICU's '@', which joins as ExtendNumLet does in some places and not in others: the
    // boundaries near one that differ are counted apart.
    std::vector<bool> nearAt(text.size() + 1, false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        index[at[i]] = i;
        if (!dictionary(points[i]) && points[i] != '@') {
            continue;
        }
        std::vector<bool>& near = points[i] == '@' ? nearAt : nearDictionary;
        std::size_t j = i;
        for (int left = 3; left > 0; --left) { // back over two code points and their marks
            near[unitAt(j)] = true;
            while (j > 0 && mark(j - 1)) {
                near[unitAt(--j)] = true;
            }
            if (j == 0) {
                break;
            }
            --j;
        }
        near[unitAt(j)] = true;
        j = i + 1;
        for (int right = 3; right > 0 && j <= points.size(); --right) {
            near[unitAt(j)] = true;
            while (j < points.size() && mark(j)) {
                near[unitAt(++j)] = true;
            }
            ++j;
        }
    }
    std::map<std::size_t, bool> icuEnd;
    for (const IcuSegment& s : theirs) {
        icuEnd[s.end] = s.like;
    }
    std::map<std::size_t, bool> ourEnd;
    for (const test::Segment& s : ours) {
        ourEnd[s.end] = s.like;
    }
    // note keeps the first difference, with the code points around unit u.
    const auto note = [&](const std::string& m, std::size_t u) {
        if (!t.first.empty()) {
            return;
        }
        t.first = what + ": " + m + ":";
        std::size_t i = 0;
        while (i < points.size() && at[i] < u) {
            ++i;
        }
        for (std::size_t k = i >= 4 ? i - 4 : 0; k < points.size() && k < i + 4; ++k) {
            char name[64] = "";
            UErrorCode status = U_ZERO_ERROR;
            u_charName(static_cast<UChar32>(points[k]), U_UNICODE_CHAR_NAME, name, sizeof name,
                       &status);
            t.first += std::string(k == i ? " |" : "") + " " + tools::codepointText(points[k]) +
                       " " + name + " (" + std::string(table.valueName(table.getProps(points[k]))) +
                       ")";
        }
    };
    for (std::size_t u = 1; u <= text.size(); ++u) {
        const bool a = ourEnd.count(u) != 0;
        const bool b = icuEnd.count(u) != 0;
        if (!a && !b) {
            continue;
        }
        if (nearDictionary[u]) {
            ++t.skipped;
            continue;
        }
        ++t.boundaries;
        if (a != b && nearAt[u]) {
            ++t.atSign;
        } else if (a != b) {
            ++t.differ;
            note("a boundary at unit " + std::to_string(u) +
                     (a ? " here, not in ICU" : " in ICU, not here"),
                 u);
        }
    }
    // Word-likeness of the segments that both find, with no dictionary letter in them.
    std::size_t start = 0;
    for (const test::Segment& s : ours) {
        const auto it = icuEnd.find(s.end);
        bool clean = it != icuEnd.end() && (start == 0 || icuEnd.count(start) != 0);
        for (std::size_t u = start; clean && u <= s.end; ++u) {
            clean = !nearDictionary[u];
        }
        for (std::size_t u = start + 1; clean && u < s.end; ++u) {
            clean = ourEnd.count(u) == 0 && icuEnd.count(u) == 0;
        }
        if (clean) {
            ++t.segments;
            if (it->second != s.like) {
                // ICU's status quirks: an ExtendNumLet in the segment, a ZWJ sequence, or the
                // apostrophe that WB7a joins to a Hebrew letter.
                bool quirk = false;
                for (std::size_t i = index[start]; i < points.size() && at[i] < s.end; ++i) {
                    const auto c = static_cast<UChar32>(points[i]);
                    const std::string_view v = table.valueName(table.getProps(c));
                    quirk =
                        quirk || v == "ExtendNumLet" || v == "Single_Quote" || points[i] == 0x200D;
                }
                if (quirk) {
                    ++t.statusQuirks;
                } else {
                    ++t.likeDiffer;
                    note("the segment " + std::to_string(start) + ".." + std::to_string(s.end) +
                             " is " +
                             (s.like ? "word-like here, not in ICU" : "word-like in ICU, not here"),
                         start);
                }
            }
        }
        start = s.end;
    }
}

void expectAsIcu(const PropTable& table, const std::vector<std::uint32_t>& points,
                 const std::string& what, Tally& t8, Tally& t16) {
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

void report(const Tally& t, const std::string& what) {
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
        Tally t8;
        Tally t16;
        expectAsIcu(table->table, w.points, w.name, t8, t16);
        report(t8, w.name + " (UTF-8)");
        report(t16, w.name + " (UTF-16)");
    }
}

TEST_F(IcuWords, RandomTextOfEveryClassSplitsAlike) {
    const test::ClassTexts texts(table->table);
    ASSERT_GE(texts.classes(), 20u);
    std::mt19937 rng(31);
    Tally t8;
    Tally t16;
    for (int round = 0; round < 40; ++round) {
        expectAsIcu(table->table, texts.draw(rng, 4096),
                    "random text, round " + std::to_string(round), t8, t16);
    }
    report(t8, "random text (UTF-8)");
    report(t16, "random text (UTF-16)");
}

} // namespace
} // namespace tavo
