// Encoding code points as UTF-8 and UTF-16, for the tests and benchmarks that build texts from
// code points. Header-only.
#ifndef TAVO_TEST_UTF_ENCODING_H
#define TAVO_TEST_UTF_ENCODING_H

#include <cstdint>
#include <string>

namespace tavo {
namespace test {

// appendUtf8 appends code point cp (at most U+10FFFF) to out in UTF-8. Surrogates are encoded as
// any other value, so the caller leaves them out of well-formed text.
inline void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// appendUtf16 appends code point cp (at most U+10FFFF) to out in UTF-16.
inline void appendUtf16(std::u16string& out, std::uint32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

} // namespace test
} // namespace tavo

#endif // TAVO_TEST_UTF_ENCODING_H
