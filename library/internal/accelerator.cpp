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

// The quick check: a single pass over the entries and the block that accepts a block only when
// it gives exactly the entries' bits for every code point below its limit, and says nothing about
// one it does not accept (checkAccelerator's window walk then finds the first difference). It
// decodes each entry once, compares each distinct BMP leaf and middle with its uniform groups
// once, and builds each window that holds more than one run from the runs' first code points
// with one prefix XOR along them. It takes a third fewer instructions than the window walk, and
// fewer than half of its branches.

// RunStream gives the property byte along the code points as runs: each entry, and each gap
// between entries (props 0), in order, from U+0000 on.
class RunStream {
public:
    RunStream(const unsigned char* data, const TableShape& shape) noexcept : reader_(data, shape) {
        take();
        advance();
    }

    // The current run ends before end() (at most 2^32) and gives props().
    std::uint64_t end() const noexcept { return end_; }
    unsigned props() const noexcept { return props_; }
    // seen is every bit of every run taken so far.
    unsigned seen() const noexcept { return seen_; }

    // advance takes the run that begins at end().
    void advance() noexcept {
        if (nextStart_ == end_) {
            props_ = next_.props;
            end_ = nextStart_ + next_.length;
            entryOffset_ = next_.offset;
            entryStart_ = next_.start;
            take();
        } else {
            props_ = 0;
            end_ = std::min(nextStart_, std::uint64_t{1} << 32);
            entryOffset_ = 0;
        }
        seen_ |= props_;
    }

    // firstFrom finds the first entry that ends at limit or later, the current run holding
    // limit - 1: its offset, its number among the entries, and its start. It returns false when
    // there is none.
    bool firstFrom(std::uint32_t limit, std::size_t& offset, std::size_t& number,
                   std::uint32_t& start) const noexcept {
        if (entryOffset_ != 0 && end_ > limit) {
            offset = entryOffset_;
            number = taken_ - 2;
            start = entryStart_;
            return true;
        }
        if (nextStart_ == none) {
            return false;
        }
        offset = next_.offset;
        number = taken_ - 1;
        start = next_.start;
        return true;
    }

private:
    // take reads the next entry; past the last, its start is none, which no run ends at.
    void take() noexcept {
        nextStart_ = reader_.next(next_) ? next_.start : none;
        ++taken_;
    }

    static constexpr std::uint64_t none = std::uint64_t{1} << 33;

    EntryReader reader_;
    Entry next_;
    std::uint64_t nextStart_ = none;
    std::uint64_t end_ = 0;
    // The entry of the current run (offset 0 for a gap, since no entry begins there).
    std::size_t entryOffset_ = 0;
    std::uint32_t entryStart_ = 0;
    unsigned props_ = 0;
    unsigned seen_ = 0;
    std::size_t taken_ = 0;
};

// Quick holds what the quick check of a block of P planes reads.
template <unsigned P>
class Quick {
public:
    static constexpr std::size_t leafBytes = groupsPerLeaf * P;
    static constexpr std::size_t smallBytes = groupsPerSmallLeaf * P;

    Quick(const unsigned char* data, const Accelerator& a) noexcept
        : a_(a), index_(data + a.indexOffset), chunkIndex_(data + a.chunkIndexOffset),
          middles_(data + a.middlesOffset), leaves_(data + a.leavesOffset),
          small_(data + a.smallLeavesOffset), bmpHigh_(a.width == 2 ? bmpBlocks : 0),
          chunkHigh_(a.width == 2 ? (a.limit - bmpEnd) >> chunkShift : 0),
          middleHigh_(a.width == 2 ? std::size_t{a.middles} * leavesPerChunk : 0) {}

    bool accepts(RunStream& runs) noexcept {
        // Each BMP leaf that is one group repeated: the property byte of its code points, plus 1.
        for (std::size_t n = 0; n < a_.bmpLeaves; ++n) {
            const unsigned char* leaf = leaves_ + n * leafBytes;
            const unsigned v = groupProps(leaf);
            const std::uint64_t word = pattern(v);
            std::uint64_t diff = 0;
            for (std::size_t i = 0; i < leafBytes; i += 8) {
                diff |= loadLE<std::uint64_t>(leaf + i) ^ word;
            }
            uniformLeaf_[n] = diff == 0 ? static_cast<std::uint16_t>(v + 1) : 0;
        }
        unsigned bad = 0;
        for (std::size_t i = 0; i < bmpBlocks;) {
            const auto first = static_cast<std::uint32_t>(i << leafShift);
            while (runs.end() <= first) {
                runs.advance();
            }
            if (runs.end() >= std::uint64_t{first} + leafCodepoints) {
                // Windows that lie inside this run name leaves of its byte throughout.
                const std::size_t to = static_cast<std::size_t>(
                    std::min<std::uint64_t>(runs.end() >> leafShift, bmpBlocks));
                const unsigned want = runs.props() + 1;
                for (; i < to; ++i) {
                    const std::size_t n = entryAt(index_, bmpHigh_, i);
                    bad |= static_cast<unsigned>(n >= a_.bmpLeaves) |
                           static_cast<unsigned>(uniformLeaf_[n & (maxBmpLeaves - 1)] != want);
                }
                continue;
            }
            const std::size_t n = entryAt(index_, bmpHigh_, i);
            if (n >= a_.bmpLeaves || !mixedMatches(runs, first, leaves_ + n * leafBytes)) {
                return false;
            }
            ++i;
        }
        if (bad != 0) {
            return false;
        }
        const std::size_t chunks = (a_.limit - bmpEnd) >> chunkShift;
        for (std::size_t c = 0; c < chunks; ++c) {
            const auto first = static_cast<std::uint32_t>(bmpEnd + (c << chunkShift));
            while (runs.end() <= first) {
                runs.advance();
            }
            const std::size_t m = entryAt(chunkIndex_, chunkHigh_, c);
            if (m >= a_.middles) {
                return false;
            }
            if (runs.end() >= std::uint64_t{first} + chunkCodepoints) {
                if (middleProps(m) != runs.props() + 1) {
                    return false;
                }
                continue;
            }
            if (!chunkMatches(runs, first, m)) {
                return false;
            }
        }
        // Every run below the limit has its bits in the planes.
        return (runs.seen() >> P) == 0;
    }

private:
    // pattern is 8 bytes of groups in which every code point has property byte v.
    static std::uint64_t pattern(unsigned v) noexcept {
        const std::uint64_t g = uniformGroup(v, P);
        if constexpr (P == 2) {
            return g * 0x0001000100010001u;
        } else if constexpr (P == 4) {
            return g * 0x0000000100000001u;
        } else {
            return g;
        }
    }

    // groupProps gathers the property byte of the first code point of a group.
    static unsigned groupProps(const unsigned char* group) noexcept {
        unsigned v = 0;
        for (unsigned p = 0; p < P; ++p) {
            v |= (group[p] & 1u) << p;
        }
        return v;
    }

    // byteBits puts bit p of v at bit 0 of byte p.
    static std::uint64_t byteBits(unsigned v) noexcept {
        return uniformGroup(v, P) & 0x0101010101010101u;
    }

    // smallDiff compares small leaf s (2P bytes) with the expected bytes, first then second (P
    // of 8 only) 8 of them; it returns 0 when they are equal.
    std::uint64_t smallDiff(std::size_t s, std::uint64_t first,
                            std::uint64_t second) const noexcept {
        const unsigned char* leaf = small_ + s * smallBytes;
        if constexpr (P == 2) {
            return loadLE<std::uint32_t>(leaf) ^ static_cast<std::uint32_t>(first);
        } else if constexpr (P == 4) {
            return loadLE<std::uint64_t>(leaf) ^ first;
        } else {
            return (loadLE<std::uint64_t>(leaf) ^ first) |
                   (loadLE<std::uint64_t>(leaf + 8) ^ second);
        }
    }

    // middleProps returns the property byte plus 1 that all 16 small leaves of middle m give
    // all their code points, or 0 when they do not give one byte throughout (or name no leaf).
    unsigned middleProps(std::size_t m) noexcept {
        if (m < knownMiddles && uniformMiddle_[m] != 0) {
            return uniformMiddle_[m] == notUniform ? 0 : uniformMiddle_[m];
        }
        const unsigned char* middle = middles_ + m * leavesPerChunk;
        const std::size_t s0 = entryAt(middle, middleHigh_, 0);
        unsigned result = 0;
        if (s0 < a_.smallLeaves) {
            const unsigned v = groupProps(small_ + s0 * smallBytes);
            const std::uint64_t word = pattern(v);
            bool same = true;
            for (std::size_t j = 0; j < leavesPerChunk && same; ++j) {
                const std::size_t s = entryAt(middle, middleHigh_, j);
                same = s < a_.smallLeaves && smallDiff(s, word, word) == 0;
            }
            result = same ? v + 1 : 0;
        }
        if (m < knownMiddles) {
            uniformMiddle_[m] = static_cast<std::uint16_t>(result != 0 ? result : notUniform);
        }
        return result;
    }

    // chunkMatches checks the 16 small leaves of a chunk that holds more than one run against the
    // chunk's bits, built once from its runs.
    bool chunkMatches(RunStream& runs, std::uint32_t first, std::size_t m) noexcept {
        // The chunk's groups as the block stores them, which are its small leaves' bytes in turn:
        // small leaf j is 2P bytes from byte 2jP.
        std::uint64_t expected[std::size_t{chunkCodepoints >> groupShift} * P / 8] = {};
        buildGroups(runs, first, expected);
        const unsigned char* middle = middles_ + m * leavesPerChunk;
        std::uint64_t diff = 0;
        for (std::size_t j = 0; j < leavesPerChunk; ++j) {
            const std::size_t s = entryAt(middle, middleHigh_, j);
            if (s >= a_.smallLeaves) {
                return false;
            }
            // Small leaf j's bytes begin at byte 2jP of the chunk's.
            const std::size_t byte = 2 * j * P;
            const std::uint64_t head = expected[byte / 8] >> (8 * (byte % 8));
            diff |= smallDiff(s, head, P == 8 ? expected[byte / 8 + 1] : 0);
        }
        return diff == 0;
    }

    // buildGroups makes the groups of the Words * 64 / P code points from first (the current run
    // holding first) as the block stores them, from the runs: a bit for each plane where its bit
    // changes (at first, from 0), then a prefix XOR along the code points, within each byte and
    // then across the groups of each plane. It leaves the run that holds the last of them current.
    template <std::size_t Words>
    static void buildGroups(RunStream& runs, std::uint32_t first,
                            std::uint64_t (&groups)[Words]) noexcept {
        constexpr std::uint32_t count = Words * 64 / P;
        constexpr unsigned planeBits = (1u << P) - 1;
        unsigned before = runs.props() & planeBits;
        groups[0] ^= byteBits(before);
        const std::uint64_t end = std::uint64_t{first} + count;
        while (runs.end() < end) {
            const auto at = static_cast<unsigned>(runs.end() - first);
            runs.advance();
            const unsigned now = runs.props() & planeBits;
            // The group's P bytes lie in one word, since P divides 8.
            const unsigned byte = (at >> groupShift) * P;
            groups[byte / 8] ^= (byteBits(before ^ now) << (at & 7)) << (8 * (byte % 8));
            before = now;
        }
        constexpr std::uint64_t ones = 0x0101010101010101u;
        std::uint64_t carry = 0; // bit 0 of byte p: plane p's bit at the end of the word before
        for (std::size_t i = 0; i < Words; ++i) {
            std::uint64_t x = groups[i];
            x ^= (x << 1) & 0xFEFEFEFEFEFEFEFEu;
            x ^= (x << 2) & 0xFCFCFCFCFCFCFCFCu;
            x ^= (x << 4) & 0xF0F0F0F0F0F0F0F0u;
            // Each byte's last bit is its plane's bit at the group's end, counted from the
            // group's start; the groups before it, of its word and of the words before, add
            // theirs.
            std::uint64_t through = (x >> 7) & ones;
            std::uint64_t earlier = carry;
            if constexpr (P == 2) {
                through ^= through << 16;
                through ^= through << 32;
                earlier = (through << 16) ^ carry * 0x0001000100010001u;
                carry ^= through >> 48;
            } else if constexpr (P == 4) {
                through ^= through << 32;
                earlier = (through << 32) ^ carry * 0x0000000100000001u;
                carry ^= through >> 32;
            } else {
                carry ^= through;
            }
            groups[i] = x ^ earlier * 0xFF;
        }
    }

    // mixedMatches compares the BMP leaf of the 128 code points from first, the current run
    // holding first, with the runs, and leaves the run that holds its last code point current.
    static bool mixedMatches(RunStream& runs, std::uint32_t first,
                             const unsigned char* leaf) noexcept {
        std::uint64_t groups[leafBytes / 8] = {};
        buildGroups(runs, first, groups);
        std::uint64_t diff = 0;
        for (std::size_t i = 0; i < leafBytes / 8; ++i) {
            diff |= loadLE<std::uint64_t>(leaf + 8 * i) ^ groups[i];
        }
        return diff == 0;
    }

    static constexpr std::size_t knownMiddles = 1024;
    static constexpr std::uint16_t notUniform = 0xFFFF;

    const Accelerator& a_;
    const unsigned char* index_;
    const unsigned char* chunkIndex_;
    const unsigned char* middles_;
    const unsigned char* leaves_;
    const unsigned char* small_;
    std::size_t bmpHigh_;
    std::size_t chunkHigh_;
    std::size_t middleHigh_;
    std::uint16_t uniformLeaf_[maxBmpLeaves] = {};
    std::uint16_t uniformMiddle_[knownMiddles] = {};
};

// quickAccepts runs the quick check and, when it accepts, records where the entries from the
// limit on begin.
bool quickAccepts(const unsigned char* data, const TableShape& shape, Accelerator& a) noexcept {
    RunStream runs(data, shape);
    bool ok = false;
    switch (a.planes) {
    case 2:
        ok = Quick<2>(data, a).accepts(runs);
        break;
    case 4:
        ok = Quick<4>(data, a).accepts(runs);
        break;
    default:
        ok = Quick<8>(data, a).accepts(runs);
        break;
    }
    if (!ok) {
        return false;
    }
    std::size_t number = 0;
    if (runs.firstFrom(a.limit, a.tailOffset, number, a.tailStart)) {
        a.tailCount = shape.count - number;
    } else {
        a.tailOffset = shape.entriesEnd;
        a.tailCount = 0;
    }
    return true;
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
    if (bits == BitCheck::known) {
        a.fault = AcceleratorFault::none;
        a.offset = at;
        return a;
    }
    if (bits == BitCheck::quick && quickAccepts(data, shape, a)) {
        a.fault = AcceleratorFault::none;
        a.offset = at;
        return a;
    }
    // The window walk: the reference check, which names the first difference.
    a.walked = true;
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
