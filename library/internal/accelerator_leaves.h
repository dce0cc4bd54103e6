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

// windowMask returns the bits first..last (0 to 31) of a plane's word.
inline std::uint32_t windowMask(unsigned first, unsigned last) noexcept {
    return static_cast<std::uint32_t>((std::uint64_t{2} << last) - (std::uint64_t{1} << first));
}

// storeWord stores a plane's word as the block holds it, little-endian.
inline void storeWord(unsigned char* p, std::uint32_t word) noexcept {
    for (unsigned i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(word >> (8 * i));
    }
}

// uniformLeaf writes the leaf of `planes` words in which every code point has props.
inline void uniformLeaf(unsigned props, unsigned planes, unsigned char* out) noexcept {
    for (unsigned p = 0; p < planes; ++p) {
        storeWord(out + std::size_t{4} * p, ((props >> p) & 1u) != 0 ? 0xFFFFFFFFu : 0u);
    }
}

// RangeCursor answers questions about ranges, taken in ascending order from a source
// (bool next(Range&)), for windows of code points that ascend: each question's window begins at
// or after the one before it ends.
template <typename Source>
class RangeCursor {
public:
    explicit RangeCursor(Source source) noexcept : source_(source) { have_ = source_(range_); }

    // make writes the leaf of the 32 code points from first (a multiple of 32), as the block
    // stores them, to out: `planes` words of 4 bytes, bit k of word p being bit p of the property
    // byte of code point first + k. It returns false, with the code point in lost, when a range
    // there has a bit that no plane holds.
    bool make(std::uint32_t first, unsigned planes, unsigned char* out,
              std::uint32_t& lost) noexcept {
        std::uint32_t words[8] = {};
        dropBefore(first);
        const std::uint64_t end = std::uint64_t{first} + leafCodepoints;
        while (have_ && range_.start < end) {
            const unsigned props = range_.props;
            if ((props >> planes) != 0) {
                lost = std::max(range_.start, first);
                return false;
            }
            const std::uint64_t last = lastOf(range_);
            const auto a =
                static_cast<unsigned>(std::max<std::uint64_t>(range_.start, first) - first);
            const auto b = static_cast<unsigned>(std::min<std::uint64_t>(last, end - 1) - first);
            const std::uint32_t mask = windowMask(a, b);
            for (unsigned p = 0; p < planes; ++p) {
                words[p] |= ((props >> p) & 1u) != 0 ? mask : 0u;
            }
            if (last >= end) {
                break; // the range goes on into the next window
            }
            have_ = source_(range_);
        }
        for (unsigned p = 0; p < planes; ++p) {
            storeWord(out + std::size_t{4} * p, words[p]);
        }
        return true;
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
