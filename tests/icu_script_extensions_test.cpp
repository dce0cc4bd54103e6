// Script_Extensions and the resolved script set against ICU: a table of ICU's own Unicode version
// (Debian's 15.0 UCD for ICU 72) on every code point, and resolved() against a plain
// implementation of UTS #39 section 5.1 over uscript_getScriptExtensions, on the words of real
// text, on random strings and on the UTS's own examples.
#include "tablekit.h"
#include "tables.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>

namespace tavo {
namespace {

// Checks script sets at two levels: the extensions of single code points, and the sets resolved
// over whole strings. The fixture builds a Script table and a Script_Extensions table from the UCD
// files, and asIcu translates the table's script numbers into ICU's codes so that both sides can
// be compared as an IcuSet. For strings, icuResolved computes the expected set from ICU's data
// alone, and expectResolvedAsIcu compares it with resolved() in UTF-8 and in UTF-16. Sets are
// compared through text(), so a failure shows script names instead of numbers.
const std::filesystem::path ucd = TAVO_UCD_DIR;

// IcuSet is a resolved set as the plain implementation holds it: every script, or these.
struct IcuSet {
    // True is the starting point of an intersection: nothing has narrowed the set yet. It differs
    // from an empty scripts with all false, which means that no script is shared.
    bool all = true;
    std::set<int> scripts;
    bool operator==(const IcuSet& o) const { return all == o.all && (all || scripts == o.scripts); }
};

std::string text(const IcuSet& s) {
    if (s.all) {
        return "ALL";
    }
    std::string out = "{";
    // std::set iterates in the order of ICU's codes, so equal sets give equal strings. The
    // expected strings in the cases below must list their scripts in that order, as in {Hani Jpan
    // Kore Hanb}.
    for (const int c : s.scripts) {
        out += std::string(out.size() > 1 ? " " : "") +
               uscript_getShortName(static_cast<UScriptCode>(c));
    }
    return out + "}";
}

// icuExtensions returns cp's Script_Extensions as ICU gives them.
std::set<int> icuExtensions(std::uint32_t cp) {
    UScriptCode codes[64];
    UErrorCode status = U_ZERO_ERROR;
    // For a code point without extensions of its own ICU gives its single Script value, which may
    // be Common or Inherited, so the set still has one member.
    const int n = uscript_getScriptExtensions(static_cast<UChar32>(cp), codes, 64, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return std::set<int>(codes, codes + std::max(n, 0));
}

// icuResolved is UTS #39 section 5.1 written plainly over ICU.
IcuSet icuResolved(const std::vector<std::uint32_t>& points) {
    IcuSet resolved;
    for (const std::uint32_t cp : points) {
        std::set<int> set = icuExtensions(cp);
        // Common and Inherited go with every script, so such a code point leaves the result as it
        // was. A string of nothing else, such as "_1", and an empty one therefore stay ALL.
        if (set.count(USCRIPT_COMMON) != 0 || set.count(USCRIPT_INHERITED) != 0) {
            continue;
        }
        // The additions let scripts that are written together meet in a shared value. U+3105 gives
        // {Bopo Hanb} and U+6F22 gives {Hani Jpan Kore Hanb}, which leaves {Hanb}. No addition is
        // itself a script that these conditions look for, so their order does not matter.
        if (set.count(USCRIPT_HAN) != 0) {
            set.insert({USCRIPT_HAN_WITH_BOPOMOFO, USCRIPT_JAPANESE, USCRIPT_KOREAN});
        }
        if (set.count(USCRIPT_HIRAGANA) != 0 || set.count(USCRIPT_KATAKANA) != 0) {
            set.insert(USCRIPT_JAPANESE);
        }
        if (set.count(USCRIPT_HANGUL) != 0) {
            set.insert(USCRIPT_KOREAN);
        }
        if (set.count(USCRIPT_BOPOMOFO) != 0) {
            set.insert(USCRIPT_HAN_WITH_BOPOMOFO);
        }
        // The first code point with scripts of its own replaces ALL; from then on sets can only
        // shrink. Because all stays false, a set that has become empty remains empty whatever
        // follows.
        if (resolved.all) {
            resolved.all = false;
            resolved.scripts = set;
            continue;
        }
        // std::set_intersection must not write into its inputs, hence the separate set. It also
        // needs sorted ranges, which std::set provides.
        std::set<int> both;
        std::set_intersection(resolved.scripts.begin(), resolved.scripts.end(), set.begin(),
                              set.end(), std::inserter(both, both.begin()));
        resolved.scripts = both;
    }
    return resolved;
}

// Tables is a Script table and a Script_Extensions table of Debian's UCD, as the tool builds them.
struct Tables {
    std::vector<test::Bytes> texts;
    // Members are destroyed in reverse order of declaration, so the images outlive the tables that
    // are loaded from them.
    test::Bytes scriptImage;
    test::Bytes extensionsImage;
    PropTable scripts{nullptr};
    ScriptExtensions extensions;
};

void build(const std::string& property, const std::vector<std::string>& paths,
           std::vector<test::Bytes>& texts, test::Bytes& image) {
    std::vector<tools::InputText> inputs;
    // All files are read before any view is taken, since push_back may reallocate texts and move
    // its elements.
    for (const std::string& path : paths) {
        texts.push_back(test::readBytes(path));
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // texts may already hold the files of an earlier call, so the index counts back from the
        // end. With 2 texts present and 3 paths added, i = 0 gives 5 - 3 + 0 = 2, the first new
        // one.
        const test::Bytes& t = texts[texts.size() - paths.size() + i];
        inputs.push_back(
            {paths[i], std::string_view(reinterpret_cast<const char*>(t.data()), t.size())});
    }
    tools::BuildRequest request;
    request.valueProperty = property;
    std::string error;
    // ASSERT_TRUE needs a function that returns void and leaves only this one; SetUp goes on to
    // its own checks of loadImage.
    ASSERT_TRUE(tools::buildTable(inputs, request, image, error)) << error;
}

class IcuScripts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(ucd / "ScriptExtensions.txt") ||
            !std::filesystem::exists(ucd / "Scripts.txt")) {
            // Where the oracles are required a missing file is a failure, so that such a build
            // cannot pass by skipping the comparison.
            if (TAVO_REQUIRE_ORACLES) {
                FAIL() << ucd << " has no ScriptExtensions.txt: install Debian's unicode-data";
            }
            GTEST_SKIP() << ucd << " has no ScriptExtensions.txt: install Debian's unicode-data";
        }
        const std::string aliases =
            std::string(TAVO_SOURCE_DIR) + "/data/ucd-16.0.0/PropertyValueAliases.txt";
        // The two builds add 2 and 3 texts, 5 in all, so texts never reallocates and views into
        // the first build's files stay valid during the second.
        t.texts.reserve(8);
        build("Script", {(ucd / "Scripts.txt").string(), aliases}, t.texts, t.scriptImage);
        // ScriptExtensions.txt lists only the code points whose set differs from their Script
        // value, so Scripts.txt is an input here as well, for all the others.
        build("Script_Extensions",
              {(ucd / "ScriptExtensions.txt").string(), (ucd / "Scripts.txt").string(), aliases},
              t.texts, t.extensionsImage);
        ASSERT_TRUE(t.scripts.loadImage(t.scriptImage.data(), t.scriptImage.size()));
        // The extensions are loaded against t.scripts, so the Script table has to be loaded before
        // them.
        ASSERT_TRUE(
            t.extensions.loadImage(t.extensionsImage.data(), t.extensionsImage.size(), t.scripts));
    }

    // icuCode returns ICU's code of script number n of the table.
    int icuCode(unsigned n) const {
        // No code point has one of these three as its Script value; they come in only when a set
        // is augmented. They are therefore matched by number before the lookup by name.
        if (n == scriptHanWithBopomofo) {
            return USCRIPT_HAN_WITH_BOPOMOFO;
        }
        if (n == scriptJapanese) {
            return USCRIPT_JAPANESE;
        }
        if (n == scriptKorean) {
            return USCRIPT_KOREAN;
        }
        // The table numbers scripts in its own way, so the short name is the link to ICU's code.
        // The std::string supplies the terminating null that ICU expects.
        return u_getPropertyValueEnum(UCHAR_SCRIPT,
                                      std::string(t.scripts.valueShortName(n)).c_str());
    }

    IcuSet asIcu(const ScriptSet& set) const {
        IcuSet s;
        // The scripts are filled in even when the set is ALL. That does no harm in comparisons, as
        // text() looks at all first.
        s.all = set == t.extensions.all();
        for (const unsigned n : set) {
            s.scripts.insert(icuCode(n));
        }
        return s;
    }

    void expectResolvedAsIcu(const std::vector<std::uint32_t>& points, const std::string& what) {
        std::string u8;
        std::u16string u16;
        for (const std::uint32_t cp : points) {
            test::appendUtf8(u8, cp);
            test::appendUtf16(u16, cp);
        }
        const IcuSet want = icuResolved(points);
        EXPECT_EQ(text(asIcu(t.extensions.resolved(u8))), text(want)) << what << " (UTF-8): " << u8;
        EXPECT_EQ(text(asIcu(t.extensions.resolved(u16))), text(want))
            << what << " (UTF-16): " << u8;
    }

    // GoogleTest constructs a new fixture for each test, so the tables are built anew every time
    // and no test sees another's state.
    Tables t;
};

TEST_F(IcuScripts, ExtensionsOfEveryCodePoint) {
    long differ = 0;
    long assigned = 0;
    long extended = 0;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const std::set<int> want = icuExtensions(cp);
        const IcuSet got = asIcu(t.extensions.of(cp));
        assigned += u_charType(static_cast<UChar32>(cp)) != U_UNASSIGNED ? 1 : 0;
        extended += want.size() > 1 ? 1 : 0;
        // The order of the operands matters: differ goes up only on a mismatch, and goes on
        // counting after the tenth, where the messages stop.
        if (got.scripts != want && ++differ <= 10) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": ICU " << text({false, want}) << ", tavo "
                          << text({false, got.scripts});
        }
    }
    EXPECT_EQ(differ, 0);
    // extended counts ICU's sets, not the table's. It makes sure that the agreement was tested on
    // sets of several scripts and not just on single values.
    EXPECT_GT(extended, 300) << "the table gives few code points more than one script";
    std::printf("Script_Extensions of a table of %s agree with ICU on all 1114112 code points "
                "(%ld assigned, %ld of more than one script)\n",
                ucd.string().c_str(), assigned, extended);
}

TEST_F(IcuScripts, ResolvedSetsOfTheUtsExamplesAndOfTheIssue) {
    // UTS #39 section 5.1's examples, and the identifiers that a lexer warns about.
    const struct {
        std::u32string text;
        const char* want;
    } cases[] = {
        {U"Circle", "{Latn}"},
        {U"\u0421\u0456\u0433\u0441\u04C0\u0435", "{Cyrl}"},
        {U"\u0421ircl\u0435", "{}"},
        {U"Circ1e", "{Latn}"},
        {U"C\U0001D5C2\U0001D5CB\U0001D5BC\U0001D5C5\U0001D5BE", "{Latn}"},
        {U"\U0001D5A2\U0001D5C2\U0001D5CB\U0001D5BC\U0001D5C5\U0001D5BE", "ALL"},
        {U"\u3006\u5207", "{Hani Jpan Kore Hanb}"},
        {U"\u306D\u30AC", "{Jpan}"},
        {U"\u65E5\u672C\u8A9E\u306E\u30AB\u30CA", "{Jpan}"},
        {U"abc123", "{Latn}"},
        {U"p\u0430ypal", "{}"},
        {U"x\u064B", "{}"},
        {U"a\u30FC", "{}"},
        {U"\u30FC", "{Hira Kana Jpan}"},
        {U"\uD55C\uAE00\u6F22\u5B57", "{Kore}"},
        {U"\u3105\u6F22", "{Hanb}"},
        {U"_1", "ALL"},
        {U"", "ALL"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint32_t> points(c.text.begin(), c.text.end());
        IcuSet sorted = icuResolved(points);
        EXPECT_EQ(text(sorted), std::string(c.want)) << "ICU, case " << (&c - cases);
        expectResolvedAsIcu(points, "case " + std::to_string(&c - cases));
    }
}

TEST_F(IcuScripts, ResolvedSetsOfRealAndRandomIdentifiers) {
    // The words of real text: every run of XID_Continue code points, as identifiers.
    std::size_t words = 0;
    for (const bench::Workload& w : bench::workloads(200000)) {
        // A search with rfind that starts at position 0 can match only there, so this tests for a
        // prefix of the name.
        if (w.points.empty() || w.name.rfind("bmp", 0) == 0 || w.name.rfind("all", 0) == 0) {
            continue;
        }
        std::vector<std::uint32_t> word;
        for (const std::uint32_t cp : w.points) {
            if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_CONTINUE) != 0) {
                word.push_back(cp);
                continue;
            }
            // words goes up only when a run has ended with something in it, so consecutive
            // separators do not count. Words 0, 7, 14 and so on are compared.
            if (!word.empty() && words++ % 7 == 0) { // every seventh word keeps the test short
                expectResolvedAsIcu(word, w.name);
            }
            word.clear();
        }
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    // This counts the words found; the least that passes, 10001, means 1429 compared.
    EXPECT_GT(words, 10000u);
    // Random strings of the code points that make sets interesting: every one with extensions,
    // Common and Inherited ones, and letters of the scripts that UTS #39 augments.
    std::vector<std::uint32_t> pool = {'a',    'Z',    '1',    '_',    0x0430,  0x03B1,  0x0627,
                                       0x05D0, 0x0915, 0x4E00, 0x3042, 0x30A2,  0xAC00,  0x3105,
                                       0x0300, 0x00B7, 0x30FC, 0x064B, 0x1D5A2, 0x20000, 0x0378};
    // These join the hand-picked code points above, which supply single scripts and Common or
    // Inherited characters to mix with them.
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (icuExtensions(cp).size() > 1) {
            pool.push_back(cp);
        }
    }
    std::mt19937 rng(43);
    for (int i = 0; i < 20000 && !::testing::Test::HasFailure(); ++i) {
        // One to six code points keep strings short enough that many still share a script; with
        // longer ones more of the sets would come out empty.
        std::vector<std::uint32_t> points(1 + rng() % 6);
        for (std::uint32_t& cp : points) {
            cp = pool[rng() % pool.size()];
        }
        expectResolvedAsIcu(points, "random string " + std::to_string(i));
    }
    std::printf("resolved sets agree with ICU on %zu words of real text and 20000 random strings\n",
                words / 7);
}

} // namespace
} // namespace tavo
