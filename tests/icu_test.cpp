// Every code point from U+0000 to U+10FFFF, through both classification functions on the shipped
// table and through getProps on a compact encoding of it, against ICU's u_isalnum and u_isspace.
// The test runs from tests/, so "../out/props.bin" is the shipped table.
#include "tablekit.h"
#include "tables.h"
#include "tavo.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdio>

namespace tavo {
namespace {

bool icuIsUnicode15() {
    UVersionInfo v;
    u_getUnicodeVersion(v);
    return v[0] == 15 && v[1] == 0;
}

// compactCopy re-encodes the shipped table's ranges with minimal fields, as "build --compact"
// writes them, so that the variable-size search is checked on all of Unicode too.
std::string compactCopy(const test::TempDir& dir) {
    const test::Bytes shipped = test::readBytes(test::shippedTable());
    const image::TableShape shape = image::checkTable(shipped.data(), shipped.size());
    const test::Bytes compact =
        image::encodeTable(image::readRanges(shipped.data(), shape), image::Encoding::compact);
    const image::TableShape cshape = image::checkTable(compact.data(), compact.size());
    EXPECT_TRUE(cshape.ok());
    EXPECT_EQ(cshape.layout.startWidth, 0) << "the compact copy must have entries of different sizes";
    return dir.write("compact.bin", compact);
}

TEST(Icu, EveryCodePointAgrees) {
    if (!icuIsUnicode15()) {
        UVersionInfo v;
        u_getUnicodeVersion(v);
        GTEST_SKIP() << "ICU implements Unicode " << int{v[0]} << "." << int{v[1]}
                     << ", not 15.0, the version of the shipped table";
    }
    test::TempDir dir;
    const PropTable compact(compactCopy(dir).c_str());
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
    EXPECT_EQ(agreeAlnum, 0x110000);
    EXPECT_EQ(agreeSpace, 0x110000);
    EXPECT_EQ(agreeCompact, 0x110000);
    std::printf("%ld, %ld and %ld agreements out of 1114112 (isAlphanumeric, isWhitespace, compact "
                "getProps)\n",
                agreeAlnum, agreeSpace, agreeCompact);

    for (std::uint32_t cp : {0x110000u, 0x110041u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_FALSE(isAlphanumeric(cp)) << cp;
        EXPECT_FALSE(isWhitespace(cp)) << cp;
        EXPECT_EQ(compact.getProps(cp), 0) << cp;
    }
}

} // namespace
} // namespace tavo
