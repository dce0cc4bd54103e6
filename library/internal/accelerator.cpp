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
    if (left < acceleratorHeaderSize) {
        return blockFault(a, AcceleratorFault::truncated, size);
    }
    if (b[4] != acceleratorVersion) {
        return blockFault(a, AcceleratorFault::badVersion, at + 4);
    }
    a.planes = b[5];
    if (a.planes != 2 && a.planes != 4 && a.planes != 8) {
        return blockFault(a, AcceleratorFault::badPlanes, at + 5);
    }
    if (b[6] != leafShift || b[7] != 0) {
        return blockFault(a, AcceleratorFault::badShift, at + 6);
    }
    a.limit = loadLE<std::uint32_t>(b + 8);
    if (a.limit == 0 || a.limit % leafCodepoints != 0 || a.limit > 0x110000) {
        return blockFault(a, AcceleratorFault::badLimit, at + 8);
    }
    a.leaves = loadLE<std::uint32_t>(b + 12);
    if (a.leaves == 0 || a.leaves > maxLeaves) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 12);
    }
    const std::size_t blocks = a.limit >> leafShift;
    a.indexOffset = at + acceleratorHeaderSize;
    a.leavesOffset = a.indexOffset + blocks;
    const std::size_t leafBytes = groupsPerLeaf * a.planes;
    a.size = acceleratorHeaderSize + blocks + a.leaves * leafBytes + acceleratorTailSize;
    if (a.size > left) {
        return blockFault(a, AcceleratorFault::truncated, size);
    }
    const unsigned char* index = data + a.indexOffset;
    const unsigned char* leaves = data + a.leavesOffset;
    EntryReader reader(data, shape);
    auto maker = makeLeaves([&reader](Range& r) noexcept {
        Entry e;
        if (!reader.next(e)) {
            return false;
        }
        r = Range{e.start, e.length, e.props};
        return true;
    });
    // Runs of blocks alike (unassigned areas, CJK) name one leaf: a block with the leaf and the
    // bits of the block before it needs no second comparison.
    Leaf previous{};
    std::size_t previousLeaf = maxLeaves;
    for (std::size_t block = 0; block < blocks; ++block) {
        if (index[block] >= a.leaves) {
            return blockFault(a, AcceleratorFault::badIndex, a.indexOffset + block);
        }
        Leaf want; // NOLINT(cppcoreguidelines-pro-type-member-init): make fills the planes compared
        std::uint32_t lost = 0;
        if (!maker.make(static_cast<std::uint32_t>(block), a.planes, want, lost)) {
            a.codepoint = lost;
            return blockFault(a, AcceleratorFault::lostBits, a.indexOffset + block);
        }
        if (index[block] == previousLeaf && sameBits(want, previous, a.planes)) {
            continue;
        }
        previous = want;
        previousLeaf = index[block];
        const unsigned char* leaf = leaves + std::size_t{index[block]} * leafBytes;
        unsigned char expected[groupsPerLeaf * 8];
        interleave(want, a.planes, expected);
        if (!std::equal(leaf, leaf + leafBytes, expected)) {
            // Name the first code point that differs, and the byte that holds its bit.
            std::size_t i = 0;
            while (leaf[i] == expected[i]) {
                ++i;
            }
            const unsigned diff = static_cast<unsigned>(leaf[i] ^ expected[i]);
            unsigned bit = 0;
            while (((diff >> bit) & 1u) == 0) {
                ++bit;
            }
            a.codepoint =
                static_cast<std::uint32_t>((block << leafShift) + (i / a.planes) * 8 + bit);
            return blockFault(a, AcceleratorFault::mismatch,
                              static_cast<std::size_t>(leaf - data) + i);
        }
    }
    const unsigned char* tail = data + a.leavesOffset + a.leaves * leafBytes;
    for (std::size_t i = 0; i < acceleratorTailSize; ++i) {
        if (tail[i] != 0) {
            return blockFault(a, AcceleratorFault::badTail,
                              static_cast<std::size_t>(tail - data) + i);
        }
    }
    a.fault = AcceleratorFault::none;
    a.offset = at;
    return a;
}

} // namespace image
} // namespace tavo
