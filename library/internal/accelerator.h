// The accelerator block after a table's entries: its layout and its check against the entries.
// tavo-table writes it (tools/table_encoding.h); PropTable answers from it inline (tavo/impl.h).
// Internal to the library.
#ifndef TAVO_ACCELERATOR_H
#define TAVO_ACCELERATOR_H

#include "table_format.h"
#include "tavo/base.h"

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace image {

// The accelerator block: a lookup that tavo-table appends after the last entry, which a reader
// may use instead of the entries for the code points below its limit (and a reader that ignores
// it answers alike, since the format ignores bytes after the last entry). A leaf holds the bits
// of 32 code points: a little-endian 32-bit word per plane, word p holding bit p of the property
// byte of code point 32n + k in its bit k. The leaves are stored plane by plane, so that a reader
// of one bit finds its word at its plane's start plus 4 times the leaf's number. The Basic
// Multilingual Plane takes two loads, an index entry per 32 code points and the word; the code
// points above it up to the limit take three, a chunk's middle, the middle's entry and the word.
// Index entries are W bytes: an index of N entries is N bytes, the entries' low bytes, and when W
// is 2, N more, their high bytes:
//
//   offset  size  field
//   0       4     signature "TVAX"
//   4       1     block version, 3
//   5       1     planes P, 2, 4 or 8: the property bits 0 .. P-1 have a word each in a leaf
//   6       1     index width W, 1 or 2 bytes
//   7       1     0
//   8       4     limit L, little-endian: the block covers U+0000 .. L-1; a multiple of 256,
//                 from 0x10000 to 0x110000
//   12      4     B, the BMP's leaves, 1 to 2048
//   16      4     M, the middles, 1 to 4097
//   20      4     S, the leaves above the BMP, 1 to 34817
//   24      128   the property bytes of U+0000..U+007F, which the spans read a byte at a time
//   152     2048W BMP index: the leaf of each 32 code points of U+0000..U+FFFF, below B
//   ...     (C+1)W chunk index, C = (L - 0x10000) / 256: the middle of each 256 code points
//                 from U+10000 on, below M, and last the middle of the code points from L on,
//                 whose leaves have no bits (a reader clamps the chunk to C)
//   ...     8MW   middles: middle m holds the leaf of each 32 code points of its chunk, below S
//   ...     4P(B+S) the leaves' words, plane by plane: for each plane, the words of the B leaves
//                 of the BMP, then those of the S leaves above it
//
// A table of values (whose byte is one value, not bits) has a block of bytes instead: byte 7 of
// its header is 1 (byteLeaves), P is 8, the limit is 0x110000, and a leaf holds the bytes of 16
// code points. The leaves lie in one pool of 4B bytes, where they may overlap: leaf number n is
// the 16 bytes from byte 4n. Above the BMP, a plane names a page of the middles of its 256
// chunks.
//
//   0       24    the header: P 8, W 1, byte 7 1, L 0x110000, B the leaves' pool in units of 4
//                 bytes (4 to 65535), M the middles (1 to 256), S the pages (1 to 17)
//   24      8192  BMP index: the leaf of each 16 code points of U+0000..U+FFFF, 16-bit LE
//   8216    17    plane index: the page of each plane 1 to 16, and last the page of the values
//                 from 0x110000 on, whose middles' leaves are all 0
//   8233    256S  pages: a page holds the middle of each 256 code points of its plane
//   ...     32M   middles: middle m holds the leaf of each 16 code points of its chunk, 16-bit LE
//   ...     4B    the leaves' pool: the byte of each code point
//
// A block of paged bytes (byte 7 is 2, pagedByteLeaves) has no BMP index: the BMP is paged as
// the planes above it are, which takes one more dependent load and less room where the BMP's
// chunks repeat (the grapheme classes').
//
//   0       24    the header, as above, with byte 7 2 and S 1 to 18
//   24      18    plane index: the page of each plane 0 to 16, and last that of the values from
//                 0x110000 on
//   42      256S  pages, then the middles and the leaves' pool, as above
//
// No entry of such a table reaches 0x110000: every code point's answer is in the block.
// W is 1 when B, M and S are all at most 256. Bits P..7 are 0 for every code point that the
// block covers. Nothing in the block is trusted: checkAccelerator accepts a block only when it
// gives exactly the entries' answer for every code point it covers, or when its caller knows the
// image for one whose block did (BitCheck::known).
inline constexpr unsigned char acceleratorSignature[4] = {'T', 'V', 'A', 'X'};
// The block version that this library reads. A block of any other version is ignored, and the
// entries answer; its end is unknown, so nothing after it is read either.
inline constexpr unsigned char acceleratorVersion = 3;
inline constexpr std::size_t acceleratorHeaderSize = 24;
// The geometry that PropTable reads inline (tavo/base.h).
inline constexpr unsigned leafShift = detail::blockLeafShift;
inline constexpr std::uint32_t leafCodepoints = std::uint32_t{1} << leafShift;
inline constexpr unsigned chunkShift = detail::blockChunkShift;
inline constexpr std::uint32_t chunkCodepoints = std::uint32_t{1} << chunkShift;
inline constexpr std::size_t leavesPerChunk = std::size_t{1} << (chunkShift - leafShift);
inline constexpr std::uint32_t bmpEnd = detail::blockBmpEnd;
inline constexpr std::size_t bmpBlocks = bmpEnd >> leafShift;
static_assert(leafShift == 5, "a plane of a leaf is one 32-bit word");
// Byte 7 of the header: the leaves hold bits, or bytes (a table of values).
inline constexpr unsigned char bitLeaves = 0;
inline constexpr unsigned char byteLeaves = 1;
inline constexpr unsigned char pagedByteLeaves = 2;
inline constexpr unsigned byteLeafShift = detail::valueLeafShift;
inline constexpr std::size_t byteLeafCodepoints = std::size_t{1} << byteLeafShift;
inline constexpr std::size_t byteIndexEntries = bmpEnd >> byteLeafShift;
inline constexpr std::size_t byteLeavesPerChunk = std::size_t{1} << (chunkShift - byteLeafShift);
inline constexpr std::size_t maxByteLeaves = 0xFFFF;
inline constexpr std::size_t maxByteMiddles = 256;
inline constexpr std::size_t bytePlanes = 17;      // planes 1 to 16, and the values past them
inline constexpr std::size_t pagedBytePlanes = 18; // planes 0 to 16, and the values past them
inline constexpr std::size_t pageEntries = 256;
// The property bytes of U+0000..U+007F after the header.
inline constexpr std::size_t asciiBytes = 0x80;
// The most of each that the code space has room for.
inline constexpr std::size_t maxBmpLeaves = bmpBlocks;
inline constexpr std::size_t maxMiddles = (0x110000 - bmpEnd) >> chunkShift;
inline constexpr std::size_t maxUpperLeaves = (0x110000 - bmpEnd) >> leafShift;

// BlockLayout is where the parts of a block of version 3 lie, in bytes from its signature, as the
// fields of its header place them: the one derivation of the layout, which checkAccelerator and
// the library's lookup of two-byte index entries both read.
struct BlockLayout {
    std::size_t ascii = 0;       // ASCII's property bytes
    std::size_t index = 0;       // the BMP index
    std::size_t chunkIndex = 0;  // the chunk index
    std::size_t middles = 0;     // middle 0
    std::size_t leaves = 0;      // plane 0's word of BMP leaf 0
    std::size_t upperLeaves = 0; // plane 0's word of leaf 0 above the BMP
    std::size_t planeBytes = 0;  // from one plane's words to the next's, 4(B + S)
    std::size_t size = 0;        // the whole block
};

// blockLayout places the parts of a block of `planes` planes, index entries of `width` bytes, a
// limit, and B, M and S leaves, middles and leaves above the BMP. The caller has checked each
// field against its bounds, so that no sum overflows.
constexpr BlockLayout blockLayout(unsigned planes, unsigned width, std::uint32_t limit,
                                  std::uint32_t bmpLeaves, std::uint32_t middles,
                                  std::uint32_t upperLeaves) noexcept {
    BlockLayout l;
    const std::size_t chunks = (limit - bmpEnd) >> chunkShift;
    l.ascii = acceleratorHeaderSize;
    l.index = l.ascii + asciiBytes;
    l.chunkIndex = l.index + bmpBlocks * width;
    l.middles = l.chunkIndex + (chunks + 1) * width;
    l.leaves = l.middles + std::size_t{middles} * leavesPerChunk * width;
    l.upperLeaves = l.leaves + std::size_t{4} * bmpLeaves;
    l.planeBytes = std::size_t{4} * (std::size_t{bmpLeaves} + upperLeaves);
    l.size = l.leaves + planes * l.planeBytes;
    return l;
}

// byteBlockLayout places the parts of a block of bytes of a pool of 4B bytes of leaves, M middles
// and S pages, with a BMP index or (paged) without: chunkIndex is the plane index, upperLeaves the
// pages (no ASCII bytes: ascii 0; planeBytes 0).
constexpr BlockLayout byteBlockLayout(std::uint32_t leaves, std::uint32_t middles,
                                      std::uint32_t pages, bool paged) noexcept {
    BlockLayout l;
    l.index = acceleratorHeaderSize;
    l.chunkIndex = l.index + (paged ? 0 : 2 * byteIndexEntries);
    l.upperLeaves = l.chunkIndex + (paged ? pagedBytePlanes : bytePlanes);
    l.middles = l.upperLeaves + pageEntries * std::size_t{pages};
    l.leaves = l.middles + 2 * byteLeavesPerChunk * std::size_t{middles};
    l.size = l.leaves + 4 * std::size_t{leaves};
    return l;
}

// layoutOf is blockLayout of the block of bits at b, whose header checkAccelerator accepted.
inline BlockLayout layoutOf(const unsigned char* b) noexcept {
    return blockLayout(b[5], b[6], loadLE<std::uint32_t>(b + 8), loadLE<std::uint32_t>(b + 12),
                       loadLE<std::uint32_t>(b + 16), loadLE<std::uint32_t>(b + 20));
}

// placeValues records in d where the parts of the block of bytes at block lie, whose header was
// accepted: the one placement of them, for a load (PropTable::validateImage) and for the
// built-in grapheme classes, whose parts are constants (builtin_graphemes.cpp).
constexpr void placeValues(detail::TableData& d, const unsigned char* block) noexcept {
    const bool paged = block[7] == pagedByteLeaves;
    const BlockLayout l =
        byteBlockLayout(loadLE<std::uint32_t>(block + 12), loadLE<std::uint32_t>(block + 16),
                        loadLE<std::uint32_t>(block + 20), paged);
    d.values = paged ? 2 : 1;
    // Plane 1's entry: a paged plane index begins with plane 0's.
    d.planeIndex = block + l.chunkIndex + (paged ? 1 : 0);
    d.valueMiddles = block + l.middles;
    d.valueLeaves = block + l.leaves;
}

// AcceleratorFault names what is wrong with the bytes after the last entry, as a block.
enum class AcceleratorFault : std::uint8_t {
    none,
    absent,       // nothing after the last entry
    notABlock,    // bytes that do not begin with the signature
    truncated,    // the header or the block runs past the end of the image
    badVersion,   // a block version other than acceleratorVersion: ignored
    badPlanes,    // planes other than 2, 4 or 8
    badWidth,     // an index width other than 1 or 2 (1 for bytes), or a byte 7 other than 0 to 2
    badLimit,     // a limit that is not a multiple of 256 in 0x10000..0x110000
    badLeafCount, // B, M or S outside its bounds
    badIndex,     // an index entry that names no leaf or middle
    lostBits,     // an entry below the limit has bits that the block has no plane for
    mismatch,     // a code point whose bits in the block differ from the entries'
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
    std::uint32_t upperLeaves = 0; // S
    std::uint8_t planes = 0;
    std::uint8_t width = 0;            // W
    bool bytes = false;                // a block of bytes (byteLeaves): S pages in upperLeaves
    bool paged = false;                // of paged bytes (pagedByteLeaves): no BMP index
    std::uint8_t version = 0;          // the block's version byte, once read
    std::size_t asciiOffset = 0;       // where ASCII's property bytes begin
    std::size_t indexOffset = 0;       // where the BMP index begins
    std::size_t chunkIndexOffset = 0;  // where the chunk index begins
    std::size_t middlesOffset = 0;     // where middle 0 begins
    std::size_t leavesOffset = 0;      // where plane 0's word of BMP leaf 0 begins
    std::size_t upperLeavesOffset = 0; // where plane 0's word of leaf 0 above the BMP begins
    std::size_t planeBytes = 0;        // bytes from one plane's words to the next's, 4(B + S)
    std::size_t size = 0;              // bytes of the whole block
    // The entries that answer at and above the limit: the first that ends there or later (its
    // offset), how many there are from it on, and where it starts.
    std::size_t tailOffset = 0;
    std::size_t tailCount = 0;
    std::uint32_t tailStart = 0; // where the first of them starts

    bool ok() const noexcept { return fault == AcceleratorFault::none; }
};

// BitCheck is how checkAccelerator judges the block's bits against the entries.
enum class BitCheck : std::uint8_t {
    // Every window of 32 code points against the entries.
    full,
    // Not at all: the image is byte for byte one whose block was judged to agree with its
    // entries (a table compiled into the library), so that only the block's framing is checked.
    // The index entries are not read, nor the entries from the limit on found: tail* stay 0.
    known,
};

// checkAccelerator judges the bytes after the last entry of an image that checkTable accepted
// (shape is its verdict) as an accelerator block: its structure against the image's size, then
// that it gives exactly the entries' bits for every code point below its limit (and ASCII's bytes
// their property bytes), in one pass over entries and block: each window of 32 code points inside
// one run compared with the run's bits (once per leaf and per middle), each other window with its
// bits built from the runs. It names the first code point that differs, and reads no byte at or
// past data + size.
Accelerator checkAccelerator(const unsigned char* data, std::size_t size, const TableShape& shape,
                             BitCheck bits = BitCheck::full) noexcept;

} // namespace image
} // namespace tavo

#endif // TAVO_ACCELERATOR_H
