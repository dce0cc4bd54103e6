// Text: the UTF-8 and UTF-16 decoders and the spans over them. Runs of ASCII are answered from a
// bitmap of U+0000..U+007F gathered once per span from the accelerator block, several bytes per
// step; everything else is decoded and asked of the table one code point at a time.
#include "tavo.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TAVO_TEXT_SSE2 1
#endif

namespace tavo {
namespace {

// Decoders that the spans inline; the public ones call them.

inline bool isContinuation(unsigned char b) noexcept { return (b & 0xC0u) == 0x80u; }

inline std::uint32_t decodeUtf8At(const unsigned char* s, std::size_t n,
                                  std::size_t& pos) noexcept {
    const unsigned b0 = s[pos];
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The lead byte fixes the length and the range of the second byte, which excludes overlong
    // forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values past U+10FFFF (F4 90..BF).
    unsigned length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        ++pos; // a continuation byte, C0, C1 or F5..FF: no sequence starts here
        return illFormed;
    }
    std::uint32_t cp = b0 & (0x7Fu >> length);
    for (unsigned i = 1; i < length; ++i) {
        const std::size_t at = pos + i;
        const unsigned b = at < n ? s[at] : 0;
        const bool fits = at < n && (i == 1 ? b >= low && b <= high
                                            : isContinuation(static_cast<unsigned char>(b)));
        if (!fits) {
            pos = at; // the maximal subpart: the bytes that could still have begun a sequence
            return illFormed;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    pos += length;
    return cp;
}

inline std::uint32_t decodeUtf16At(const char16_t* s, std::size_t n, std::size_t& pos) noexcept {
    const std::uint32_t u = s[pos++];
    if (u < 0xD800 || u > 0xDFFF) {
        return u;
    }
    if (u <= 0xDBFF && pos < n && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        const std::uint32_t low = s[pos++];
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    return illFormed;
}

inline std::uint32_t decodeAt(const unsigned char* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf8At(s, n, pos);
}
inline std::uint32_t decodeAt(const char16_t* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf16At(s, n, pos);
}

// AsciiBits answers "does code unit c below 0x80 have the bit" from 128 bits in two words.
struct AsciiBits {
    std::uint64_t words[2] = {0, 0};

    bool has(unsigned c) const noexcept { return ((words[c >> 6] >> (c & 63u)) & 1u) != 0; }
};

// asciiRun returns how many units from s[pos] on are below 0x80 and have, when want is true, or
// lack, when it is false, the bit of `bits`: it stops at the first unit that is not ASCII or
// answers the other way. It looks at 16 (SSE2) or 8 units at a time.
template <typename Unit>
std::size_t asciiRun(const Unit* s, std::size_t n, std::size_t pos, const AsciiBits& bits,
                     bool want) noexcept {
    const std::size_t from = pos;
    constexpr std::size_t chunk = 16;
    while (n - pos >= chunk) {
        unsigned outside = 0; // bit i: unit i is not ASCII
#if defined(TAVO_TEXT_SSE2)
        if constexpr (sizeof(Unit) == 1) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
            outside = static_cast<unsigned>(_mm_movemask_epi8(v));
        } else {
            const __m128i hi = _mm_set1_epi16(static_cast<short>(0xFF80));
            const __m128i zero = _mm_setzero_si128();
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos + 8));
            // 0xFF in each byte of a unit below 0x80; packed to one byte per unit.
            const __m128i inside = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, hi), zero),
                                                   _mm_cmpeq_epi16(_mm_and_si128(b, hi), zero));
            outside = ~static_cast<unsigned>(_mm_movemask_epi8(inside)) & 0xFFFFu;
        }
#else
        for (std::size_t i = 0; i < chunk; ++i) {
            outside |= (s[pos + i] >= 0x80 ? 1u : 0u) << i;
        }
#endif
        unsigned other = 0; // bit i: unit i answers the other way
        for (std::size_t i = 0; i < chunk; ++i) {
            other |= (bits.has(static_cast<unsigned>(s[pos + i]) & 0x7Fu) != want ? 1u : 0u) << i;
        }
        const unsigned stop = outside | other;
        if (stop != 0) {
            unsigned first = 0;
            while (((stop >> first) & 1u) == 0) {
                ++first;
            }
            return pos + first - from;
        }
        pos += chunk;
    }
    while (pos < n && s[pos] < 0x80 && bits.has(static_cast<unsigned>(s[pos])) == want) {
        ++pos;
    }
    return pos - from;
}

// span returns the length of the longest start of s[0..n) whose code points have (want) or lack
// (!want) bit `bit`, stopping at an ill-formed sequence. ascii holds the bit for U+0000..U+007F
// when fast is true.
template <typename Unit>
std::size_t span(const PropTable& table, const Unit* s, std::size_t n, std::size_t pos,
                 unsigned bit, bool want, const AsciiBits& ascii, bool fast) noexcept {
    while (pos < n) {
        if (fast && s[pos] < 0x80) {
            pos += asciiRun(s, n, pos, ascii, want);
            if (pos == n || s[pos] < 0x80) {
                return pos; // an ASCII unit that answers the other way, or the end
            }
        }
        std::size_t next = pos;
        const std::uint32_t cp = decodeAt(s, n, next);
        if (cp == illFormed || table.hasProperty(cp, bit) != want) {
            return pos;
        }
        pos = next;
    }
    return pos;
}

const unsigned char* bytesOf(std::string_view text) noexcept {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

bool PropTable::asciiBits(unsigned bit, std::uint64_t (&words)[2]) const noexcept {
    if (blockLimit < 0x80 || bit >= blockPlanes) {
        return false;
    }
    std::uint64_t w[2] = {0, 0};
    for (std::uint32_t group = 0; group < 0x80 >> detail::blockGroupShift; ++group) {
        const std::uint32_t first = group << detail::blockGroupShift;
        w[group / 8] |= std::uint64_t{blockGroup(first)[bit]} << (8 * (group % 8));
    }
    words[0] = w[0];
    words[1] = w[1];
    return true;
}

std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos) noexcept {
    return pos < text.size() ? decodeUtf8At(bytesOf(text), text.size(), pos) : illFormed;
}

std::uint32_t decodeUtf16(std::u16string_view text, std::size_t& pos) noexcept {
    return pos < text.size() ? decodeUtf16At(text.data(), text.size(), pos) : illFormed;
}

std::size_t spanWith(const PropTable& table, std::string_view text, unsigned bit) noexcept {
    AsciiBits ascii;
    const bool fast = table.asciiBits(bit, ascii.words);
    return span(table, bytesOf(text), text.size(), 0, bit, true, ascii, fast);
}

std::size_t spanWith(const PropTable& table, std::u16string_view text, unsigned bit) noexcept {
    AsciiBits ascii;
    const bool fast = table.asciiBits(bit, ascii.words);
    return span(table, text.data(), text.size(), 0, bit, true, ascii, fast);
}

std::size_t spanWithout(const PropTable& table, std::string_view text, unsigned bit) noexcept {
    AsciiBits ascii;
    const bool fast = table.asciiBits(bit, ascii.words);
    return span(table, bytesOf(text), text.size(), 0, bit, false, ascii, fast);
}

std::size_t spanWithout(const PropTable& table, std::u16string_view text, unsigned bit) noexcept {
    AsciiBits ascii;
    const bool fast = table.asciiBits(bit, ascii.words);
    return span(table, text.data(), text.size(), 0, bit, false, ascii, fast);
}

namespace {

template <typename Unit>
std::size_t identifierOf(const PropTable& table, const Unit* s, std::size_t n, bool fast,
                         const AsciiBits& ascii) noexcept {
    std::size_t pos = 0;
    if (n == 0) {
        return 0;
    }
    const std::uint32_t first = decodeAt(s, n, pos);
    if (first == illFormed || (first != '_' && !table.hasProperty(first, xidStartBit))) {
        return 0;
    }
    return span(table, s, n, pos, xidContinueBit, true, ascii, fast);
}

} // namespace

std::size_t spanIdentifier(const PropTable& table, std::string_view text) noexcept {
    AsciiBits ascii;
    const bool fast = table.asciiBits(xidContinueBit, ascii.words);
    return identifierOf(table, bytesOf(text), text.size(), fast, ascii);
}

std::size_t spanIdentifier(const PropTable& table, std::u16string_view text) noexcept {
    AsciiBits ascii;
    const bool fast = table.asciiBits(xidContinueBit, ascii.words);
    return identifierOf(table, text.data(), text.size(), fast, ascii);
}

} // namespace tavo
