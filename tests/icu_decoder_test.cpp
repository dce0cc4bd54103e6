// decodeUtf8 and decodeUtf16 against ICU's U8_NEXT and U16_NEXT: the same code point or an error
// where ICU gives one, and the same length consumed, on every sequence of one to three bytes, on
// the four-byte sequences of every lead byte F0..F4 and second byte with a sample of the last two,
// on every 16-bit unit alone and on every pair of units that begins with a surrogate; and the
// encoders that the tests and benchmarks build their texts with against ICU's U8_APPEND and
// U16_APPEND.
#include "tavo.h"
#include "utf_encoding.h"

#include <gtest/gtest.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace tavo {
namespace {

// agreeUtf8 decodes the n bytes at s with both and reports the first disagreement.
::testing::AssertionResult agreeUtf8(const unsigned char* s, int n) {
    std::int32_t i = 0;
    UChar32 icu = 0;
    U8_NEXT(s, i, n, icu);
    std::size_t pos = 0;
    const std::uint32_t ours = decodeUtf8(
        std::string_view(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n)), pos);
    const bool same = (icu < 0 ? ours == illFormed : ours == static_cast<std::uint32_t>(icu)) &&
                      pos == static_cast<std::size_t>(i);
    if (same) {
        return ::testing::AssertionSuccess();
    }
    std::string bytes;
    for (int k = 0; k < n; ++k) {
        bytes += " " + std::to_string(s[k]);
    }
    return ::testing::AssertionFailure() << "bytes" << bytes << ": ICU " << icu << " after " << i
                                         << ", tavo " << ours << " after " << pos;
}

TEST(IcuDecoders, Utf8EverySequenceOfOneToThreeBytes) {
    unsigned char s[3];
    for (unsigned a = 0; a < 256; ++a) {
        s[0] = static_cast<unsigned char>(a);
        ASSERT_TRUE(agreeUtf8(s, 1));
        for (unsigned b = 0; b < 256; ++b) {
            s[1] = static_cast<unsigned char>(b);
            ASSERT_TRUE(agreeUtf8(s, 2));
            for (unsigned c = 0; c < 256; ++c) {
                s[2] = static_cast<unsigned char>(c);
                ASSERT_TRUE(agreeUtf8(s, 3));
            }
        }
    }
}

TEST(IcuDecoders, Utf8FourByteSequences) {
    // The edges of the continuation range and a byte of every other kind, for the last two bytes.
    const unsigned sample[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                               0xA0, 0xB5, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    unsigned char s[4];
    for (unsigned a = 0xF0; a <= 0xF4; ++a) {
        s[0] = static_cast<unsigned char>(a);
        for (unsigned b = 0; b < 256; ++b) {
            s[1] = static_cast<unsigned char>(b);
            for (unsigned c : sample) {
                s[2] = static_cast<unsigned char>(c);
                for (unsigned d : sample) {
                    s[3] = static_cast<unsigned char>(d);
                    ASSERT_TRUE(agreeUtf8(s, 4));
                }
            }
        }
    }
}

// agreeUtf16 decodes the n units at s with both. U16_NEXT returns an unpaired surrogate as
// itself, where decodeUtf16 reports illFormed; both consume one unit.
::testing::AssertionResult agreeUtf16(const char16_t* s, int n) {
    std::int32_t i = 0;
    UChar32 icu = 0;
    // ICU's macro mixes signed and unsigned arithmetic.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
    U16_NEXT(s, i, n, icu);
#pragma GCC diagnostic pop
    std::size_t pos = 0;
    const std::uint32_t ours =
        decodeUtf16(std::u16string_view(s, static_cast<std::size_t>(n)), pos);
    const bool unpaired = icu >= 0xD800 && icu <= 0xDFFF;
    const bool same = (unpaired ? ours == illFormed : ours == static_cast<std::uint32_t>(icu)) &&
                      pos == static_cast<std::size_t>(i);
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "units " << unsigned{s[0]} << " " << (n > 1 ? unsigned{s[1]} : 0) << ": ICU " << icu
           << " after " << i << ", tavo " << ours << " after " << pos;
}

TEST(IcuDecoders, Utf16EveryUnitAndEveryPairFromASurrogate) {
    char16_t s[2];
    for (unsigned a = 0; a < 0x10000; ++a) {
        s[0] = static_cast<char16_t>(a);
        ASSERT_TRUE(agreeUtf16(s, 1));
        if (a < 0xD800 || a > 0xDFFF) {
            continue;
        }
        for (unsigned b = 0; b < 0x10000; ++b) {
            s[1] = static_cast<char16_t>(b);
            ASSERT_TRUE(agreeUtf16(s, 2));
        }
    }
}

// The texts of the tests and benchmarks are built with test::appendUtf8 and test::appendUtf16:
// every scalar value comes out as ICU writes it.
TEST(IcuDecoders, TheTextEncodersWriteEveryScalarValueAsIcu) {
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        std::uint8_t icu8[4];
        char16_t icu16[2];
        std::int32_t n8 = 0;
        std::int32_t n16 = 0;
        // ICU's macros mix signed and unsigned arithmetic.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
        U8_APPEND_UNSAFE(icu8, n8, cp);
        U16_APPEND_UNSAFE(icu16, n16, cp);
#pragma GCC diagnostic pop
        std::string ours8;
        std::u16string ours16;
        test::appendUtf8(ours8, cp);
        test::appendUtf16(ours16, cp);
        ASSERT_EQ(ours8,
                  std::string(reinterpret_cast<const char*>(icu8), static_cast<std::size_t>(n8)))
            << "U+" << std::hex << cp;
        ASSERT_EQ(ours16, std::u16string(icu16, static_cast<std::size_t>(n16)))
            << "U+" << std::hex << cp;
    }
}

} // namespace
} // namespace tavo
