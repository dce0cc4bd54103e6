#include "accelerator.h"

#include "accelerator_leaves.h"

#include <algorithm>
#include <cstring>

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
    a.size =
        headerSize + (limit >> leafShift) + leaves * groupsPerLeaf * a.planes + acceleratorTailSize;
    if (a.size > left) {
        return blockFault(a, AcceleratorFault::truncated, at + left);
    }
    return blockFault(a, AcceleratorFault::oldVersion, at);
}

// entryAt reads entry i of an index whose high bytes, if it has them, lie high past its low ones.
std::size_t entryAt(const unsigned char* index, std::size_t high, std::size_t i) noexcept {
    return high == 0 ? index[i] : std::size_t{index[i]} | std::size_t{index[i + high]} << 8;
}

// KnownUniform remembers, for leaves (or middles) numbered below N, the property byte that each
// was found to give all its code points, so that a leaf is compared once per byte however many
// windows name it. Numbers from N on are compared every time.
template <std::size_t N>
class KnownUniform {
public:
    bool known(std::size_t n, unsigned props) const noexcept {
        return n < N && props_[n] == props + 1;
    }
    void learn(std::size_t n, unsigned props) noexcept {
        if (n < N) {
            props_[n] = static_cast<std::uint16_t>(props + 1);
        }
    }

private:
    std::uint16_t props_[N] = {};
};

// LeafChecker compares leaves of a block with what the entries give, and records the first
// difference in the verdict.
class LeafChecker {
public:
    LeafChecker(const unsigned char* data, unsigned planes, Accelerator& verdict) noexcept
        : data_(data), planes_(planes), verdict_(verdict) {}

    // uniform compares a leaf of bytes bytes, whose window starts at first, with groups in which
    // every code point has props, 8 bytes at a time (4 for a small leaf of 2 planes).
    bool uniform(const unsigned char* leaf, std::size_t bytes, unsigned props,
                 std::uint32_t first) noexcept {
        const std::uint64_t repeat = planes_ == 2   ? 0x0001000100010001u
                                     : planes_ == 4 ? 0x0000000100000001u
                                                    : 1u;
        const std::uint64_t word = uniformGroup(props, planes_) * repeat;
        bool equal = true;
        if (bytes < 8) {
            equal = loadLE<std::uint32_t>(leaf) == static_cast<std::uint32_t>(word);
        } else {
            for (std::size_t i = 0; i < bytes && equal; i += 8) {
                equal = loadLE<std::uint64_t>(leaf + i) == word;
            }
        }
        if (equal) {
            return true;
        }
        unsigned char expected[groupsPerLeaf * 8] = {};
        for (std::size_t i = 0; i < bytes; ++i) {
            expected[i] = static_cast<unsigned char>(word >> (8 * (i % 8)));
        }
        return same(leaf, expected, bytes, first);
    }

    // same compares a leaf's bytes with the expected ones and, on a difference, names the first
    // code point that differs and the byte that holds its bit.
    bool same(const unsigned char* leaf, const unsigned char* expected, std::size_t bytes,
              std::uint32_t first) noexcept {
        if (std::memcmp(leaf, expected, bytes) == 0) {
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
        return fail(AcceleratorFault::mismatch, static_cast<std::size_t>(leaf - data_) + i);
    }

    bool fail(AcceleratorFault fault, std::size_t offset) noexcept {
        verdict_.fault = fault;
        verdict_.offset = offset;
        return false;
    }
    bool lost(std::uint32_t codepoint, std::size_t offset) noexcept {
        verdict_.codepoint = codepoint;
        return fail(AcceleratorFault::lostBits, offset);
    }

private:
    const unsigned char* data_;
    unsigned planes_;
    Accelerator& verdict_;
};

// Windows is one level of the block: windows of `count` code points from `first`, the leaf of
// window i named by entry i of `index` among `leaves` leaves of `bytes` bytes each at `leafData`.
struct Windows {
    const unsigned char* index;
    std::size_t indexOffset;
    std::size_t high; // how far past an entry's low byte its high byte lies, 0 for one-byte entries
    std::size_t leaves;
    const unsigned char* leafData;
    std::size_t bytes;
    std::uint32_t first;
    std::uint32_t count;
    unsigned shift; // log2 count
};

// checkWindows checks windows [from, to) of a level against the ranges of cursor: a run of one
// property byte that covers whole windows is checked a window at a time with one comparison
// each, and a leaf already known to give that byte throughout needs none.
template <typename Cursor, typename Known>
bool checkWindows(Cursor& cursor, LeafChecker& checker, const Windows& w, std::size_t from,
                  std::size_t to, unsigned planes, Known& known) noexcept {
    std::size_t i = from;
    while (i < to) {
        const auto first = static_cast<std::uint32_t>(w.first + i * w.count);
        unsigned props = 0;
        const std::uint64_t end = cursor.run(first, props);
        const std::uint64_t whole = (end - w.first) >> w.shift; // windows that end inside the run
        const std::size_t runTo =
            whole > i ? static_cast<std::size_t>(std::min<std::uint64_t>(whole, to)) : i;
        if (runTo > i) {
            if ((props >> planes) != 0) {
                return checker.lost(first, w.indexOffset + i);
            }
            for (; i < runTo; ++i) {
                const std::size_t n = entryAt(w.index, w.high, i);
                if (n >= w.leaves) {
                    return checker.fail(AcceleratorFault::badIndex, w.indexOffset + i);
                }
                if (known.known(n, props)) {
                    continue;
                }
                if (!checker.uniform(w.leafData + n * w.bytes, w.bytes, props,
                                     static_cast<std::uint32_t>(w.first + i * w.count))) {
                    return false;
                }
                known.learn(n, props);
            }
            continue;
        }
        // A window with more than one run: its groups as the entries give them.
        const std::size_t n = entryAt(w.index, w.high, i);
        if (n >= w.leaves) {
            return checker.fail(AcceleratorFault::badIndex, w.indexOffset + i);
        }
        unsigned char expected[groupsPerLeaf * 8] = {};
        std::uint32_t lostAt = 0;
        if (!cursor.make(first, w.count, planes, expected, lostAt)) {
            return checker.lost(lostAt, w.indexOffset + i);
        }
        if (!checker.same(w.leafData + n * w.bytes, expected, w.bytes, first)) {
            return false;
        }
        ++i;
    }
    return true;
}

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
    // A middle's entries are checked where a chunk names it (a lookup reaches no other).
    const unsigned char* middles = data + a.middlesOffset;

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
    LeafChecker checker(data, a.planes, a);
    KnownUniform<maxBmpLeaves> knownLeaves;
    // With two-byte entries each index's high bytes follow its low ones.
    const std::size_t bmpHigh = w == 2 ? bmpBlocks : 0;
    const std::size_t chunkHigh = w == 2 ? chunks : 0;
    const std::size_t middleHigh = w == 2 ? a.middles * leavesPerChunk : 0;
    const Windows bmp{data + a.indexOffset,
                      a.indexOffset,
                      bmpHigh,
                      a.bmpLeaves,
                      data + a.leavesOffset,
                      leafBytes,
                      0,
                      leafCodepoints,
                      leafShift};
    if (!checkWindows(cursor, checker, bmp, 0, bmpBlocks, a.planes, knownLeaves)) {
        return a;
    }
    // Above the BMP a chunk inside one run whose middle is known to give that run's byte
    // throughout (planes 2 and 3 hold long runs of CJK ideographs and of unassigned code points)
    // needs no comparison; the others are checked window by window.
    const unsigned char* chunkIndex = data + a.chunkIndexOffset;
    KnownUniform<512> knownMiddles;
    KnownUniform<1024> knownSmall;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t m = entryAt(chunkIndex, chunkHigh, c);
        if (m >= a.middles) {
            return blockFault(a, AcceleratorFault::badIndex, a.chunkIndexOffset + c);
        }
        const auto first = static_cast<std::uint32_t>(bmpEnd + (c << chunkShift));
        unsigned props = 0;
        const bool uniform = cursor.run(first, props) >= std::uint64_t{first} + chunkCodepoints;
        if (uniform && knownMiddles.known(m, props)) {
            continue;
        }
        const Windows small{middles + m * leavesPerChunk,
                            a.middlesOffset + m * leavesPerChunk,
                            middleHigh,
                            a.smallLeaves,
                            data + a.smallLeavesOffset,
                            smallLeafBytes,
                            first,
                            smallLeafCodepoints,
                            smallLeafShift};
        if (!checkWindows(cursor, checker, small, 0, leavesPerChunk, a.planes, knownSmall)) {
            return a;
        }
        if (uniform) {
            knownMiddles.learn(m, props);
        }
    }
    // The entries from the first that reaches the limit answer the rest.
    cursor.dropBefore(a.limit);
    Range r;
    if (cursor.current(r)) {
        a.tailOffset = lastOffset;
        a.tailCount = shape.count - (read - 1);
        a.tailStart = r.start;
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
