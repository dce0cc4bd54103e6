// isNFC and toNFC against ICU's NFC (unorm2_getNFCInstance, unorm2_normalize,
// unorm2_isNormalized), with a table of ICU's own Unicode version (Debian's 15.0 UCD for ICU 72):
// on real identifiers and texts, on their NFD (from ICU), and on random strings of combining
// marks, Hangul jamo and syllables, composition exclusions, singletons and unpaired surrogates.
#include "identifier_texts.h"
#include "normalization.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tavo {
namespace {

// Builds a normalization table from the UCD files in ucd and compares isNFC and toNFC on it with
// what ICU says of the same string. Each test only produces UTF-16 strings; expectAsIcu judges
// them, asking ICU once and checking the UTF-16 overloads and, where the string allows it, the
// UTF-8 ones. SetUp has to succeed first, since the table and both ICU normalizers come from it.
// NFD serves as a source of input that toNFC must recompose, and its raw decompositions sort code
// points into pools for the random strings.
const std::string ucd = TAVO_UCD_DIR "/";

std::u16string icuNormalize(const UNormalizer2* n, const std::u16string& s) {
    UErrorCode status = U_ZERO_ERROR;
    // Ten units of input get room for 46, and an empty string still gets 16. ICU reports a result
    // that does not fit as U_BUFFER_OVERFLOW_ERROR, which fails the expectation below instead of
    // passing for a shortened text.
    std::u16string out(s.size() * 3 + 16, u'\0');
    const int32_t length = unorm2_normalize(n, s.data(), static_cast<int32_t>(s.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // ICU returns the length without a terminator, so this cuts off the unused tail that would
    // otherwise count as part of the string in comparisons.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string toUtf8(const std::u16string& s) {
    std::string out;
    // The loop has no increment because decodeUtf16 itself moves pos past what it decoded, by one
    // unit or by a surrogate pair.
    for (std::size_t pos = 0; pos < s.size();) {
        test::appendUtf8(out, decodeUtf16(s, pos));
    }
    return out;
}

class IcuNormalization : public ::testing::Test {
protected:
    void SetUp() override {
        UVersionInfo icu;
        u_getUnicodeVersion(icu);
        char version[U_MAX_VERSION_STRING_LENGTH];
        u_versionToString(icu, version);
        if (std::string(version) != "15.0" ||
            !std::filesystem::exists(ucd + "DerivedNormalizationProps.txt")) {
            // A nonfatal expectation, so that the skip below is reached either way: where the
            // oracles are required the test is marked as failed, elsewhere it is only skipped.
            EXPECT_FALSE(TAVO_REQUIRE_ORACLES)
                << "ICU of Unicode " << version << " and " << ucd
                << ": the comparison needs ICU 72's Unicode 15.0 and Debian's 15.0 UCD";
            // The macro returns from SetUp with table still null. GoogleTest then does not run the
            // test body, so expectAsIcu cannot dereference it.
            GTEST_SKIP() << "no ICU of Unicode 15.0 with the UCD of its version";
        }
        table = test::buildNormalization(ucd + "UnicodeData.txt",
                                         ucd + "DerivedNormalizationProps.txt");
        UErrorCode status = U_ZERO_ERROR;
        nfc = unorm2_getNFCInstance(&status);
        nfd = unorm2_getNFDInstance(&status);
        // One check covers both calls, since an ICU function that is handed a failed status
        // returns without doing its work and leaves the status as it is.
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    }

    // expectAsIcu holds isNFC and toNFC to ICU on a UTF-16 text, and on its UTF-8 where it is
    // well-formed.
    void expectAsIcu(const std::u16string& s, const std::string& what) {
        const PropTable& t = table->table;
        const std::u16string theirs = icuNormalize(nfc, s);
        UErrorCode status = U_ZERO_ERROR;
        const bool normalized =
            unorm2_isNormalized(nfc, s.data(), static_cast<int32_t>(s.size()), &status) != 0;
        EXPECT_EQ(toNFC(t, s), theirs) << what;
        EXPECT_EQ(isNFC(t, s), normalized) << what;
        // An unpaired surrogate has no UTF-8 form, so such a string is compared in UTF-16 only.
        // The scan stops at the first one.
        bool wellFormed = true;
        for (std::size_t pos = 0; pos < s.size() && wellFormed;) {
            wellFormed = decodeUtf16(s, pos) != illFormed;
        }
        if (wellFormed) {
            const std::string s8 = toUtf8(s);
            // The expected UTF-8 is ICU's UTF-16 result re-encoded, so both encodings are held to
            // a single answer from ICU.
            EXPECT_EQ(toNFC(t, s8), toUtf8(theirs)) << what << " (UTF-8)";
            EXPECT_EQ(isNFC(t, s8), normalized) << what << " (UTF-8)";
        }
    }

    std::unique_ptr<test::NormalizationTable> table;
    // Both normalizers are singletons that belong to ICU and must not be closed; only the table is
    // owned here.
    const UNormalizer2* nfc = nullptr;
    const UNormalizer2* nfd = nullptr;
};

std::u16string utf16Of(const std::string& s) {
    std::u16string out;
    for (std::size_t pos = 0; pos < s.size();) {
        test::appendUtf16(out, decodeUtf8(s, pos));
    }
    return out;
}

TEST_F(IcuNormalization, RealIdentifiers) {
    const std::vector<std::string> ids = bench::identifierTexts();
    if (ids.empty()) {
        EXPECT_FALSE(TAVO_REQUIRE_ORACLES) << "no Python standard library nor locales";
        GTEST_SKIP() << "no Python standard library nor locales";
    }
    std::size_t nonAscii = 0;
    for (const std::string& id : ids) {
        nonAscii += std::any_of(id.begin(), id.end(), [](char c) { return (c & 0x80) != 0; });
        const std::u16string s = utf16Of(id);
        expectAsIcu(s, id);
        // Decomposing first gives toNFC composing to do even where the identifier as found was
        // already in NFC.
        expectAsIcu(icuNormalize(nfd, s), id + " as NFD");
    }
    // Pure ASCII is already in NFC, so without enough other identifiers the comparison would pass
    // while testing next to nothing.
    EXPECT_GT(nonAscii, 1000u) << "of " << ids.size() << " identifiers";
}

TEST_F(IcuNormalization, RealTexts) {
    for (const bench::Workload& w : bench::graphemeTexts(std::size_t{1} << 16)) {
        std::u16string s;
        for (const std::uint32_t cp : w.points) {
            test::appendUtf16(s, cp);
        }
        expectAsIcu(s, w.name);
        expectAsIcu(icuNormalize(nfd, s), w.name + " as NFD");
    }
}

TEST_F(IcuNormalization, EveryCodePointOfTheQuietRunsAmidQuietText) {
    // The blocks that isNFC and toNFC pass 16 bytes (8 units) at a time where the table lets
    // them, and the code points around them: each alone or before a mark that composes with it,
    // at every offset of a block, amid text of those blocks.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = {
        {0x1DF0, 0x1F0F}, {0x2FF0, 0x310F}, {0xFEF0, 0xFFFF}};
    // Zero stands for no mark at all, not for U+0000.
    const std::vector<std::uint32_t> after = {0, 0x301, 0x323, 0x3099, 0x309A, 0x302A};
    for (const auto& [first, last] : ranges) {
        for (std::uint32_t cp = first; cp <= last; ++cp) {
            if (cp - 0xD800 < 0x800) {
                continue;
            }
            for (const std::uint32_t mark : after) {
                // An 'a' is one unit in UTF-16 and one byte in UTF-8, so offset moves cp equally
                // in both. Offsets 0 to 17 reach every place in a block of 8 units or 16 bytes,
                // and beyond its end.
                for (std::size_t offset = 0; offset < 18; ++offset) {
                    std::u16string s(offset, u'a');
                    test::appendUtf16(s, cp);
                    if (mark != 0) {
                        test::appendUtf16(s, mark);
                    }
                    // Four pads of 6 make 24 units, three whole blocks of 8. Each pad takes 3
                    // bytes in UTF-8, which gives 72 bytes there.
                    for (const char16_t pad : {u'\x3042', u'\x1EA1', u'\xFF21', u'\x30AB'}) {
                        s.append(6, pad);
                    }
                    expectAsIcu(s, "U+" + std::to_string(cp) + " before " + std::to_string(mark) +
                                       " at " + std::to_string(offset));
                    // The loops make 848 code points by 6 marks by 18 offsets, 91584 strings, so
                    // one fault could otherwise flood the log.
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST_F(IcuNormalization, RandomStringsOfWhatNormalizes) {
    // The pools: marks of every combining class, jamo, syllables, exclusions, singletons and
    // other decompositions, the starters that compose with what follows, plain letters.
    std::vector<std::uint32_t> marks;
    std::vector<std::uint32_t> exclusions;
    std::vector<std::uint32_t> singletons;
    std::vector<std::uint32_t> decomposing;
    std::vector<std::uint32_t> maybe;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (u_getCombiningClass(static_cast<UChar32>(cp)) != 0) {
            marks.push_back(cp);
        }
        if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_FULL_COMPOSITION_EXCLUSION)) {
            exclusions.push_back(cp);
        }
        if (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NFC_QUICK_CHECK) == UNORM_MAYBE) {
            maybe.push_back(cp);
        }
        UChar d[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = unorm2_getRawDecomposition(nfd, static_cast<UChar32>(cp), d, 8, &status);
        // ICU returns a negative length where there is no decomposition. Hangul syllables are left
        // out because the rounds below draw them by arithmetic; their 11172 entries would crowd
        // out the rest of the pool.
        if (n > 0 && (cp < 0xAC00 || cp > 0xD7A3)) {
            (n == 1 || (n == 2 && U16_IS_LEAD(d[0])) ? singletons : decomposing).push_back(cp);
        }
    }
    std::vector<std::uint32_t> jamo;
    for (std::uint32_t cp = 0x1100; cp <= 0x11FF; ++cp) {
        jamo.push_back(cp);
    }
    const std::vector<std::uint32_t> letters = {
        'a', 'e', 'o', 'A', 'E', 'O', 'z', 0x3B1, 0x438, 0x5D0, 0x915, 0x3046, 0x4E00, '_', '1'};
    const std::vector<const std::vector<std::uint32_t>*> pools = {
        &marks, &exclusions, &singletons, &decomposing, &maybe, &jamo, &letters};
    ASSERT_GT(marks.size(), 800u);
    ASSERT_GT(exclusions.size(), 1000u);
    // The fixed seed makes every run draw the same strings, so the round number in a failure
    // message is enough to find its string again.
    std::mt19937 rng(43);
    for (int round = 0; round < 200000; ++round) {
        std::u16string s;
        const std::size_t length = 1 + rng() % 10;
        for (std::size_t i = 0; i < length; ++i) {
            // Picks 2 to 15 hit each of the 7 pools exactly twice. Pick 1 is an unpaired surrogate
            // in one round of eight and otherwise falls through to pool 1, the exclusions.
            const unsigned pick = rng() % 16;
            if (pick == 0) {
                // The offsets 0 to 11171 span U+AC00 to U+D7A3, all the precomposed syllables.
                test::appendUtf16(s, static_cast<std::uint32_t>(0xAC00 + rng() % 11172));
            } else if (pick == 1 && round % 8 == 0) {
                // The unit is pushed raw, as it is no code point to encode. Keeping these to every
                // eighth round leaves the other seven well-formed, so that their UTF-8 is compared
                // too.
                s.push_back(static_cast<char16_t>(0xD800 + rng() % 0x800)); // unpaired
            } else {
                const std::vector<std::uint32_t>& pool = *pools[pick % pools.size()];
                test::appendUtf16(s, pool[rng() % pool.size()]);
            }
        }
        expectAsIcu(s, "random string " + std::to_string(round));
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace tavo
