// Leaves of the accelerator block made from ranges of code points: the one construction that the
// block's writer (tavo-table) and its check (PropTable's load) share, so that the check accepts
// exactly what the writer would write. Internal to the library.
#ifndef TAVO_ACCELERATOR_LEAVES_H
#define TAVO_ACCELERATOR_LEAVES_H

#include "accelerator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavo {
namespace image {

// Range is a run of code points with one property byte: an entry of a table.
struct Range {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint8_t props = 0;
};

inline bool operator==(const Range& a, const Range& b) noexcept {
    return a.start == b.start && a.length == b.length && a.props == b.props;
}

// setBits sets the bits first..last (0 to 127) of a plane of two words.
inline void setBits(std::uint64_t* plane, unsigned first, unsigned last) noexcept {
    for (unsigned w = first >> 6; w <= last >> 6; ++w) {
        const unsigned lo = w == first >> 6 ? first & 63 : 0;
        const unsigned hi = w == last >> 6 ? last & 63 : 63;
        plane[w] |= (~std::uint64_t{0} >> (63 - hi + lo)) << lo;
    }
}

// uniformGroup returns the bytes of a group in which every code point has props, in its first
// `planes` bytes.
inline std::uint64_t uniformGroup(unsigned props, unsigned planes) noexcept {
    const unsigned v = props & ((1u << planes) - 1);
    // Bits 0 to 6 move to bit 0 of bytes 0 to 6 by one multiply; bit 7 on its own.
    const std::uint64_t spread =
        (((v & 0x7Fu) * std::uint64_t{0x0002040810204081}) & std::uint64_t{0x0101010101010101}) |
        std::uint64_t{(v >> 7) & 1u} << 56;
    return spread * 0xFF;
}

// interleavedWord returns 8 bytes of a leaf as the block stores them, the 8 / P groups from
// `group` on, from the bits of each plane of the leaf (bit i of word w for its code point
// 64w + i): the group bytes of plane p spread to every P-th byte from byte p.
template <unsigned P, std::size_t Words>
std::uint64_t interleavedWord(const std::uint64_t (&bits)[P][Words], std::size_t group) noexcept {
    constexpr unsigned groupsPerWord = 8 / P;
    std::uint64_t word = 0;
    for (unsigned p = 0; p < P; ++p) {
        std::uint64_t x = (bits[p][group / 8] >> (8 * (group % 8))) &
                          (~std::uint64_t{0} >> (64 - 8 * groupsPerWord));
        if constexpr (P == 2) {
            x = (x | x << 16) & 0x0000FFFF0000FFFFu;
            x = (x | x << 8) & 0x00FF00FF00FF00FFu;
        } else if constexpr (P == 4) {
            x = (x | x << 24) & 0x000000FF000000FFu;
        }
        word |= x << (8 * p);
    }
    return word;
}

// RangeCursor answers questions about ranges, taken in ascending order from a source
// (bool next(Range&)), for windows of code points that ascend: each question's window begins at
// or after the one before it ends.
template <typename Source>
class RangeCursor {
public:
    explicit RangeCursor(Source source) noexcept : source_(source) { have_ = source_(range_); }

    // make writes the groups of the count (16 or 128) code points from first, as the block
    // stores them, to out (count / 8 groups of `planes` bytes: bit k of byte p of group j is bit
    // p of the property byte of code point first + 8j + k); it returns false, with the code point
    // in lost, when a range there has a bit that no plane holds.
    bool make(std::uint32_t first, std::uint32_t count, unsigned planes, unsigned char* out,
              std::uint32_t& lost) noexcept {
        switch (planes) {
        case 2:
            return make<2>(first, count, out, lost);
        case 4:
            return make<4>(first, count, out, lost);
        default:
            return make<8>(first, count, out, lost);
        }
    }

    // run returns where the run of one property byte that holds first ends (one past its last
    // code point), and stores the byte in props: the range that covers first, or the gap (props
    // 0) before the next range.
    std::uint64_t run(std::uint32_t first, unsigned& props) noexcept {
        dropBefore(first);
        props = 0;
        if (!have_) {
            return std::uint64_t{1} << 32;
        }
        if (range_.start > first) {
            return range_.start;
        }
        props = range_.props;
        return lastOf(range_) + 1;
    }

    // dropBefore passes over the ranges that end before first; current then tells whether a
    // range is left, and which: the first that ends at first or later.
    void dropBefore(std::uint32_t first) noexcept {
        while (have_ && lastOf(range_) < first) {
            have_ = source_(range_);
        }
    }
    bool current(Range& r) const noexcept {
        r = range_;
        return have_;
    }

private:
    template <unsigned P>
    bool make(std::uint32_t first, std::uint32_t count, unsigned char* out,
              std::uint32_t& lost) noexcept {
        // The bits of each plane first, bit i of word w for code point first + 64w + i.
        std::uint64_t bits[P][2] = {};
        dropBefore(first);
        const std::uint64_t end = std::uint64_t{first} + count;
        while (have_ && range_.start < end) {
            const unsigned props = range_.props;
            if ((props >> P) != 0) {
                lost = std::max(range_.start, first);
                return false;
            }
            const std::uint64_t last = lastOf(range_);
            const auto a =
                static_cast<unsigned>(std::max<std::uint64_t>(range_.start, first) - first);
            const auto b = static_cast<unsigned>(std::min<std::uint64_t>(last, end - 1) - first);
            if (props != 0) {
                for (unsigned p = 0; p < P; ++p) {
                    if (((props >> p) & 1u) != 0) {
                        setBits(bits[p], a, b);
                    }
                }
            }
            if (last >= end) {
                break; // the range goes on into the next window
            }
            have_ = source_(range_);
        }
        // Then interleaved, 8 bytes at a time.
        const std::size_t bytes = std::size_t{count >> groupShift} * P;
        for (std::size_t at = 0; at < bytes; at += 8) {
            const std::uint64_t word = interleavedWord<P>(bits, at / P);
            if (bytes - at >= 8) {
                storeLE(out + at, word);
            } else {
                for (std::size_t i = 0; at + i < bytes; ++i) {
                    out[at + i] = static_cast<unsigned char>(word >> (8 * i));
                }
            }
        }
        return true;
    }

    static void storeLE(unsigned char* p, std::uint64_t v) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        v = __builtin_bswap64(v);
#endif
        std::memcpy(p, &v, sizeof v);
    }

    static std::uint64_t lastOf(const Range& r) noexcept {
        return std::uint64_t{r.start} + r.length - 1;
    }

    Source source_;
    Range range_;
    bool have_ = false;
};

template <typename Source>
RangeCursor<Source> cursorOver(Source source) noexcept {
    return RangeCursor<Source>(source);
}

} // namespace image
} // namespace tavo

#endif // TAVO_ACCELERATOR_LEAVES_H
