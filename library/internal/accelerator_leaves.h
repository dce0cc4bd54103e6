// Leaves of the accelerator block made from ranges of code points: the one construction that the
// block's writer (tavo-table) and its check (PropTable's load) share, so that the check accepts
// exactly what the writer would write. Internal to the library.
#ifndef TAVO_ACCELERATOR_LEAVES_H
#define TAVO_ACCELERATOR_LEAVES_H

#include "accelerator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// Leaf is the bitmaps of one leaf (128 code points, or 16 for a small leaf), plane by plane, each
// as two 64-bit words: bit i of a word is the bit of code point (first + 64 * word + i), so that
// word w holds the plane's bytes 8w .. 8w + 7 read as a little-endian value.
struct Leaf {
    std::uint64_t planes[8][2];
};

// setBits sets the bits first..last (0 to 127) of a plane.
inline void setBits(std::uint64_t* plane, unsigned first, unsigned last) noexcept {
    for (unsigned w = first >> 6; w <= last >> 6; ++w) {
        const unsigned lo = w == first >> 6 ? first & 63 : 0;
        const unsigned hi = w == last >> 6 ? last & 63 : 63;
        plane[w] |= (~std::uint64_t{0} >> (63 - hi + lo)) << lo;
    }
}

// interleave writes the first `groups` groups of a leaf as the block stores them: `planes` bytes
// each, byte p of group j holding plane p's bits of code points 8j .. 8j+7.
inline void interleave(const Leaf& leaf, unsigned planes, std::size_t groups,
                       unsigned char* out) noexcept {
    for (std::size_t j = 0; j < groups; ++j) {
        for (unsigned p = 0; p < planes; ++p) {
            out[j * planes + p] =
                static_cast<unsigned char>(leaf.planes[p][j / 8] >> (8 * (j % 8)));
        }
    }
}

// uniformGroup returns the bytes of a group in which every code point has props, in its first
// `planes` bytes.
inline std::uint64_t uniformGroup(unsigned props, unsigned planes) noexcept {
    std::uint64_t g = 0;
    for (unsigned p = 0; p < planes; ++p) {
        if (((props >> p) & 1u) != 0) {
            g |= std::uint64_t{0xFF} << (8 * p);
        }
    }
    return g;
}

// RangeCursor answers questions about ranges, taken in ascending order from a source
// (bool next(Range&)), for windows of code points that ascend: each question's window begins at
// or after the one before it ends.
template <typename Source>
class RangeCursor {
public:
    explicit RangeCursor(Source source) noexcept : source_(source) { have_ = source_(range_); }

    // uniform reports whether the count code points from first share one property byte, as one
    // range or one gap between ranges (props 0) covers them all, and stores it in props.
    bool uniform(std::uint32_t first, std::uint32_t count, unsigned& props) noexcept {
        dropBefore(first);
        const std::uint64_t end = std::uint64_t{first} + count;
        if (!have_ || range_.start >= end) {
            props = 0;
            return true;
        }
        props = range_.props;
        return range_.start <= first && lastOf(range_) >= end - 1;
    }

    // make fills leaf with the bits of the count (16 or 128) code points from first in planes
    // planes; it returns false, with the code point in lost, when a range there has a bit that
    // no plane holds.
    bool make(std::uint32_t first, std::uint32_t count, unsigned planes, Leaf& leaf,
              std::uint32_t& lost) noexcept {
        for (unsigned p = 0; p < planes; ++p) {
            leaf.planes[p][0] = 0;
            leaf.planes[p][1] = 0;
        }
        dropBefore(first);
        const std::uint64_t end = std::uint64_t{first} + count;
        while (have_ && range_.start < end) {
            if ((unsigned{range_.props} >> planes) != 0) {
                lost = std::max(range_.start, first);
                return false;
            }
            const std::uint64_t last = lastOf(range_);
            const auto a = static_cast<unsigned>(std::max<std::uint64_t>(range_.start, first) - first);
            const auto b = static_cast<unsigned>(std::min<std::uint64_t>(last, end - 1) - first);
            for (unsigned p = 0; p < planes; ++p) {
                if (((unsigned{range_.props} >> p) & 1u) != 0) {
                    setBits(leaf.planes[p], a, b);
                }
            }
            if (last >= end) {
                break; // the range goes on into the next window
            }
            have_ = source_(range_);
        }
        return true;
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
