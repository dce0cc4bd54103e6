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

// Leaf is the bitmaps of one 128-code-point block, plane by plane, each as two 64-bit words: bit
// i of a word is the bit of code point (block * 128 + 64 * word + i), so that word w holds the
// plane's bytes 8w .. 8w + 7 read as a little-endian value.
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

// sameBits reports whether two leaves have the same bits in their first `planes` planes.
inline bool sameBits(const Leaf& a, const Leaf& b, unsigned planes) noexcept {
    for (unsigned p = 0; p < planes; ++p) {
        if (a.planes[p][0] != b.planes[p][0] || a.planes[p][1] != b.planes[p][1]) {
            return false;
        }
    }
    return true;
}

// interleave writes a leaf as the block stores it: 16 groups of `planes` bytes, byte p of group j
// holding plane p's bits of code points 8j .. 8j+7.
inline void interleave(const Leaf& leaf, unsigned planes, unsigned char* out) noexcept {
    for (unsigned j = 0; j < groupsPerLeaf; ++j) {
        for (unsigned p = 0; p < planes; ++p) {
            out[j * planes + p] =
                static_cast<unsigned char>(leaf.planes[p][j / 8] >> (8 * (j % 8)));
        }
    }
}

// LeafMaker turns ranges, taken in ascending order from a source (bool next(Range&)), into the
// leaves of consecutive blocks, from block 0 on.
template <typename Source>
class LeafMaker {
public:
    explicit LeafMaker(Source source) noexcept : source_(source) { have_ = source_(range_); }

    // make fills leaf with the bits of block (code points block * 128 .. + 127) in planes
    // planes; it returns false, with the code point in lost, when a range there has a bit that
    // no plane holds.
    bool make(std::uint32_t block, unsigned planes, Leaf& leaf, std::uint32_t& lost) noexcept {
        for (unsigned p = 0; p < planes; ++p) {
            leaf.planes[p][0] = 0;
            leaf.planes[p][1] = 0;
        }
        const std::uint64_t first = std::uint64_t{block} << leafShift;
        const std::uint64_t end = first + leafCodepoints;
        while (have_ && range_.start < end) {
            const std::uint64_t last = std::uint64_t{range_.start} + range_.length - 1;
            if (last >= first) {
                if ((unsigned{range_.props} >> planes) != 0) {
                    lost = static_cast<std::uint32_t>(std::max<std::uint64_t>(range_.start, first));
                    return false;
                }
                const auto a =
                    static_cast<unsigned>(std::max<std::uint64_t>(range_.start, first) - first);
                const auto b =
                    static_cast<unsigned>(std::min<std::uint64_t>(last, end - 1) - first);
                for (unsigned p = 0; p < planes; ++p) {
                    if (((unsigned{range_.props} >> p) & 1u) != 0) {
                        setBits(leaf.planes[p], a, b);
                    }
                }
            }
            if (last >= end) {
                break; // the range goes on into the next block
            }
            have_ = source_(range_);
        }
        return true;
    }

private:
    Source source_;
    Range range_;
    bool have_ = false;
};

template <typename Source>
LeafMaker<Source> makeLeaves(Source source) noexcept {
    return LeafMaker<Source>(source);
}

} // namespace image
} // namespace tavo

#endif // TAVO_ACCELERATOR_LEAVES_H
