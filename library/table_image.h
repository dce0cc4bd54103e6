// Everything about the bytes of a props.bin table, in one place: reading a file into an image,
// the one definition of a well-formed table and the diagnostic of the first fault, the varint
// codec, walking and writing entries; table_search.h holds the lookup over an image.
//
// A table is "OVAT", a version byte of 1, an entry count N as an unsigned LEB128 varint in
// minimal form, then N entries of (start varint, length varint, property byte), sorted by start,
// not overlapping. PropTable, tavo-table, the tests and the fuzzers all read and judge tables
// through this header, so no two of them can disagree about which files are tables. It is built
// into the library but not installed: tavo.h is the public interface.
#ifndef TAVO_TABLE_IMAGE_H
#define TAVO_TABLE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavo {
namespace image {

// magic is the first four bytes, "OVAT", read as a little-endian 32-bit value.
inline constexpr std::uint32_t magic = 0x5441564F;
// version is the only version byte that a reader accepts.
inline constexpr unsigned char version = 1;
// countOffset is where the entry count's varint begins.
inline constexpr std::size_t countOffset = 5;
// minFileSize is the shortest table: magic, version and a one-byte count.
inline constexpr std::size_t minFileSize = 6;
// maxFileSize is the longest table that is read at all, the largest signed 32-bit value.
inline constexpr std::size_t maxFileSize = 0x7FFFFFFF;
// maxVarintBytes bounds every field: 5 bytes hold 32 bits.
inline constexpr std::size_t maxVarintBytes = 5;

// Property bits with a meaning of their own; the other six are carried through unread.
inline constexpr unsigned char alphanumericBit = 0x01;
inline constexpr unsigned char whitespaceBit = 0x02;

// varintLength returns the number of bytes of value's minimal varint form (1 to 5).
constexpr std::size_t varintLength(std::uint32_t value) noexcept {
    std::size_t n = 1;
    while (value > 127) {
        value >>= 7;
        ++n;
    }
    return n;
}

// decodeVarint decodes the varint at p and moves p past it. Groups land at bits 0, 7, 14, 21 and
// 28 (of a fifth byte only the low 4 bits count); a sixth or later byte adds nothing. It reads
// until a byte below 0x80: the caller guarantees that the field ends inside the image.
std::uint32_t decodeVarint(const unsigned char*& p) noexcept;

// appendVarint appends value as a varint of exactly width bytes (width at least its minimal
// length, at most 5), padding with continuation bytes.
void appendVarint(std::vector<unsigned char>& out, std::uint32_t value, std::size_t width);

// Fault names the first rule that an image breaks.
enum class Fault : std::uint8_t {
    none,
    emptyFile,      // no bytes at all
    shortFile,      // fewer than minFileSize bytes
    tooLarge,       // more than maxFileSize bytes
    badMagic,       // bytes 0..3 are not "OVAT"
    badVersion,     // byte 4 is not 1
    countRunsOff,   // the file ends inside the count field
    countTooLong,   // the count field has more than 5 bytes
    paddedCount,    // the count is not in minimal form
    countPastEnd,   // the file ends, at an entry boundary, before the count's last entry
    entryTruncated, // the file ends inside an entry
    fieldTooLong,   // a start or length field has more than 5 bytes
    zeroLength,     // an entry's length is 0
    rangeOverflow,  // start + length - 1 exceeds 0xFFFFFFFF
    duplicateStart, // an entry starts where the one before it starts
    unsorted,       // an entry starts before the one before it
    overlap,        // an entry starts inside the range of the one before it
};

// Layout is what a lookup needs to know about an accepted image beyond its bytes: where entry 0
// begins, the widths of every entry's start and length fields when all entries share them (0
// when they differ or there are no entries), and the last code point that any entry covers.
struct Layout {
    std::size_t entriesOffset = 0;
    std::uint8_t startWidth = 0;
    std::uint8_t lengthWidth = 0;
    std::uint32_t lastCodepoint = 0;
};

// TableShape is the verdict of checkTable and, for a well-formed table, what it found out.
struct TableShape {
    Fault fault = Fault::none;
    // offset is the byte at which the fault was found; for entry faults, where the entry begins
    // (for field faults, where the field begins).
    std::size_t offset = 0;
    // entry is the index of the entry at fault, for entry faults.
    std::size_t entry = 0;
    // count is the decoded entry count (also set, when it could be decoded, for a later fault).
    std::uint32_t count = 0;
    // layout is valid for a well-formed table; entriesEnd is the offset just past its last entry.
    Layout layout;
    std::size_t entriesEnd = 0;

    bool ok() const noexcept { return fault == Fault::none; }
};

// checkTable reports whether the size bytes at data form a well-formed table, and if not, the
// first rule they break and where. It reads no byte at or past data + size, for any input; bytes
// after the last entry are allowed. data may be null only when size is 0.
TableShape checkTable(const unsigned char* data, std::size_t size) noexcept;

// Entry is one decoded entry of a table, with the offset at which it begins.
struct Entry {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    unsigned char props = 0;
    std::size_t offset = 0;
    std::uint8_t startBytes = 0;
    std::uint8_t lengthBytes = 0;
};

// EntryReader walks the entries of an image that checkTable accepted, in order; given the shape
// of a refused image, it reads nothing.
class EntryReader {
public:
    EntryReader(const unsigned char* data, const TableShape& shape) noexcept
        : data_(data), pos_(shape.layout.entriesOffset), left_(shape.ok() ? shape.count : 0) {}

    // next stores the next entry in e and returns true, or returns false after the last one.
    bool next(Entry& e) noexcept;

private:
    const unsigned char* data_;
    std::size_t pos_;
    std::size_t left_;
};

// Range is one entry of a table to be written.
struct Range {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint8_t props = 0;
};

inline bool operator==(const Range& a, const Range& b) noexcept {
    return a.start == b.start && a.length == b.length && a.props == b.props;
}

// readRanges returns the entries of an image that checkTable accepted (shape is its verdict).
std::vector<Range> readRanges(const unsigned char* data, const TableShape& shape);

// Encoding is how encodeTable writes the start and length fields.
enum class Encoding : std::uint8_t {
    fixed,   // every field padded to the width that the largest value of its kind needs
    compact, // every field in minimal form
};

// encodeTable writes ranges (sorted, non-overlapping, lengths at least 1, none past 0xFFFFFFFF)
// as a table image.
std::vector<unsigned char> encodeTable(const std::vector<Range>& ranges, Encoding encoding);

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
//   12      4     leaves N, little-endian, 1 to 256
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
inline constexpr unsigned leafShift = 7; // 128 code points per leaf
inline constexpr std::size_t groupsPerLeaf = 16;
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
    badLeafCount, // leaves outside 1..256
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

// appendAccelerator appends to image, a table that encodeTable wrote from ranges, a block over
// the Basic Multilingual Plane (U+0000..U+FFFF; less when the BMP would need more than 256 leaves),
// with a plane for each bit up to the highest that the ranges use there (2, 4 or 8 planes). The
// block is a function of the ranges alone.
void appendAccelerator(std::vector<unsigned char>& image, const std::vector<Range>& ranges);

// ReadStatus says how reading a file ended.
enum class ReadStatus : std::uint8_t {
    ok,
    cannotOpen,     // no path, or the file cannot be opened (error holds errno)
    notRegularFile, // a directory, device, FIFO or socket
    tooShort,       // shorter than the smallest length asked for
    tooLarge,       // longer than the largest length asked for
    unknownLength,  // reports a length of 0 but reads bytes (as /proc files do)
    shortRead,      // reads fewer bytes than its length
    readError,      // a read failed (error holds errno)
};

// FileImage is a file's bytes, in one array of exactly the file's length.
struct FileImage {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

// ReadResult is how readFile ended: length is the file's length (when it could be taken), got
// the bytes that were read.
struct ReadResult {
    ReadStatus status = ReadStatus::ok;
    int error = 0;
    std::uint64_t length = 0;
    std::size_t got = 0;
};

// readFile reads the regular file at path whole into out, in one array allocation of exactly its
// length, which it takes before reading. A file that is not regular, or whose length is outside
// [minLength, maxLength], is refused before anything is allocated. It opens the file without
// waiting, so a FIFO no one writes to is refused instead of blocking, and allocates nothing but
// the image: std::bad_alloc from that allocation propagates, after the file is closed, with out
// empty. After shortRead or readError, out holds the array as far as it was read; after any
// other refusal out is empty. The file is closed on every way out.
ReadResult readFile(const char* path, std::uint64_t minLength, std::uint64_t maxLength,
                    FileImage& out);

} // namespace image
} // namespace tavo

#endif // TAVO_TABLE_IMAGE_H
