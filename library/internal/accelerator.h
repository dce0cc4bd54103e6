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

// The accelerator block: a two-stage lookup that tavo-table appends after the last entry, which a
// reader may use instead of the entries for the code points below its limit (and a reader that
// ignores it answers alike, since the format ignores bytes after the last entry):
//
//   offset  size  field
//   0       4     signature "TVAX"
//   4       1     block version, 1
//   5       1     planes P, 2, 4 or 8: the property bits 0 .. P-1 have a bitmap each
//   6       1     log2 of the code points per leaf, 7 (128)
//   7       1     0
//   8       4     limit L, little-endian: the block covers U+0000 .. L-1; a multiple of 128,
//                 from 128 to 0x110000
//   12      4     leaves N, little-endian, 1 to maxLeaves (256)
//   16      L/128 index: the leaf of each 128 code points, one byte each, below N
//   ...     N*16*P leaves, one after another: leaf n holds 16 groups of P bytes, and in group j
//                 (code points 8j .. 8j+7 of the leaf) bit k of byte p is bit p of the property
//                 byte of code point 8j + k
//   ...     8     0, so that a reader may load 8 bytes at any group
//
// Bits P..7 are 0 for every code point that the block covers. The groups put the P bits of a
// code point in P consecutive bytes, which one 8-byte load and a multiply gather into its
// property byte. Nothing in the block is trusted: checkAccelerator accepts a block only when it
// gives exactly the entries' answer for every code point it covers.
inline constexpr unsigned char acceleratorSignature[4] = {'T', 'V', 'A', 'X'};
inline constexpr unsigned char acceleratorVersion = 1;
inline constexpr std::size_t acceleratorHeaderSize = 16;
// The geometry that PropTable reads inline (tavo.h): leaves of 128 code points, in 16 groups of
// 8, one bit of a byte per code point.
inline constexpr unsigned leafShift = detail::blockLeafShift;
inline constexpr std::uint32_t leafCodepoints = std::uint32_t{1} << leafShift;
inline constexpr unsigned groupShift = detail::blockGroupShift;
inline constexpr std::size_t groupsPerLeaf = std::size_t{1} << (leafShift - groupShift);
static_assert(groupShift == 3, "a group is the 8 bits of one byte per plane");
// maxLeaves is how many leaves one index byte can name.
inline constexpr std::size_t maxLeaves = 256;
inline constexpr std::size_t acceleratorTailSize = 8;

// AcceleratorFault names what is wrong with the bytes after the last entry, as a block.
enum class AcceleratorFault : std::uint8_t {
    none,
    absent,       // nothing after the last entry
    notABlock,    // bytes that do not begin with the signature
    truncated,    // the header or the block runs past the end of the image
    badVersion,   // a block version other than 1
    badPlanes,    // planes other than 2, 4 or 8
    badShift,     // code points per leaf other than 128, or a reserved byte that is not 0
    badLimit,     // a limit that is not a multiple of 128 in 128..0x110000
    badLeafCount, // leaves outside 1..maxLeaves
    badIndex,     // an index byte that names no leaf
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
    std::uint32_t leaves = 0;
    std::uint8_t planes = 0;
    std::size_t indexOffset = 0;  // where the index begins
    std::size_t leavesOffset = 0; // where leaf 0 begins
    std::size_t size = 0;         // bytes of the whole block, its tail included

    bool ok() const noexcept { return fault == AcceleratorFault::none; }
};

// checkAccelerator judges the bytes after the last entry of an image that checkTable accepted
// (shape is its verdict) as an accelerator block: its structure against the image's size, then,
// leaf by leaf, that it gives exactly the entries' bits for every code point below its limit.
// It reads no byte at or past data + size.
Accelerator checkAccelerator(const unsigned char* data, std::size_t size,
                             const TableShape& shape) noexcept;

} // namespace image
} // namespace tavo

#endif // TAVO_ACCELERATOR_H
