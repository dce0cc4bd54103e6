// ScriptResolver: the resolved script set of a text (UTS #39 section 5.1) from a loaded
// ScriptExtensions, inline in ScriptExtensions::resolved and in resolvedScripts. Internal to the
// library.
#ifndef TAVO_SCRIPT_RESOLVER_H
#define TAVO_SCRIPT_RESOLVER_H

#include "tavo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

// The resolver is inlined where it is called, so that a short identifier pays no call of its own.
#if defined(__GNUC__)
#define TAVO_RESOLVER_INLINE __attribute__((always_inline)) inline
#else
#define TAVO_RESOLVER_INLINE inline
#endif

namespace tavo {

namespace detail {

// ScriptResolver::resolve is ScriptExtensions::resolved over code units of one byte (UTF-8) or
// two (UTF-16), inline in resolved and in resolvedScripts.
struct ScriptResolver {
    template <typename Unit>
    static ScriptSet resolve(const ScriptExtensions& x, const Unit* text,
                             std::size_t size) noexcept;
};

// asciiLetter returns 1 when one of the 8 ASCII bytes of w is a letter: b | 0x20 in 'a'..'z'.
inline std::uint64_t asciiLetter(std::uint64_t w) noexcept {
    const std::uint64_t lower = w | 0x2020202020202020u;
    const std::uint64_t fromA = lower + 0x1F1F1F1F1F1F1F1Fu; // 0x80 set: at least 'a'
    const std::uint64_t pastZ = lower + 0x0505050505050505u; // 0x80 set: past 'z'
    return (fromA & ~pastZ & 0x8080808080808080u) != 0 ? 1u : 0u;
}

template <typename Unit>
TAVO_RESOLVER_INLINE ScriptSet ScriptResolver::resolve(const ScriptExtensions& x, const Unit* text,
                                                       std::size_t size) noexcept {
    if (!x.isLoaded()) {
        return ScriptSet{};
    }
    ScriptSet set = x.all_;
    std::uint64_t own = 0;           // 1 after an ASCII code point of asciiSet_
    const ScriptSet* last = nullptr; // the last set of the tables, met above the map
    std::size_t pos = 0;
    if constexpr (sizeof(Unit) == 1) {
        // A text of fewer than 8 bytes in two loads that may overlap, which tell as well as
        // one whether every byte is ASCII and whether one is a letter.
        if (x.asciiLetters_ && size != 0 && size < 8) {
            std::uint64_t w = static_cast<unsigned char>(text[0]);
            if (size >= 4) {
                std::uint32_t a = 0;
                std::uint32_t b = 0;
                std::memcpy(&a, text, 4);
                std::memcpy(&b, text + size - 4, 4);
                w = a | std::uint64_t{b} << 32;
            } else if (size >= 2) {
                std::uint16_t a = 0;
                std::uint16_t b = 0;
                std::memcpy(&a, text, 2);
                std::memcpy(&b, text + size - 2, 2);
                w = a | std::uint64_t{b} << 16;
            }
            if ((w & 0x8080808080808080u) == 0) {
                pos = size;
                own = asciiLetter(w);
            }
        }
    }
    while (pos < size) {
        if constexpr (sizeof(Unit) == 1) {
            // Eight ASCII bytes at a time, where the table's own ASCII code points are the
            // letters: a byte b is a letter when b | 0x20 is in 'a'..'z'.
            // The last bytes of a text of 8 or more: its last 8, less those before pos.
            if (x.asciiLetters_ && size >= 8) {
                const std::size_t left = size - pos;
                std::uint64_t w = 0;
                std::memcpy(&w, text + (left >= 8 ? pos : size - 8), 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                w = __builtin_bswap64(w);
#endif
                if (left < 8) {
                    w >>= 8 * (8 - left);
                }
                if ((w & 0x8080808080808080u) == 0) {
                    own |= asciiLetter(w);
                    pos += left >= 8 ? 8 : left;
                    continue;
                }
            }
        }
        const unsigned unit = static_cast<std::make_unsigned_t<Unit>>(text[pos]);
        if (unit < 0x80 && x.asciiSimple_) {
            own |= (x.asciiOwn_[unit >> 6] >> (unit & 63)) & 1;
            ++pos;
            continue;
        }
        std::uint32_t cp = 0;
        if constexpr (sizeof(Unit) == 1) {
            // A run of well-formed sequences of three bytes (most of the BMP) in a loop of its
            // own, the others as decodeUtf8 reads them.
            if ((unit & 0xF0) == 0xE0 && x.chunks_ != nullptr) {
                const std::size_t start = pos;
                while (size - pos >= 3) {
                    const unsigned b0 = static_cast<unsigned char>(text[pos]);
                    const unsigned b1 = static_cast<unsigned char>(text[pos + 1]);
                    const unsigned b2 = static_cast<unsigned char>(text[pos + 2]);
                    const std::uint32_t c = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
                    // The lead, the continuation bytes, then no overlong form and no surrogate.
                    if ((b0 & 0xF0) != 0xE0 || ((b1 & 0xC0) | (b2 & 0xC0) << 8) != 0x8080 ||
                        c < 0x800 || (c & 0xF800) == 0xD800) {
                        break;
                    }
                    // The intersection without a branch: a set met before leaves it as it is.
                    set &= x.augmentedMapSets_[x.mappedBmp(c)];
                    pos += 3;
                }
                if (pos != start) {
                    if (set.empty()) {
                        return set; // a text of two scripts ends here, at the end of a run
                    }
                    continue;
                }
            }
            cp = decodeUtf8(std::string_view(text, size), pos);
        } else {
            cp = decodeUtf16(std::u16string_view(text, size), pos);
        }
        if (cp == illFormed) {
            return ScriptSet{};
        }
        if (TAVO_MOSTLY(cp < ScriptExtensions::mapLimit && x.chunks_ != nullptr)) {
            set &= x.augmentedMapSets_[x.mapped(cp)];
            if (set.empty()) {
                return set;
            }
            continue;
        }
        // A run of code points of one set (of the tables) intersects it once.
        const ScriptSet* augmented = &x.ofTables(cp, true);
        if (augmented != last) {
            last = augmented;
            set &= *augmented;
            if (set.empty()) {
                return set;
            }
        }
    }
    if (own != 0) {
        set &= x.asciiSet_;
    }
    return set;
}

} // namespace detail

} // namespace tavo

#endif // TAVO_SCRIPT_RESOLVER_H
