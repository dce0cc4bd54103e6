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

// Leaves is one pool of leaves: where plane 0's word of its leaf 0 lies, how many it holds and
// what is known of them.
template <std::size_t N>
struct Leaves {
    std::size_t offset;
    std::size_t count;
    KnownUniform<N> uniform;
};

// WindowCheck compares the windows of 32 code points of a block with what the entries give, in
// ascending order, and records the first difference in the verdict.
template <typename Cursor>
class WindowCheck {
public:
    WindowCheck(const unsigned char* data, Cursor& cursor, Accelerator& verdict) noexcept
        : data_(data), cursor_(cursor), verdict_(verdict), planes_(verdict.planes),
          planeBytes_(verdict.planeBytes) {}

    // window checks the leaf n of pool, named at byte `at` of an index, for the code points from
    // first.
    template <std::size_t N>
    bool window(std::uint32_t first, std::size_t n, Leaves<N>& pool, std::size_t at) noexcept {
        if (n >= pool.count) {
            return fail(AcceleratorFault::badIndex, at);
        }
        const std::size_t leaf = pool.offset + 4 * n;
        unsigned char expected[32];
        unsigned props = 0;
        if (cursor_.run(first, props) >= std::uint64_t{first} + leafCodepoints) {
            if ((props >> planes_) != 0) {
                return lost(first, at);
            }
            if (pool.uniform.known(n, props)) {
                return true;
            }
            uniformLeaf(props, planes_, expected);
            if (!same(leaf, expected, first)) {
                return false;
            }
            pool.uniform.learn(n, props);
            return true;
        }
        std::uint32_t lostAt = 0;
        if (!cursor_.make(first, planes_, expected, lostAt)) {
            return lost(lostAt, at);
        }
        return same(leaf, expected, first);
    }

    // none checks that leaf n of pool, named at byte `at` of an index, has no bits.
    template <std::size_t N>
    bool none(std::size_t n, Leaves<N>& pool, std::size_t at) noexcept {
        if (n >= pool.count) {
            return fail(AcceleratorFault::badIndex, at);
        }
        for (unsigned p = 0; p < planes_; ++p) {
            const std::size_t word = pool.offset + 4 * n + p * planeBytes_;
            for (std::size_t i = 0; i < 4; ++i) {
                if (data_[word + i] != 0) {
                    return fail(AcceleratorFault::mismatch, word + i);
                }
            }
        }
        return true;
    }

    bool fail(AcceleratorFault fault, std::size_t offset) noexcept {
        verdict_.fault = fault;
        verdict_.offset = offset;
        return false;
    }

private:
    // same compares the leaf whose plane-0 word lies at `leaf` with the expected words and, on a
    // difference, names the first code point that differs and the byte that holds its bit in the
    // first plane that differs there.
    bool same(std::size_t leaf, const unsigned char* expected, std::uint32_t first) noexcept {
        std::uint32_t diff = 0;
        std::uint32_t diffs[8] = {};
        for (unsigned p = 0; p < planes_; ++p) {
            diffs[p] = loadLE<std::uint32_t>(data_ + leaf + p * planeBytes_) ^
                       loadLE<std::uint32_t>(expected + std::size_t{4} * p);
            diff |= diffs[p];
        }
        if (diff == 0) {
            return true;
        }
        unsigned k = 0;
        while (((diff >> k) & 1u) == 0) {
            ++k;
        }
        unsigned p = 0;
        while (((diffs[p] >> k) & 1u) == 0) {
            ++p;
        }
        verdict_.codepoint = first + k;
        return fail(AcceleratorFault::mismatch, leaf + p * planeBytes_ + k / 8);
    }

    bool lost(std::uint32_t codepoint, std::size_t offset) noexcept {
        verdict_.codepoint = codepoint;
        return fail(AcceleratorFault::lostBits, offset);
    }

    const unsigned char* data_;
    Cursor& cursor_;
    Accelerator& verdict_;
    unsigned planes_;
    std::size_t planeBytes_;
};

// checkAsciiBytes checks the block's property bytes of U+0000..U+007F against the entries.
bool checkAsciiBytes(const unsigned char* data, const TableShape& shape, Accelerator& a) noexcept {
    EntryReader ascii(data, shape);
    unsigned char expected[asciiBytes] = {};
    Entry e;
    while (ascii.next(e) && e.start < asciiBytes) {
        const std::uint64_t end =
            std::min<std::uint64_t>(std::uint64_t{e.start} + e.length, asciiBytes);
        for (std::uint64_t c = e.start; c < end; ++c) {
            expected[c] = e.props;
        }
    }
    for (std::size_t c = 0; c < asciiBytes; ++c) {
        if (data[a.asciiOffset + c] != expected[c]) {
            a.codepoint = static_cast<std::uint32_t>(c);
            a.fault = AcceleratorFault::mismatch;
            a.offset = a.asciiOffset + c;
            return false;
        }
    }
    return true;
}

// Index is where a block's three indexes lie and, for two-byte entries, how far their high bytes
// lie past their low ones (0 for one-byte entries).
struct Index {
    const unsigned char* bmp;
    const unsigned char* chunks;
    const unsigned char* middles;
    std::size_t bmpHigh;
    std::size_t chunkHigh;
    std::size_t middleHigh;

    Index(const unsigned char* data, const Accelerator& a, std::size_t chunkCount) noexcept
        : bmp(data + a.indexOffset), chunks(data + a.chunkIndexOffset),
          middles(data + a.middlesOffset), bmpHigh(a.width == 2 ? bmpBlocks : 0),
          chunkHigh(a.width == 2 ? chunkCount + 1 : 0),
          middleHigh(a.width == 2 ? a.middles * leavesPerChunk : 0) {}
};

// checkBmpLeaves checks the leaf that the BMP index names for each 32 code points of the BMP.
template <typename Check>
bool checkBmpLeaves(const Accelerator& a, const Index& index, Check& check) noexcept {
    Leaves<maxBmpLeaves> bmp{a.leavesOffset, a.bmpLeaves, {}};
    for (std::size_t i = 0; i < bmpBlocks; ++i) {
        if (!check.window(static_cast<std::uint32_t>(i << leafShift),
                          entryAt(index.bmp, index.bmpHigh, i), bmp, a.indexOffset + i)) {
            return false;
        }
    }
    return true;
}

// checkUpperChunks checks the chunks above the BMP up to the limit. A chunk inside one run whose
// middle is known to give that run's byte throughout (planes 2 and 3 hold long runs of CJK
// ideographs and of unassigned code points) needs no comparison; a middle's entries are checked
// where a chunk names it (a lookup reaches no other).
template <typename Check, typename Cursor>
bool checkUpperChunks(const Accelerator& a, const Index& index, std::size_t chunks, Check& check,
                      Cursor& cursor, Leaves<1024>& upper) noexcept {
    KnownUniform<512> knownMiddles;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t m = entryAt(index.chunks, index.chunkHigh, c);
        if (m >= a.middles) {
            return check.fail(AcceleratorFault::badIndex, a.chunkIndexOffset + c);
        }
        const auto first = static_cast<std::uint32_t>(bmpEnd + (c << chunkShift));
        unsigned props = 0;
        const bool uniform = cursor.run(first, props) >= std::uint64_t{first} + chunkCodepoints;
        if (uniform && knownMiddles.known(m, props)) {
            continue;
        }
        for (std::size_t j = 0; j < leavesPerChunk; ++j) {
            const std::size_t e = m * leavesPerChunk + j;
            if (!check.window(first + static_cast<std::uint32_t>(j << leafShift),
                              entryAt(index.middles, index.middleHigh, e), upper,
                              a.middlesOffset + e)) {
                return false;
            }
        }
        if (uniform) {
            knownMiddles.learn(m, props);
        }
    }
    return true;
}

// checkPastLimit checks that the chunk past the last names a middle of leaves without bits, which
// answers from the limit on where no entry does.
template <typename Check>
bool checkPastLimit(const Accelerator& a, const Index& index, std::size_t chunks, Check& check,
                    Leaves<1024>& upper) noexcept {
    const std::size_t m = entryAt(index.chunks, index.chunkHigh, chunks);
    if (m >= a.middles) {
        return check.fail(AcceleratorFault::badIndex, a.chunkIndexOffset + chunks);
    }
    for (std::size_t j = 0; j < leavesPerChunk; ++j) {
        const std::size_t e = m * leavesPerChunk + j;
        if (!check.none(entryAt(index.middles, index.middleHigh, e), upper, a.middlesOffset + e)) {
            return false;
        }
    }
    return true;
}

// checkBits judges every window of a framed block against the entries and records where the
// entries from the limit on begin.
bool checkBits(const unsigned char* data, const TableShape& shape, Accelerator& a) noexcept {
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
    WindowCheck<decltype(cursor)> check(data, cursor, a);
    const std::size_t chunks = (a.limit - bmpEnd) >> chunkShift;
    const Index index(data, a, chunks);
    Leaves<1024> upper{a.upperLeavesOffset, a.upperLeaves, {}};
    if (!checkBmpLeaves(a, index, check) || !checkAsciiBytes(data, shape, a) ||
        !checkUpperChunks(a, index, chunks, check, cursor, upper) ||
        !checkPastLimit(a, index, chunks, check, upper)) {
        return false;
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
    return true;
}

// place records where the parts of the block at a.offset lie, as its layout gives them.
void place(Accelerator& a, const BlockLayout& l) noexcept {
    const std::size_t at = a.offset;
    a.asciiOffset = at + l.ascii;
    a.indexOffset = at + l.index;
    a.chunkIndexOffset = at + l.chunkIndex;
    a.middlesOffset = at + l.middles;
    a.leavesOffset = at + l.leaves;
    a.upperLeavesOffset = at + l.upperLeaves;
    a.planeBytes = l.planeBytes;
    a.size = l.size;
}

// ByteCheck judges a framed block of bytes against the entries, code point by code point in
// ascending order, and records the first difference in the verdict.
class ByteCheck {
public:
    ByteCheck(const unsigned char* data, const TableShape& shape, Accelerator& a) noexcept
        : data_(data), a_(a), reader_(data, shape) {
        have_ = reader_.next(e_);
    }

    // bmp checks the leaf that the BMP index names for each 16 code points of the BMP.
    bool bmp() noexcept {
        for (std::size_t i = 0; i < byteIndexEntries; ++i) {
            if (!leaf(a_.indexOffset, i, static_cast<std::uint32_t>(i << byteLeafShift), false)) {
                return false;
            }
        }
        return true;
    }

    // planes checks the page that the plane index names for each plane, from plane 0 where the
    // BMP is paged (else from plane 1), and the page of the values past U+10FFFF, whose leaves
    // are 0.
    bool planes() noexcept {
        const std::size_t firstPlane = a_.paged ? 0 : 1;
        for (std::size_t plane = firstPlane; plane <= 17; ++plane) {
            const std::size_t entry = a_.chunkIndexOffset + plane - firstPlane;
            const std::size_t page = data_[entry];
            if (page >= a_.upperLeaves) {
                return fail(AcceleratorFault::badIndex, entry);
            }
            if (!pageOf(plane, page)) {
                return false;
            }
        }
        return true;
    }

    // rest checks that no entry reaches past U+10FFFF: the block answers every value.
    bool rest() noexcept {
        valueAt(a_.limit);
        if (have_) {
            return fail(AcceleratorFault::lostBits, e_.offset,
                        std::max<std::uint32_t>(e_.start, a_.limit));
        }
        return true;
    }

private:
    // pageOf checks page number `page`, named for plane.
    bool pageOf(std::size_t plane, std::size_t page) noexcept {
        for (std::size_t c = 0; c < pageEntries; ++c) {
            const std::size_t at = a_.upperLeavesOffset + page * pageEntries + c;
            const std::size_t m = data_[at];
            if (m >= a_.middles) {
                return fail(AcceleratorFault::badIndex, at);
            }
            const auto first = static_cast<std::uint32_t>((plane << 16) + (c << chunkShift));
            for (std::size_t j = 0; j < byteLeavesPerChunk; ++j) {
                if (!leaf(a_.middlesOffset, m * byteLeavesPerChunk + j,
                          first + static_cast<std::uint32_t>(j << byteLeafShift), plane == 17)) {
                    return false;
                }
            }
        }
        return true;
    }

    // leaf checks the leaf that entry i of the 16-bit index at `index` names, for the 16 code
    // points from first (or, with none, for no code point: a leaf of 0s).
    bool leaf(std::size_t index, std::size_t i, std::uint32_t first, bool none) noexcept {
        const std::size_t n = loadLE<std::uint16_t>(data_ + index + 2 * i);
        // A leaf number counts 4 bytes of the pool.
        if (4 * n + byteLeafCodepoints > 4 * std::size_t{a_.bmpLeaves}) {
            return fail(AcceleratorFault::badIndex, index + 2 * i);
        }
        const unsigned char* leaves = data_ + a_.leavesOffset;
        for (std::uint32_t k = 0; k < byteLeafCodepoints; ++k) {
            const unsigned char want = none ? 0 : valueAt(first + k);
            if (leaves[4 * n + k] != want) {
                return fail(AcceleratorFault::mismatch, a_.leavesOffset + 4 * n + k, first + k);
            }
        }
        return true;
    }

    // valueAt gives the entries' byte of cp, for cp that never decrease.
    unsigned char valueAt(std::uint32_t cp) noexcept {
        while (have_ && std::uint64_t{e_.start} + e_.length <= cp) {
            have_ = reader_.next(e_);
        }
        return have_ && e_.start <= cp ? e_.props : static_cast<unsigned char>(0);
    }

    bool fail(AcceleratorFault fault, std::size_t offset, std::uint32_t cp = 0) noexcept {
        a_.fault = fault;
        a_.offset = offset;
        a_.codepoint = cp;
        return false;
    }

    const unsigned char* data_;
    Accelerator& a_;
    EntryReader reader_;
    Entry e_;
    bool have_ = false;
};

// checkBytes judges a framed block of bytes against the entries, and records where the entries
// from the limit on begin: nowhere, since the block answers every value.
bool checkBytes(const unsigned char* data, const TableShape& shape, Accelerator& a) noexcept {
    ByteCheck check(data, shape, a);
    if ((!a.paged && !check.bmp()) || !check.planes() || !check.rest()) {
        return false;
    }
    a.tailOffset = shape.entriesEnd;
    a.tailCount = 0;
    return true;
}

// checkByteBlock checks the header of a block of bytes at b (left bytes to the image's end) and
// its bytes when asked.
Accelerator checkByteBlock(Accelerator a, const unsigned char* data, const TableShape& shape,
                           std::size_t left, BitCheck bits) noexcept {
    const std::size_t at = a.offset;
    const unsigned char* b = data + at;
    if (a.planes != 8) {
        return blockFault(a, AcceleratorFault::badPlanes, at + 5);
    }
    if (a.width != 1) {
        return blockFault(a, AcceleratorFault::badWidth, at + 6);
    }
    if (a.limit != 0x110000) {
        return blockFault(a, AcceleratorFault::badLimit, at + 8);
    }
    a.bytes = true;
    a.paged = b[7] == pagedByteLeaves;
    a.bmpLeaves = loadLE<std::uint32_t>(b + 12);
    if (a.bmpLeaves < byteLeafCodepoints / 4 || a.bmpLeaves > maxByteLeaves) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 12);
    }
    a.middles = loadLE<std::uint32_t>(b + 16);
    if (a.middles == 0 || a.middles > maxByteMiddles) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 16);
    }
    a.upperLeaves = loadLE<std::uint32_t>(b + 20); // the pages
    if (a.upperLeaves == 0 || a.upperLeaves > (a.paged ? pagedBytePlanes : bytePlanes)) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 20);
    }
    place(a, byteBlockLayout(a.bmpLeaves, a.middles, a.upperLeaves, a.paged));
    if (a.size > left) {
        return blockFault(a, AcceleratorFault::truncated, at + left);
    }
    if (bits == BitCheck::full && !checkBytes(data, shape, a)) {
        return a;
    }
    a.fault = AcceleratorFault::none;
    a.offset = at;
    return a;
}

// checkBitBlock checks the counts of a block of bits whose header checkAccelerator read up to its
// limit (left bytes to the image's end), and its bits when asked.
Accelerator checkBitBlock(Accelerator a, const unsigned char* data, const TableShape& shape,
                          std::size_t left, BitCheck bits) noexcept {
    const std::size_t at = a.offset;
    const unsigned char* b = data + at;
    a.bmpLeaves = loadLE<std::uint32_t>(b + 12);
    if (a.bmpLeaves == 0 || a.bmpLeaves > maxBmpLeaves) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 12);
    }
    // One middle and one leaf at least, for the code points past the limit.
    a.middles = loadLE<std::uint32_t>(b + 16);
    if (a.middles == 0 || a.middles > maxMiddles + 1) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 16);
    }
    a.upperLeaves = loadLE<std::uint32_t>(b + 20);
    if (a.upperLeaves == 0 || a.upperLeaves > maxUpperLeaves + 1) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 20);
    }
    place(a, blockLayout(a.planes, a.width, a.limit, a.bmpLeaves, a.middles, a.upperLeaves));
    if (a.size > left) {
        return blockFault(a, AcceleratorFault::truncated, at + left);
    }
    if (bits == BitCheck::full && !checkBits(data, shape, a)) {
        return a;
    }
    a.fault = AcceleratorFault::none;
    a.offset = at;
    return a;
}

} // namespace

Accelerator checkAccelerator(const unsigned char* data, std::size_t size, const TableShape& shape,
                             BitCheck bits) noexcept {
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
    if ((a.width != 1 && a.width != 2) ||
        (b[7] != bitLeaves && b[7] != byteLeaves && b[7] != pagedByteLeaves)) {
        return blockFault(a, AcceleratorFault::badWidth, at + 6);
    }
    a.limit = loadLE<std::uint32_t>(b + 8);
    if (a.limit < bmpEnd || a.limit % chunkCodepoints != 0 || a.limit > 0x110000) {
        return blockFault(a, AcceleratorFault::badLimit, at + 8);
    }
    if (b[7] == byteLeaves || b[7] == pagedByteLeaves) {
        return checkByteBlock(a, data, shape, left, bits);
    }
    return checkBitBlock(a, data, shape, left, bits);
}

} // namespace image
} // namespace tavo
