#include "accelerator.h"

#include "accelerator_leaves.h"

#include <algorithm>

namespace tavo {
namespace image {
namespace {

Accelerator blockFault(Accelerator a, AcceleratorFault fault, std::size_t offset) noexcept {
    a.fault = fault;
    a.offset = offset;
    return a;
}

bool validPlanes(unsigned planes) noexcept { return planes == 2 || planes == 4 || planes == 8; }

// frameOldBlock reads the header of a block of version 1 (16 bytes: signature, version, planes,
// leaf shift 7, 0, limit, leaves; then an index byte per 128 code points, the leaves and 8 bytes
// of 0) far enough to know where it ends.
Accelerator frameOldBlock(Accelerator a, const unsigned char* b, std::size_t left) noexcept {
    const std::size_t at = a.offset;
    constexpr std::size_t headerSize = 16;
    if (left < headerSize) {
        return blockFault(a, AcceleratorFault::truncated, at + left);
    }
    a.planes = b[5];
    if (!validPlanes(a.planes)) {
        return blockFault(a, AcceleratorFault::badPlanes, at + 5);
    }
    if (b[6] != leafShift || b[7] != 0) {
        return blockFault(a, AcceleratorFault::badWidth, at + 6);
    }
    const auto limit = loadLE<std::uint32_t>(b + 8);
    if (limit == 0 || limit % leafCodepoints != 0 || limit > 0x110000) {
        return blockFault(a, AcceleratorFault::badLimit, at + 8);
    }
    const auto leaves = loadLE<std::uint32_t>(b + 12);
    if (leaves == 0 || leaves > 256) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 12);
    }
    a.size = headerSize + (limit >> leafShift) + leaves * groupsPerLeaf * a.planes +
             acceleratorTailSize;
    if (a.size > left) {
        return blockFault(a, AcceleratorFault::truncated, at + left);
    }
    return blockFault(a, AcceleratorFault::oldVersion, at);
}

// entryAt reads index entry i of an index of width-byte entries.
std::size_t entryAt(const unsigned char* index, std::size_t i, unsigned width) noexcept {
    const unsigned char* p = index + i * width;
    return width == 1 ? p[0] : std::size_t{p[0]} | std::size_t{p[1]} << 8;
}

// LeafChecker holds each leaf of a block to the entries, window by window in ascending order.
template <typename Cursor>
class LeafChecker {
public:
    LeafChecker(Cursor& cursor, const unsigned char* data, unsigned planes, Accelerator& verdict)
        : cursor_(cursor), data_(data), planes_(planes), verdict_(verdict) {}

    // Memo is the leaf last found uniform, and its property byte: a window that names it again
    // with the same byte needs no second comparison.
    struct Memo {
        std::size_t leaf = ~std::size_t{0};
        unsigned props = 0x100;
    };

    // check compares the leaf numbered n at leaf, of count code points from first, with the
    // entries; on a difference it records the fault in the verdict and returns false.
    bool check(const unsigned char* leaf, std::size_t n, std::uint32_t first, std::uint32_t count,
               Memo& memo, std::size_t indexEntryOffset) noexcept {
        const std::size_t bytes = (count >> groupShift) * planes_;
        unsigned props = 0;
        if (cursor_.uniform(first, count, props)) {
            if ((props >> planes_) != 0) {
                return lost(first, indexEntryOffset);
            }
            if (memo.leaf == n && memo.props == props) {
                return true;
            }
            if (patternProps_ != props) {
                const std::uint64_t g = uniformGroup(props, planes_);
                for (std::size_t i = 0; i < sizeof pattern_; ++i) {
                    pattern_[i] = static_cast<unsigned char>(g >> (8 * (i % planes_)));
                }
                patternProps_ = props;
            }
            if (!same(leaf, pattern_, bytes, first)) {
                return false;
            }
            memo.leaf = n;
            memo.props = props;
            return true;
        }
        Leaf want; // NOLINT(cppcoreguidelines-pro-type-member-init): make fills the planes compared
        std::uint32_t lostAt = 0;
        if (!cursor_.make(first, count, planes_, want, lostAt)) {
            return lost(lostAt, indexEntryOffset);
        }
        unsigned char expected[groupsPerLeaf * 8];
        interleave(want, planes_, count >> groupShift, expected);
        return same(leaf, expected, bytes, first);
    }

private:
    bool lost(std::uint32_t codepoint, std::size_t offset) noexcept {
        verdict_.codepoint = codepoint;
        verdict_.fault = AcceleratorFault::lostBits;
        verdict_.offset = offset;
        return false;
    }

    // same compares a leaf's bytes with the expected ones and, on a difference, names the first
    // code point that differs and the byte that holds its bit.
    bool same(const unsigned char* leaf, const unsigned char* expected, std::size_t bytes,
              std::uint32_t first) noexcept {
        if (std::equal(leaf, leaf + bytes, expected)) {
            return true;
        }
        std::size_t i = 0;
        while (leaf[i] == expected[i]) {
            ++i;
        }
        const unsigned diff = static_cast<unsigned>(leaf[i] ^ expected[i]);
        unsigned bit = 0;
        while (((diff >> bit) & 1u) == 0) {
            ++bit;
        }
        verdict_.codepoint = static_cast<std::uint32_t>(first + (i / planes_) * 8 + bit);
        verdict_.fault = AcceleratorFault::mismatch;
        verdict_.offset = static_cast<std::size_t>(leaf - data_) + i;
        return false;
    }

    Cursor& cursor_;
    const unsigned char* data_;
    unsigned planes_;
    Accelerator& verdict_;
    unsigned patternProps_ = 0x100;
    unsigned char pattern_[groupsPerLeaf * 8] = {};
};

} // namespace

Accelerator checkAccelerator(const unsigned char* data, std::size_t size,
                             const TableShape& shape) noexcept {
    Accelerator a;
    const std::size_t at = shape.entriesEnd;
    a.offset = at;
    if (!shape.ok() || at >= size) {
        return blockFault(a, AcceleratorFault::absent, at);
    }
    const std::size_t left = size - at;
    const unsigned char* b = data + at;
    if (left < sizeof acceleratorSignature ||
        !std::equal(b, b + sizeof acceleratorSignature, acceleratorSignature)) {
        return blockFault(a, AcceleratorFault::notABlock, at);
    }
    if (left < 5) {
        return blockFault(a, AcceleratorFault::truncated, size);
    }
    a.version = b[4];
    if (a.version == oldAcceleratorVersion) {
        return frameOldBlock(a, b, left);
    }
    if (a.version != acceleratorVersion) {
        return blockFault(a, AcceleratorFault::badVersion, at + 4);
    }
    if (left < acceleratorHeaderSize) {
        return blockFault(a, AcceleratorFault::truncated, size);
    }
    a.planes = b[5];
    if (!validPlanes(a.planes)) {
        return blockFault(a, AcceleratorFault::badPlanes, at + 5);
    }
    a.width = b[6];
    if ((a.width != 1 && a.width != 2) || b[7] != 0) {
        return blockFault(a, AcceleratorFault::badWidth, at + 6);
    }
    a.limit = loadLE<std::uint32_t>(b + 8);
    if (a.limit < bmpEnd || a.limit % chunkCodepoints != 0 || a.limit > 0x110000) {
        return blockFault(a, AcceleratorFault::badLimit, at + 8);
    }
    a.bmpLeaves = loadLE<std::uint32_t>(b + 12);
    if (a.bmpLeaves == 0 || a.bmpLeaves > maxBmpLeaves) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 12);
    }
    const bool above = a.limit > bmpEnd;
    a.middles = loadLE<std::uint32_t>(b + 16);
    if ((a.middles != 0) != above || a.middles > maxMiddles) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 16);
    }
    a.smallLeaves = loadLE<std::uint32_t>(b + 20);
    if ((a.smallLeaves != 0) != above || a.smallLeaves > maxSmallLeaves) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 20);
    }
    const std::size_t w = a.width;
    const std::size_t chunks = (a.limit - bmpEnd) >> chunkShift;
    const std::size_t leafBytes = groupsPerLeaf * a.planes;
    const std::size_t smallLeafBytes = groupsPerSmallLeaf * a.planes;
    a.indexOffset = at + acceleratorHeaderSize;
    a.chunkIndexOffset = a.indexOffset + bmpBlocks * w;
    a.middlesOffset = a.chunkIndexOffset + chunks * w;
    a.leavesOffset = a.middlesOffset + a.middles * leavesPerChunk * w;
    a.smallLeavesOffset = a.leavesOffset + a.bmpLeaves * leafBytes;
    const std::size_t tailOffset = a.smallLeavesOffset + a.smallLeaves * smallLeafBytes;
    a.size = tailOffset + acceleratorTailSize - at;
    if (a.size > left) {
        return blockFault(a, AcceleratorFault::truncated, size);
    }
    for (std::size_t i = 0; i < acceleratorTailSize; ++i) {
        if (data[tailOffset + i] != 0) {
            return blockFault(a, AcceleratorFault::badTail, tailOffset + i);
        }
    }
    const unsigned char* middles = data + a.middlesOffset;
    for (std::size_t i = 0; i < a.middles * leavesPerChunk; ++i) {
        if (entryAt(middles, i, a.width) >= a.smallLeaves) {
            return blockFault(a, AcceleratorFault::badIndex, a.middlesOffset + i * w);
        }
    }

    EntryReader reader(data, shape);
    std::size_t read = 0;
    std::size_t lastOffset = shape.entriesEnd;
    auto cursor = cursorOver([&reader, &read, &lastOffset](Range& r) noexcept {
        Entry e;
        if (!reader.next(e)) {
            return false;
        }
        ++read;
        lastOffset = e.offset;
        r = Range{e.start, e.length, e.props};
        return true;
    });
    LeafChecker<decltype(cursor)> checker(cursor, data, a.planes, a);
    using Memo = typename LeafChecker<decltype(cursor)>::Memo;

    const unsigned char* index = data + a.indexOffset;
    Memo leafMemo;
    for (std::size_t block = 0; block < bmpBlocks; ++block) {
        const std::size_t n = entryAt(index, block, a.width);
        if (n >= a.bmpLeaves) {
            return blockFault(a, AcceleratorFault::badIndex, a.indexOffset + block * w);
        }
        if (!checker.check(data + a.leavesOffset + n * leafBytes, n,
                           static_cast<std::uint32_t>(block << leafShift), leafCodepoints,
                           leafMemo, a.indexOffset + block * w)) {
            return a;
        }
    }
    // Above the BMP a chunk wholly inside one entry or gap that names the middle checked last
    // for the same byte (planes 4 to 13 and most of 15 and 16, in Unicode) is passed over whole.
    const unsigned char* chunkIndex = data + a.chunkIndexOffset;
    Memo smallMemo;
    Memo middleMemo;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t m = entryAt(chunkIndex, c, a.width);
        if (m >= a.middles) {
            return blockFault(a, AcceleratorFault::badIndex, a.chunkIndexOffset + c * w);
        }
        const auto first = static_cast<std::uint32_t>(bmpEnd + (c << chunkShift));
        unsigned props = 0;
        const bool uniform = cursor.uniform(first, chunkCodepoints, props);
        if (uniform && middleMemo.leaf == m && middleMemo.props == props) {
            continue;
        }
        for (std::size_t j = 0; j < leavesPerChunk; ++j) {
            const std::size_t s = entryAt(middles, m * leavesPerChunk + j, a.width);
            if (!checker.check(data + a.smallLeavesOffset + s * smallLeafBytes, s,
                               first + static_cast<std::uint32_t>(j << smallLeafShift),
                               smallLeafCodepoints, smallMemo, a.chunkIndexOffset + c * w)) {
                return a;
            }
        }
        if (uniform) {
            middleMemo.leaf = m;
            middleMemo.props = props;
        }
    }
    // The entries from the first that reaches the limit answer the rest.
    cursor.dropBefore(a.limit);
    Range r;
    if (cursor.current(r)) {
        a.tailOffset = lastOffset;
        a.tailCount = shape.count - (read - 1);
    } else {
        a.tailOffset = shape.entriesEnd;
        a.tailCount = 0;
    }
    a.fault = AcceleratorFault::none;
    a.offset = at;
    return a;
}

} // namespace image
} // namespace tavo
