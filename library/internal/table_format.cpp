#include "table_format.h"

namespace tavo {
namespace image {
namespace {

enum class FieldStatus { ok, runsOff, tooLong };

// readField decodes the varint at data[pos], never reading at or past data[size]. On success pos
// moves past the field and bytes holds its encoded size.
inline FieldStatus readField(const unsigned char* data, std::size_t size, std::size_t& pos,
                             std::uint32_t& value, std::uint8_t& bytes) noexcept {
    // Away from the end of the image no byte of a field needs a bound of its own.
    if (size - pos >= maxVarintBytes) {
        const unsigned n = fieldAt(data + pos, value);
        if (n == 0) {
            return FieldStatus::tooLong;
        }
        pos += n;
        bytes = static_cast<std::uint8_t>(n);
        return FieldStatus::ok;
    }
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < maxVarintBytes; ++i) {
        if (pos + i >= size) {
            return FieldStatus::runsOff;
        }
        const unsigned char b = data[pos + i];
        // Of a fifth byte only the low 4 bits fit; the shift in 32 bits drops bits 4 to 6.
        v |= static_cast<std::uint32_t>(b & 0x7Fu) << (7 * i);
        if (b < 0x80) {
            pos += i + 1;
            value = v;
            bytes = static_cast<std::uint8_t>(i + 1);
            return FieldStatus::ok;
        }
    }
    return FieldStatus::tooLong;
}

TableShape fail(TableShape shape, Fault fault, std::size_t offset, std::size_t entry = 0) noexcept {
    shape.fault = fault;
    shape.offset = offset;
    shape.entry = entry;
    shape.layout = Layout{};
    return shape;
}

} // namespace

TableShape checkTable(const unsigned char* data, std::size_t size) noexcept {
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

    std::uint64_t prevStart = 0;
    std::uint64_t prevLast = 0;
    bool fixed = true;
    // Every entry takes at least 3 bytes, so this loop ends within size / 3 rounds whatever the
    // count claims.
    for (std::size_t i = 0; i < shape.count; ++i) {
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
        ++pos; // the property byte: any value is allowed
        const std::uint64_t last = std::uint64_t{start} + length - 1;
        if (length == 0 || last > 0xFFFFFFFFu || (i != 0 && start <= prevLast)) {
            if (length == 0) {
                return fail(shape, Fault::zeroLength, at, i);
            }
            if (last > 0xFFFFFFFFu) {
                return fail(shape, Fault::rangeOverflow, at, i);
            }
            if (start == prevStart) {
                return fail(shape, Fault::duplicateStart, at, i);
            }
            if (start < prevStart) {
                return fail(shape, Fault::unsorted, at, i);
            }
            return fail(shape, Fault::overlap, at, i);
        }
        if (i == 0) {
            shape.layout.startWidth = startBytes;
            shape.layout.lengthWidth = lengthBytes;
        }
        fixed = fixed && startBytes == shape.layout.startWidth &&
                lengthBytes == shape.layout.lengthWidth;
        prevStart = start;
        prevLast = last;
    }
    if (!fixed) {
        shape.layout.startWidth = 0;
        shape.layout.lengthWidth = 0;
    }
    shape.entriesEnd = pos;
    shape.layout.lastCodepoint = static_cast<std::uint32_t>(prevLast);
    return shape;
}

std::uint32_t decodeVarint(const unsigned char*& p) noexcept {
    std::uint32_t value = 0;
    unsigned shift = 0;
    unsigned char b = 0;
    do {
        b = *p++;
        // Groups past bit 31 add nothing: of a fifth byte only the low 4 bits count, and a sixth
        // or later byte of a malformed field is skipped.
        if (shift < 32) {
            value |= static_cast<std::uint32_t>(b & 0x7Fu) << shift;
            shift += 7;
        }
    } while ((b & 0x80u) != 0);
    return value;
}

} // namespace image
} // namespace tavo
