// The props.bin table format: its constants and the one definition of a well-formed table.
//
// A table is "OVAT", a version byte of 1, an entry count N as an unsigned LEB128 varint in
// minimal form, then N entries of (start varint, length varint, property byte), sorted by start,
// not overlapping. Both PropTable::load and the tavo-table tool judge a file with checkTable, so
// the library and the tool can never disagree about which files are tables.
#ifndef TAVO_FORMAT_H
#define TAVO_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace format {

// magic is the first four bytes, "OVAT", read as a little-endian 32-bit value.
inline constexpr std::uint32_t magic = 0x5441564F;
// version is the only version byte that a reader accepts.
inline constexpr unsigned char version = 1;
// countOffset is where the entry count's varint begins.
inline constexpr std::size_t countOffset = 5;
// minFileSize is the shortest table: magic, version and a one-byte count.
inline constexpr std::size_t minFileSize = 6;
// maxFileSize is the longest file that is read at all, the largest signed 32-bit value.
inline constexpr std::size_t maxFileSize = 0x7FFFFFFF;
// maxVarintBytes bounds every field: 5 bytes hold 32 bits.
inline constexpr std::size_t maxVarintBytes = 5;

// Property bits.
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
    // entriesOffset is where entry 0 begins; entriesEnd is the offset just past the last entry.
    std::size_t entriesOffset = 0;
    std::size_t entriesEnd = 0;
    // startWidth and lengthWidth are the encoded sizes of every entry's start and length fields
    // when all entries share them (a fixed layout), and 0 when they differ or there are no entries.
    std::uint8_t startWidth = 0;
    std::uint8_t lengthWidth = 0;
    // lastCodepoint is the last code point of the last entry (0 when there are no entries).
    std::uint32_t lastCodepoint = 0;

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

// EntryReader walks the entries of an image that checkTable accepted, in order.
class EntryReader {
public:
    EntryReader(const unsigned char* data, const TableShape& shape) noexcept
        : data_(data), pos_(shape.entriesOffset), left_(shape.ok() ? shape.count : 0) {}

    // next stores the next entry in e and returns true, or returns false after the last one.
    bool next(Entry& e) noexcept;

private:
    const unsigned char* data_;
    std::size_t pos_;
    std::size_t left_;
};

} // namespace format
} // namespace tavo

#endif // TAVO_FORMAT_H
