// The one definition of a well-formed props.bin table, the diagnostic of its first fault, the
// varint decoder and a reader of its entries. file_reading.h reads files into images,
// accelerator.h judges the block after the entries, table_search.h searches the entries.
//
// A table is "OVAT", a version byte of 1, an entry count N as an unsigned LEB128 varint in
// minimal form, then N entries of (start varint, length varint, property byte), sorted by start,
// not overlapping. PropTable, tavo-table, the tests and the fuzzers all judge tables through this
// header, so no two of them can disagree about which files are tables. It is internal to the
// library: tavo.h is the public interface.
#ifndef TAVO_TABLE_FORMAT_H
#define TAVO_TABLE_FORMAT_H

#include "tavo/base.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The masks of the property bits with a meaning of their own; the other six are carried through
// unread.
inline constexpr unsigned char alphanumericMask = 0x01;
inline constexpr unsigned char whitespaceMask = 0x02;

// varintLength returns the number of bytes of value's minimal varint form (1 to 5).
constexpr std::size_t varintLength(std::uint32_t value) noexcept {
    std::size_t n = 1;
    while (value > 127) {
        value >>= 7;
        ++n;
    }
    return n;
}

// loadLE is the one little-endian loader (tavo/base.h), also in constant evaluation.
using detail::loadLE;

// decodeVarint decodes the varint at p and moves p past it. Groups land at bits 0, 7, 14, 21 and
// 28 (of a fifth byte only the low 4 bits count); a sixth or later byte adds nothing. It reads
// until a byte below 0x80: the caller guarantees that the field ends inside the image.
std::uint32_t decodeVarint(const unsigned char*& p) noexcept;

// fieldAt decodes the varint at p, reading no byte past the one that ends it nor past
// p[limit - 1] (limit at most 5): it stores the value and returns the field's size (1 to 5), or
// returns 0 when none of the first limit bytes ends it. Of a fifth byte only the low 4 bits count
// (the shift in 32 bits drops the others). Every decoder of a field reads it through here.
constexpr unsigned fieldAt(const unsigned char* p, std::uint32_t& value,
                           unsigned limit = maxVarintBytes) noexcept {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < limit; ++i) {
        v |= static_cast<std::uint32_t>(p[i] & 0x7Fu) << (7 * i);
        if (p[i] < 0x80) {
            value = v;
            return i + 1;
        }
    }
    value = v;
    return 0;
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
    // bitsUsed is the OR of every entry's property byte, maxProps the largest.
    unsigned char bitsUsed = 0;
    unsigned char maxProps = 0;

    constexpr bool ok() const noexcept { return fault == Fault::none; }
};

// The field reader and the fault of checkTable.
namespace tableCheck {

enum class FieldStatus { ok, runsOff, tooLong };

// readField decodes the varint at data[pos], never reading at or past data[size]. On success pos
// moves past the field and bytes holds its encoded size.
constexpr FieldStatus readField(const unsigned char* data, std::size_t size, std::size_t& pos,
                                std::uint32_t& value, std::uint8_t& bytes) noexcept {
    const std::size_t left = size - pos;
    const auto limit = static_cast<unsigned>(left < maxVarintBytes ? left : maxVarintBytes);
    const unsigned n = fieldAt(data + pos, value, limit);
    if (n == 0) {
        // The image ends inside the field, or 5 bytes did not end it.
        return limit < maxVarintBytes ? FieldStatus::runsOff : FieldStatus::tooLong;
    }
    pos += n;
    bytes = static_cast<std::uint8_t>(n);
    return FieldStatus::ok;
}

// fail returns shape with the fault that was found, where, and in which entry.
constexpr TableShape fail(TableShape shape, Fault fault, std::size_t offset,
                          std::size_t entry = 0) noexcept {
    shape.fault = fault;
    shape.offset = offset;
    shape.entry = entry;
    shape.layout = Layout{};
    return shape;
}

// header checks the bytes before entry 0: the size, the magic, the version and the count, which
// it records with where entry 0 begins.
constexpr TableShape header(const unsigned char* data, std::size_t size) noexcept {
    TableShape shape;
    if (size == 0) {
        return fail(shape, Fault::emptyFile, 0);
    }
    if (size < minFileSize) {
        return fail(shape, Fault::shortFile, 0);
    }
    if (size > maxFileSize) {
        return fail(shape, Fault::tooLarge, 0);
    }
    if (loadLE<std::uint32_t>(data) != magic) {
        return fail(shape, Fault::badMagic, 0);
    }
    if (data[4] != version) {
        return fail(shape, Fault::badVersion, 4);
    }
    std::size_t pos = countOffset;
    std::uint8_t countBytes = 0;
    switch (readField(data, size, pos, shape.count, countBytes)) {
    case FieldStatus::runsOff:
        return fail(shape, Fault::countRunsOff, countOffset);
    case FieldStatus::tooLong:
        return fail(shape, Fault::countTooLong, countOffset);
    case FieldStatus::ok:
        break;
    }
    // The reader finds entry 0 from the count's value, so the field must have its minimal size.
    if (countBytes != varintLength(shape.count)) {
        return fail(shape, Fault::paddedCount, countOffset);
    }
    shape.layout.entriesOffset = pos;
    return shape;
}

// Order is what the check of an entry needs to know of the entries before it: where the last
// started and ended, and whether all so far share one width of each field.
struct Order {
    std::uint64_t prevStart = 0;
    std::uint64_t prevLast = 0;
    bool fixed = true;
};

// entry checks entry i, which begins at data[pos], moves pos past it, and records it in shape and
// order; it returns shape with the fault of an entry that breaks a rule.
constexpr TableShape entry(TableShape shape, const unsigned char* data, std::size_t size,
                           std::size_t& pos, std::size_t i, Order& order) noexcept {
    const std::size_t at = pos;
    if (at == size) {
        return fail(shape, Fault::countPastEnd, at, i);
    }
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint8_t startBytes = 0;
    std::uint8_t lengthBytes = 0;
    FieldStatus status = readField(data, size, pos, start, startBytes);
    std::size_t fieldAt = at;
    if (status == FieldStatus::ok) {
        fieldAt = pos;
        status = readField(data, size, pos, length, lengthBytes);
    }
    if (status != FieldStatus::ok) {
        return status == FieldStatus::runsOff ? fail(shape, Fault::entryTruncated, at, i)
                                              : fail(shape, Fault::fieldTooLong, fieldAt, i);
    }
    if (pos >= size) {
        return fail(shape, Fault::entryTruncated, at, i);
    }
    shape.bitsUsed = static_cast<unsigned char>(shape.bitsUsed | data[pos]);
    shape.maxProps = data[pos] > shape.maxProps ? data[pos] : shape.maxProps;
    ++pos; // the property byte: any value is allowed
    const std::uint64_t last = std::uint64_t{start} + length - 1;
    if (length == 0) {
        return fail(shape, Fault::zeroLength, at, i);
    }
    if (last > 0xFFFFFFFFu) {
        return fail(shape, Fault::rangeOverflow, at, i);
    }
    if (i != 0 && start <= order.prevLast) {
        return start == order.prevStart  ? fail(shape, Fault::duplicateStart, at, i)
               : start < order.prevStart ? fail(shape, Fault::unsorted, at, i)
                                         : fail(shape, Fault::overlap, at, i);
    }
    if (i == 0) {
        shape.layout.startWidth = startBytes;
        shape.layout.lengthWidth = lengthBytes;
    }
    order.fixed = order.fixed && startBytes == shape.layout.startWidth &&
                  lengthBytes == shape.layout.lengthWidth;
    order.prevStart = start;
    order.prevLast = last;
    return shape;
}

} // namespace tableCheck

// checkTable reports whether the size bytes at data form a well-formed table, and if not, the
// first rule they break and where. It reads no byte at or past data + size, for any input; bytes
// after the last entry are allowed. data may be null only when size is 0. It may run in constant
// evaluation.
constexpr TableShape checkTable(const unsigned char* data, std::size_t size) noexcept {
    TableShape shape = tableCheck::header(data, size);
    if (!shape.ok()) {
        return shape;
    }
    std::size_t pos = shape.layout.entriesOffset;
    tableCheck::Order order;
    // Every entry takes at least 3 bytes, so this loop ends within size / 3 rounds whatever the
    // count claims.
    for (std::size_t i = 0; i < shape.count; ++i) {
        shape = tableCheck::entry(shape, data, size, pos, i, order);
        if (!shape.ok()) {
            return shape;
        }
    }
    if (!order.fixed) {
        shape.layout.startWidth = 0;
        shape.layout.lengthWidth = 0;
    }
    shape.entriesEnd = pos;
    shape.layout.lastCodepoint = static_cast<std::uint32_t>(order.prevLast);
    return shape;
}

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
    constexpr EntryReader(const unsigned char* data, const TableShape& shape) noexcept
        : data_(data), pos_(shape.layout.entriesOffset), left_(shape.ok() ? shape.count : 0) {}

    // next stores the next entry in e and returns true, or returns false after the last one.
    constexpr bool next(Entry& e) noexcept {
        if (left_ == 0) {
            return false;
        }
        --left_;
        e.offset = pos_;
        // The image was accepted by checkTable, so both fields and the property byte are there.
        e.start = field(e.startBytes);
        e.length = field(e.lengthBytes);
        e.props = data_[pos_++];
        return true;
    }

private:
    constexpr std::uint32_t field(std::uint8_t& bytes) noexcept {
        std::uint32_t value = 0;
        bytes = static_cast<std::uint8_t>(fieldAt(data_ + pos_, value));
        pos_ += bytes;
        return value;
    }

    const unsigned char* data_;
    std::size_t pos_;
    std::size_t left_;
};

} // namespace image
} // namespace tavo

#endif // TAVO_TABLE_FORMAT_H
