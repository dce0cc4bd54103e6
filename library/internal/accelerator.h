// The accelerator block after a table's entries: its layout and its check against the entries.
// tavo-table writes it (tools/table_encoding.h); PropTable answers from it inline (tavo.h).
// Internal to the library.
#ifndef TAVO_ACCELERATOR_H
#define TAVO_ACCELERATOR_H

#include "table_format.h"
#include "tavo.h"

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace image {

// The accelerator block: a lookup that tavo-table appends after the last entry, which a reader
// may use instead of the entries for the code points below its limit (and a reader that ignores
// it answers alike, since the format ignores bytes after the last entry). The Basic Multilingual
// Plane takes two loads, an index entry and a group of a leaf of 128 code points; the code points
// above it up to the limit take three, a chunk's middle, the middle's leaf of 16 code points, and
// the group. Index entries are W bytes: an index of N entries is N bytes, the entries' low bytes,
// and when W is 2, N more, their high bytes (so that a reader takes both widths with the same
// loads):
//
//   offset  size  field
//   0       4     signature "TVAX"
//   4       1     block version, 2
//   5       1     planes P, 2, 4 or 8: the property bits 0 .. P-1 have a bitmap each
//   6       1     index width W, 1 or 2 bytes
//   7       1     0
//   8       4     limit L, little-endian: the block covers U+0000 .. L-1; a multiple of 256,
//                 from 0x10000 to 0x110000
//   12      4     B, the BMP's leaves, 1 to 512 (of 128 code points)
//   16      4     M, the middles, 0 to 4096 (0 exactly when L is 0x10000)
//   20      4     S, the small leaves, 0 to 65536 (of 16 code points; 0 exactly when M is)
//   24      512W  BMP index: the leaf of each 128 code points of U+0000..U+FFFF, below B
//   ...     CW    chunk index, C = (L - 0x10000) / 256: the middle of each 256 code points from
//                 U+10000 on, below M
//   ...     16MW  middles: middle m holds the small leaf of each 16 code points of its chunk,
//                 below S
//   ...     16PB  BMP leaves: leaf n holds 16 groups of P bytes, and in group j (code points
//                 8j .. 8j+7 of the leaf) bit k of byte p is bit p of the property byte of code
//                 point 8j + k
//   ...     2PS   small leaves, 2 groups of P bytes each, alike
//   ...     8     0, so that a reader may load 8 bytes at any group
//
// W is 1 when B, M and S are all at most 256. Bits P..7 are 0 for every code point that the
// block covers. The groups put the P bits of a code point in P consecutive bytes, which one
// 8-byte load and a multiply gather into its property byte. Nothing in the block is trusted:
// checkAccelerator accepts a block only when it gives exactly the entries' answer for every code
// point it covers, or when its caller knows the image for one whose block did (BitCheck::known).
inline constexpr unsigned char acceleratorSignature[4] = {'T', 'V', 'A', 'X'};
inline constexpr unsigned char acceleratorVersion = 2;
// The block of version 1 covered the BMP at most, with one-byte indices of 128-code-point leaves.
// Such a block is ignored (the entries answer), and only its size is read, to reach the parts
// after it.
inline constexpr unsigned char oldAcceleratorVersion = 1;
inline constexpr std::size_t acceleratorHeaderSize = 24;
// The geometry that PropTable reads inline (tavo.h).
inline constexpr unsigned leafShift = detail::blockLeafShift;
inline constexpr std::uint32_t leafCodepoints = std::uint32_t{1} << leafShift;
inline constexpr unsigned groupShift = detail::blockGroupShift;
inline constexpr std::size_t groupsPerLeaf = std::size_t{1} << (leafShift - groupShift);
inline constexpr unsigned smallLeafShift = detail::blockSmallLeafShift;
inline constexpr std::uint32_t smallLeafCodepoints = std::uint32_t{1} << smallLeafShift;
inline constexpr std::size_t groupsPerSmallLeaf = std::size_t{1} << (smallLeafShift - groupShift);
inline constexpr unsigned chunkShift = detail::blockChunkShift;
inline constexpr std::uint32_t chunkCodepoints = std::uint32_t{1} << chunkShift;
inline constexpr std::size_t leavesPerChunk = std::size_t{1} << (chunkShift - smallLeafShift);
inline constexpr std::uint32_t bmpEnd = detail::blockBmpEnd;
inline constexpr std::size_t bmpBlocks = bmpEnd >> leafShift;
static_assert(groupShift == 3, "a group is the 8 bits of one byte per plane");
// The most of each that the code space has room for.
inline constexpr std::size_t maxBmpLeaves = bmpBlocks;
inline constexpr std::size_t maxMiddles = (0x110000 - bmpEnd) >> chunkShift;
inline constexpr std::size_t maxSmallLeaves = (0x110000 - bmpEnd) >> smallLeafShift;
inline constexpr std::size_t acceleratorTailSize = 8;

// AcceleratorFault names what is wrong with the bytes after the last entry, as a block.
enum class AcceleratorFault : std::uint8_t {
    none,
    absent,       // nothing after the last entry
    notABlock,    // bytes that do not begin with the signature
    truncated,    // the header or the block runs past the end of the image
    badVersion,   // a block version other than 1 or 2
    oldVersion,   // a well-framed block of version 1: ignored, its size known
    badPlanes,    // planes other than 2, 4 or 8
    badWidth,     // an index width other than 1 or 2, or a reserved byte that is not 0
    badLimit,     // a limit that is not a multiple of 256 in 0x10000..0x110000
    badLeafCount, // B, M or S outside its bounds
    badIndex,     // an index entry that names no leaf or middle
    lostBits,     // an entry below the limit has bits that the block has no plane for
    mismatch,     // a code point whose bits in the block differ from the entries'
    badTail,      // the 8 bytes after the leaves are not 0
};

// Accelerator is the verdict of checkAccelerator and, for a valid block, where its parts are.
struct Accelerator {
    AcceleratorFault fault = AcceleratorFault::absent;
    // offset is where the block begins, or where its fault was found.
    std::size_t offset = 0;
    // codepoint is the code point whose bits differ, for mismatch and lostBits.
    std::uint32_t codepoint = 0;
    std::uint32_t limit = 0;
    std::uint32_t bmpLeaves = 0;   // B
    std::uint32_t middles = 0;     // M
    std::uint32_t smallLeaves = 0; // S
    std::uint8_t planes = 0;
    std::uint8_t width = 0;            // W
    std::uint8_t version = 0;          // the block's version byte, once read
    std::size_t indexOffset = 0;       // where the BMP index begins
    std::size_t chunkIndexOffset = 0;  // where the chunk index begins
    std::size_t middlesOffset = 0;     // where middle 0 begins
    std::size_t leavesOffset = 0;      // where BMP leaf 0 begins
    std::size_t smallLeavesOffset = 0; // where small leaf 0 begins
    std::size_t size = 0;              // bytes of the whole block, its tail included
    // The entries that answer at and above the limit: the first that ends there or later (its
    // offset), how many there are from it on, and where it starts.
    std::size_t tailOffset = 0;
    std::size_t tailCount = 0;
    std::uint32_t tailStart = 0; // where the first of them starts
    // walked tells whether the window walk judged the bits (the quick check did not accept them,
    // or the check was thorough).
    bool walked = false;

    bool ok() const noexcept { return fault == AcceleratorFault::none; }
    // framed tells whether the block's end is known (a valid block, or one of version 1), so
    // that the parts after it can be reached.
    bool framed() const noexcept { return ok() || fault == AcceleratorFault::oldVersion; }
};

// BitCheck is how checkAccelerator judges the block's bits against the entries.
enum class BitCheck : std::uint8_t {
    quick,    // the quick pass, and the window walk when it does not accept the block
    thorough, // the window walk alone
    // Not at all: the image is byte for byte one whose block was judged to agree with its
    // entries (a table compiled into the library), so that only the block's framing is checked.
    // The index entries are not read, nor the entries from the limit on found: tail* stay 0.
    known,
};

// checkAccelerator judges the bytes after the last entry of an image that checkTable accepted
// (shape is its verdict) as an accelerator block: its structure against the image's size, then
// that it gives exactly the entries' bits for every code point below its limit. It reads no byte
// at or past data + size.
//
// The bits are judged twice over only for a bad block. A quick pass accepts a good one: it reads
// each entry once, compares each distinct BMP leaf and middle with uniform groups once, and
// builds each window of more than one run (128 code points in the BMP, a chunk of 256 above it)
// from where the runs begin. A block that it does not accept, and every block when thorough, takes
// the window walk: leaves inside one run compared a word at a time, the others built from the
// entries and compared byte by byte, which names the first code point that differs. The two give
// one verdict for every image (the tests and fuzz_load hold them to it).
Accelerator checkAccelerator(const unsigned char* data, std::size_t size, const TableShape& shape,
                             BitCheck bits = BitCheck::quick) noexcept;

} // namespace image
} // namespace tavo

#endif // TAVO_ACCELERATOR_H
