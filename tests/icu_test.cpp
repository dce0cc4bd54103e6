// Every code point from U+0000 to U+10FFFF that both the shipped table's Unicode version and the
// installed ICU's know, through both classification functions on the shipped table and through
// getProps on a compact encoding of it, against ICU's u_isalnum and u_isspace; and every code
// point of a build of Debian's UnicodeData.txt, of ICU's own Unicode version.
// The test runs from tests/, so "../out/props.bin" is the shipped table.
#include "table_encoding.h"
#include "table_format.h"
#include "tablekit.h"
#include "tables.h"
#include "tavo.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {
namespace {

int compareVersions(const UVersionInfo a, const UVersionInfo b) {
    return std::memcmp(a, b, U_MAX_VERSION_LENGTH);
}

// comparable reports whether this ICU and the table can be held to each other at cp: both must
// know what cp is. An ICU older than the table knows nothing of the code points it leaves
// unassigned; an ICU newer than the table may have assigned cp since.
bool comparable(UChar32 cp, const UVersionInfo table, const UVersionInfo icu) {
    const bool assigned = u_charType(cp) != U_UNASSIGNED;
    if (!assigned) {
        return compareVersions(icu, table) >= 0;
    }
    UVersionInfo age;
    u_charAge(cp, age);
    return compareVersions(age, table) <= 0;
}

// compactCopy re-encodes the shipped table's ranges with minimal fields, as "build --compact"
// writes them, so that the variable-size search is checked on all of Unicode too.
std::string compactCopy(const test::TempDir& dir) {
    const test::Bytes shipped = test::readBytes(test::shippedTable());
    const image::TableShape shape = image::checkTable(shipped.data(), shipped.size());
    const test::Bytes compact =
        tools::encodeTable(tools::readRanges(shipped.data(), shape), tools::Encoding::compact);
    const image::TableShape cshape = image::checkTable(compact.data(), compact.size());
    EXPECT_TRUE(cshape.ok());
    EXPECT_EQ(cshape.layout.startWidth, 0)
        << "the compact copy must have entries of different sizes";
    return dir.write("compact.bin", compact);
}

TEST(Icu, EveryCodePointAgrees) {
    UVersionInfo icu;
    u_getUnicodeVersion(icu);
    // The Unicode version of the shipped table, from the build (TAVO_UNICODE_VERSION "18.0.0").
    UVersionInfo table{};
    u_versionFromString(table, TAVO_UNICODE_VERSION);
    test::TempDir dir;
    const PropTable compact(compactCopy(dir).c_str());
    long compared = 0;
    long agreeAlnum = 0;
    long agreeSpace = 0;
    long agreeCompact = 0;
    int reported = 0;
    auto report = [&](const char* what, UChar32 cp, bool got, bool want) {
        if (++reported <= 10) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s U+%04X: got %s, want %s", what,
                          static_cast<unsigned>(cp), got ? "true" : "false",
                          want ? "true" : "false");
            ADD_FAILURE() << buf;
        }
    };
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
        if (!comparable(cp, table, icu)) {
            continue;
        }
        ++compared;
        const auto c = static_cast<std::uint32_t>(cp);
        const bool wantAlnum = u_isalnum(cp) != 0;
        const bool wantSpace = u_isspace(cp) != 0;
        const bool alnum = isAlphanumeric(c);
        const bool space = isWhitespace(c);
        const unsigned props = compact.getProps(c);
        const bool compactOk = ((props & 1) != 0) == wantAlnum && ((props & 2) != 0) == wantSpace;
        agreeAlnum += alnum == wantAlnum;
        agreeSpace += space == wantSpace;
        agreeCompact += compactOk;
        if (alnum != wantAlnum) {
            report("isAlphanumeric", cp, alnum, wantAlnum);
        }
        if (space != wantSpace) {
            report("isWhitespace", cp, space, wantSpace);
        }
        if (!compactOk) {
            report("compact getProps alphanumeric", cp, props & 1, wantAlnum);
        }
    }
    EXPECT_EQ(agreeAlnum, compared);
    EXPECT_EQ(agreeSpace, compared);
    EXPECT_EQ(agreeCompact, compared);
    // Planes 0 to 3 are where Unicode assigns letters and digits; a comparison that left most of
    // them out would prove little.
    EXPECT_GT(compared, 0x40000) << "too few code points that both versions know";
    std::printf("table of Unicode %s, ICU of Unicode %d.%d: %ld code points compared; %ld, %ld "
                "and %ld agree (isAlphanumeric, isWhitespace, compact getProps)\n",
                TAVO_UNICODE_VERSION, int{icu[0]}, int{icu[1]}, compared, agreeAlnum, agreeSpace,
                agreeCompact);

    for (std::uint32_t cp : {0x110000u, 0x110041u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_FALSE(isAlphanumeric(cp)) << cp;
        EXPECT_FALSE(isWhitespace(cp)) << cp;
        EXPECT_EQ(compact.getProps(cp), 0) << cp;
    }
}

TEST(Icu, UnicodeDataOfIcusVersionAgreesEverywhere) {
    // Debian's unicode-data is the UCD of the same Unicode version as Debian's libicu.
    const char* path = TAVO_UNICODE_DATA;
    if (!std::filesystem::exists(path)) {
        if (TAVO_REQUIRE_ORACLES) {
            FAIL() << path << " is missing: install Debian's unicode-data";
        }
        GTEST_SKIP() << path << " is missing: install Debian's unicode-data";
    }
    const test::Bytes text = test::readBytes(path);
    test::Bytes img;
    std::string error;
    ASSERT_TRUE(tools::buildTable(
        {{path, std::string_view(reinterpret_cast<const char*>(text.data()), text.size())}},
        tools::BuildRequest{}, img, error))
        << error;
    PropTable table(nullptr);
    ASSERT_TRUE(table.loadImage(img.data(), img.size()));
    long differ = 0;
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
        const unsigned want = (u_isalnum(cp) != 0 ? 0x01u : 0u) | (u_isspace(cp) != 0 ? 0x02u : 0u);
        const unsigned got = table.getProps(static_cast<std::uint32_t>(cp));
        if (got != want && ++differ <= 10) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": got 0x" << got << ", want 0x" << want;
        }
    }
    EXPECT_EQ(differ, 0) << "code points of " << path << " that ICU classifies otherwise";
}

// buildValues builds a table of the values of property from the files at paths.
PropTable buildValues(const std::string& property, const std::vector<std::string>& paths,
                      std::vector<test::Bytes>& texts, test::Bytes& img) {
    std::vector<tools::InputText> inputs;
    texts.clear();
    texts.reserve(paths.size());
    for (const std::string& path : paths) {
        texts.push_back(test::readBytes(path));
        inputs.push_back({path, std::string_view(reinterpret_cast<const char*>(texts.back().data()),
                                                 texts.back().size())});
    }
    tools::BuildRequest request;
    request.valueProperty = property;
    std::string error;
    EXPECT_TRUE(tools::buildTable(inputs, request, img, error)) << error;
    PropTable table(nullptr);
    EXPECT_TRUE(table.loadImage(img.data(), img.size()));
    return table;
}

TEST(Icu, CategoriesAndScriptsAgreeWhereUnicodeHasNotChangedThem) {
    // Tables of Debian's UCD, of ICU's own Unicode version, agree with ICU on every code point;
    // the built-in tables of a later Unicode agree on every code point that ICU assigns, except
    // those whose value Unicode changed since, which the two tables themselves tell.
    const std::filesystem::path ucd = std::filesystem::path(TAVO_UNICODE_DATA).parent_path();
    if (!std::filesystem::exists(ucd / "Scripts.txt")) {
        if (TAVO_REQUIRE_ORACLES) {
            FAIL() << ucd << " has no Scripts.txt: install Debian's unicode-data";
        }
        GTEST_SKIP() << ucd << " has no Scripts.txt: install Debian's unicode-data";
    }
    const std::string aliases = "../data/ucd-16.0.0/PropertyValueAliases.txt";
    std::vector<test::Bytes> texts;
    test::Bytes categoryImage;
    test::Bytes scriptImage;
    const PropTable categories = buildValues(
        "gc", {(ucd / "extracted" / "DerivedGeneralCategory.txt").string()}, texts, categoryImage);
    const PropTable scripts =
        buildValues("sc", {(ucd / "Scripts.txt").string(), aliases}, texts, scriptImage);
    ASSERT_TRUE(categories.isLoaded() && scripts.isLoaded());
    const PropTable& laterCategories = builtinCategories();
    const PropTable& laterScripts = builtinScripts();
    long compared = 0;
    long changed = 0;
    long differ = 0;
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
        const auto c = static_cast<std::uint32_t>(cp);
        const char* category =
            u_getPropertyValueName(UCHAR_GENERAL_CATEGORY, u_charType(cp), U_SHORT_PROPERTY_NAME);
        UErrorCode status = U_ZERO_ERROR;
        const char* script = uscript_getName(uscript_getScript(cp, &status));
        ASSERT_TRUE(U_SUCCESS(status) && category != nullptr && script != nullptr);
        // ICU's version, everywhere.
        if (categories.getProps(c) != categories.findValue(category) ||
            scripts.getProps(c) != scripts.findValue(script)) {
            if (++differ <= 10) {
                ADD_FAILURE() << "U+" << std::hex << cp << ": ICU " << category << " " << script
                              << ", the UCD " << categories.valueShortName(categories.getProps(c))
                              << " " << scripts.valueName(scripts.getProps(c));
            }
        }
        // The built-in tables, where ICU assigns and Unicode kept the value.
        if (u_charType(cp) == U_UNASSIGNED) {
            continue;
        }
        if (categories.valueName(categories.getProps(c)) !=
                laterCategories.valueName(laterCategories.getProps(c)) ||
            scripts.valueName(scripts.getProps(c)) !=
                laterScripts.valueName(laterScripts.getProps(c))) {
            ++changed;
            continue;
        }
        ++compared;
        if (laterCategories.getProps(c) != laterCategories.findValue(category) ||
            laterScripts.getProps(c) != laterScripts.findValue(script)) {
            if (++differ <= 10) {
                ADD_FAILURE() << "U+" << std::hex << cp << ": ICU " << category << " " << script
                              << ", the built-in tables otherwise";
            }
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(compared, 250000);
    EXPECT_LT(changed, 1000) << "Unicode changes few values of assigned code points";
    std::printf("General_Category and Script of ICU and of %s agree everywhere; the built-in "
                "tables agree on %ld code points that ICU assigns, and %ld have changed since\n",
                ucd.string().c_str(), compared, changed);
}

TEST(Icu, BidiAndCombiningClassesOfTheUcdAgreeEverywhere) {
    // Debian's extracted files name the @missing defaults by their long names and the data by
    // the short ones (or numbers); with or without the value names file, each value is one.
    const std::filesystem::path ucd = std::filesystem::path(TAVO_UNICODE_DATA).parent_path();
    const std::filesystem::path extracted = ucd / "extracted";
    if (!std::filesystem::exists(extracted / "DerivedBidiClass.txt") ||
        !std::filesystem::exists(extracted / "DerivedCombiningClass.txt")) {
        if (TAVO_REQUIRE_ORACLES) {
            FAIL() << extracted << " lacks its Bidi or Combining Class: install Debian's "
                   << "unicode-data";
        }
        GTEST_SKIP() << extracted << " lacks its Bidi or Combining Class: install Debian's "
                     << "unicode-data";
    }
    for (const bool withAliases : {false, true}) {
        SCOPED_TRACE(withAliases ? "with PropertyValueAliases.txt" : "without it");
        const auto inputs = [&](const char* file) {
            std::vector<std::string> paths = {(extracted / file).string()};
            if (withAliases) {
                paths.push_back((ucd / "PropertyValueAliases.txt").string());
            }
            return paths;
        };
        std::vector<test::Bytes> texts;
        test::Bytes bidiImage;
        test::Bytes combiningImage;
        const PropTable bidi =
            buildValues("Bidi_Class", inputs("DerivedBidiClass.txt"), texts, bidiImage);
        const PropTable combining =
            buildValues("Canonical_Combining_Class", inputs("DerivedCombiningClass.txt"), texts,
                        combiningImage);
        ASSERT_TRUE(bidi.isLoaded() && combining.isLoaded());
        long differ = 0;
        for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
            const auto c = static_cast<std::uint32_t>(cp);
            const char* direction = u_getPropertyValueName(UCHAR_BIDI_CLASS, u_charDirection(cp),
                                                           U_SHORT_PROPERTY_NAME);
            ASSERT_NE(direction, nullptr);
            if ((bidi.getProps(c) != bidi.findValue(direction) ||
                 combining.getProps(c) != u_getCombiningClass(cp)) &&
                ++differ <= 10) {
                ADD_FAILURE() << "U+" << std::hex << cp << ": ICU " << direction << " " << std::dec
                              << unsigned{u_getCombiningClass(cp)} << ", the UCD "
                              << bidi.valueShortName(bidi.getProps(c)) << " "
                              << unsigned{combining.getProps(c)};
            }
        }
        EXPECT_EQ(differ, 0);
    }
}

} // namespace
} // namespace tavo
