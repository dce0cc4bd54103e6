// spanGrapheme against ICU's BreakIterator, with a table of ICU's own Unicode version (Debian's
// 15.0 UCD for ICU 72): over real text and over random text drawn from every class of the rules.
#include "class_texts.h"
#include "graphemes.h"
#include "tables.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace tavo {
namespace {

const std::string ucd = TAVO_UCD_DIR "/";

// endsOf returns where a BreakIterator ends each cluster of its text.
std::vector<std::size_t> endsOf(UBreakIterator* it) {
    std::vector<std::size_t> ends;
    ubrk_first(it);
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
        ends.push_back(static_cast<std::size_t>(b));
    }
    return ends;
}

// icuEnds returns where ICU's character BreakIterator ends each cluster of a UTF-16 text.
std::vector<std::size_t> icuEnds(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "en", nullptr, 0, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ubrk_setText(it, text.data(), static_cast<int32_t>(text.size()), &status);
    std::vector<std::size_t> ends = endsOf(it);
    ubrk_close(it);
    return ends;
}

// icuEnds8 is icuEnds over a UTF-8 UText, in bytes.
std::vector<std::size_t> icuEnds8(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "en", nullptr, 0, &status);
    ubrk_setUText(it, ut, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::vector<std::size_t> ends = endsOf(it);
    ubrk_close(it);
    utext_close(ut);
    return ends;
}

// firstDifference describes where two lists of cluster ends first differ.
std::string firstDifference(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return "cluster " + std::to_string(i) + ": tavo ends it at " +
           (i < a.size() ? std::to_string(a[i]) : "the end") + ", ICU at " +
           (i < b.size() ? std::to_string(b[i]) : "the end");
}

void expectAsIcu(const PropTable& table, const std::vector<std::uint32_t>& points,
                 const std::string& what) {
    std::string u8;
    std::u16string u16;
    for (const std::uint32_t cp : points) {
        test::appendUtf8(u8, cp);
        test::appendUtf16(u16, cp);
    }
    const std::vector<std::size_t> ours16 = test::clusterEnds(&table, u16);
    const std::vector<std::size_t> theirs16 = icuEnds(u16);
    EXPECT_TRUE(ours16 == theirs16) << what << " (UTF-16): " << firstDifference(ours16, theirs16);
    const std::vector<std::size_t> ours8 = test::clusterEnds(&table, u8);
    const std::vector<std::size_t> theirs8 = icuEnds8(u8);
    EXPECT_TRUE(ours8 == theirs8) << what << " (UTF-8): " << firstDifference(ours8, theirs8);
}

class IcuGraphemes : public ::testing::Test {
protected:
    void SetUp() override {
        UVersionInfo icu;
        u_getUnicodeVersion(icu);
        char version[U_MAX_VERSION_STRING_LENGTH];
        u_versionToString(icu, version);
        if (std::string(version) != "15.0" ||
            !std::filesystem::exists(ucd + "emoji/emoji-data.txt")) {
            EXPECT_FALSE(TAVO_REQUIRE_ORACLES)
                << "ICU of Unicode " << version << " and " << ucd
                << ": the comparison needs ICU 72's Unicode 15.0 and Debian's 15.0 UCD";
            GTEST_SKIP() << "no ICU of Unicode 15.0 with the UCD of its version";
        }
        // ICU 72 joins Indic conjuncts by CLDR's rule, which Unicode 15.1 made GB9c: the table
        // takes Indic_Conjunct_Break as 15.1 derives it, for the code points of 15.0. Consonants
        // and linkers are 16.0's (of the same six scripts), Extend the other marks of ccc other
        // than 0, and ZWJ.
        const std::vector<std::string> files = {ucd + "auxiliary/GraphemeBreakProperty.txt",
                                                ucd + "emoji/emoji-data.txt"};
        const auto plain = test::buildGraphemes(files, "15.0.0");
        std::string conjuncts = "# @missing: 0000..10FFFF; InCB; None\n";
        const std::string later = test::readText(TAVO_SOURCE_DIR "/data/ucd-16.0.0/"
                                                                 "DerivedCoreProperties.txt");
        std::vector<bool> linker(0x110000);
        for (const test::CodeLine& l : test::codeLines(later)) {
            for (std::uint32_t cp = l.first; cp <= l.last; ++cp) {
                if (u_charType(static_cast<UChar32>(cp)) == U_UNASSIGNED ||
                    l.value.find("Extend") != std::string::npos) {
                    continue;
                }
                linker[cp] = l.value.find("Linker") != std::string::npos;
                conjuncts += tools::codepointText(cp).substr(2) + " ; " + l.value + "\n";
            }
        }
        for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            const std::string_view c = plain->table.valueName(plain->table.getProps(cp));
            if ((c == "Extend" && u_getCombiningClass(static_cast<UChar32>(cp)) != 0 &&
                 !linker[cp]) ||
                c == "ZWJ") {
                conjuncts += tools::codepointText(cp).substr(2) + " ; InCB; Extend\n";
            }
        }
        std::ofstream(dir.path() / "incb.txt") << conjuncts;
        table = test::buildGraphemes({files[0], files[1], (dir.path() / "incb.txt").string()},
                                     "15.0.0");
    }
    test::TempDir dir;
    std::unique_ptr<test::GraphemeTable> table;
};

TEST_F(IcuGraphemes, RealTextSplitsAlike) {
    for (const bench::Workload& w : bench::graphemeTexts(std::size_t{1} << 18)) {
        if (w.points.empty()) {
            ADD_FAILURE() << w.name << ": " << w.source << " is missing";
            continue;
        }
        expectAsIcu(table->table, w.points, w.name);
    }
}

// Random text of code points of every class (test::ClassTexts).
TEST_F(IcuGraphemes, RandomTextOfEveryClassSplitsAlike) {
    const test::ClassTexts texts(table->table);
    ASSERT_GE(texts.classes(), 15u);
    std::mt19937 rng(29);
    for (int round = 0; round < 40; ++round) {
        expectAsIcu(table->table, texts.draw(rng, 4096),
                    "random text, round " + std::to_string(round));
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace tavo
