#include "tavo.h"

#include "tavo_format.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace tavo {
namespace {

// The table is an aggregate of its four data-model fields; the derived facts live in its padding.
struct FourFields {
    unsigned char* data;
    std::size_t size;
    std::size_t count;
    bool ownsData;
};
static_assert(sizeof(PropTable) == sizeof(FourFields),
              "the derived layout facts must fit in the padding after ownsData");

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// fileLength returns the length of the open regular file f and leaves it positioned at its start,
// or returns -1 when f is not a regular file (a directory, a device, a pipe) or has no length.
// The position is taken in the platform's full width: a file of 4 GiB + 10 bytes is that long.
long long fileLength(std::FILE* f) noexcept {
#if defined(_WIN32)
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    if (_fseeki64(f, 0, SEEK_END) != 0) {
        return -1;
    }
    const long long length = _ftelli64(f);
    _fseeki64(f, 0, SEEK_SET);
#else
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    if (fseeko(f, 0, SEEK_END) != 0) {
        return -1;
    }
    const long long length = ftello(f);
    if (fseeko(f, 0, SEEK_SET) != 0) {
        return -1;
    }
#endif
    return length;
}

// Fast decoding of the common one-byte field; the rest as readVarint.
inline std::uint32_t decodeField(const unsigned char*& p) noexcept {
    if (*p < 0x80) {
        return *p++;
    }
    return PropTable::readVarint(p);
}

// Fixed layout: every entry is `width` bytes and every start field SW bytes, so entry i is at
// first + i * width. A start field's raw little-endian bytes order exactly as its values do: all
// fields carry the same continuation bits, and the most significant group is in the highest byte.
// Only a fifth byte may carry bits that the value drops (bits 4 to 6), so they are masked off.
template <unsigned SW>
inline std::uint64_t rawStart(const unsigned char* p) noexcept {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < SW; ++i) {
        v |= std::uint64_t{p[i]} << (8 * i);
    }
    return SW == 5 ? (v & 0x0FFFFFFFFFull) : v;
}

// encodeKey writes codepoint in the SW-byte padded form of rawStart, or returns a key above every
// start when codepoint needs more than SW bytes.
template <unsigned SW>
inline std::uint64_t encodeKey(std::uint32_t codepoint) noexcept {
    if (SW < 5 && (std::uint64_t{codepoint} >> (7 * SW)) != 0) {
        return ~std::uint64_t{0};
    }
    std::uint64_t key = 0;
    for (unsigned i = 0; i < SW; ++i) {
        std::uint64_t group = (std::uint64_t{codepoint} >> (7 * i)) & 0x7Fu;
        if (i + 1 < SW) {
            group |= 0x80u;
        }
        key |= group << (8 * i);
    }
    return key;
}

// searchFixed finds the last entry that starts at or before codepoint with a branch-free binary
// search (the probe sequence depends only on the count), then checks that entry's range.
template <unsigned SW>
std::uint8_t searchFixed(const unsigned char* first, std::size_t n, std::size_t width,
                         std::uint32_t codepoint) noexcept {
    const std::uint64_t key = encodeKey<SW>(codepoint);
    const unsigned char* base = first;
    while (n > 1) {
        const std::size_t half = n / 2;
        const unsigned char* probe = base + half * width;
        base = rawStart<SW>(probe) <= key ? probe : base;
        n -= half;
    }
    if (rawStart<SW>(base) > key) {
        return 0;
    }
    const unsigned char* p = base;
    const std::uint32_t start = PropTable::readVarint(p);
    const std::uint32_t length = PropTable::readVarint(p);
    // start <= codepoint here, and start + length - 1 <= 0xFFFFFFFF holds for an accepted table.
    return codepoint - start < length ? *p : 0;
}

// walkVariable reads entries from the first one and stops at the entry that covers codepoint or
// at the first one that starts past it: an unindexed varint table cannot be entered anywhere but
// at its first entry, and this walk visits no entry after its target.
std::uint8_t walkVariable(const unsigned char* p, std::size_t n, std::uint32_t codepoint) noexcept {
    for (; n != 0; --n) {
        const std::uint32_t start = decodeField(p);
        if (codepoint < start) {
            return 0;
        }
        const std::uint32_t length = decodeField(p);
        if (codepoint - start < length) {
            return *p;
        }
        ++p;
    }
    return 0;
}

} // namespace

PropTable::PropTable(const char* path)
    : data(nullptr), size(0), count(0), ownsData(false), entriesOffset(0), startWidth(0),
      lengthWidth(0) {
    load(path);
}

PropTable::~PropTable() {
    if (ownsData && data != nullptr) {
        delete[] data;
    }
}

PropTable::PropTable(PropTable&& other) noexcept
    : data(other.data), size(other.size), count(other.count), ownsData(other.ownsData),
      entriesOffset(other.entriesOffset), startWidth(other.startWidth),
      lengthWidth(other.lengthWidth) {
    other.data = nullptr;
    other.ownsData = false;
}

PropTable& PropTable::operator=(PropTable&& other) noexcept {
    if (&other == this) {
        return *this;
    }
    if (ownsData && data != nullptr) {
        delete[] data;
    }
    data = other.data;
    size = other.size;
    count = other.count;
    ownsData = other.ownsData;
    entriesOffset = other.entriesOffset;
    startWidth = other.startWidth;
    lengthWidth = other.lengthWidth;
    other.data = nullptr;
    other.ownsData = false;
    return *this;
}

bool PropTable::load(const char* path) {
    count = 0;
    if (ownsData && data != nullptr) {
        delete[] data;
    }
    data = nullptr;
    ownsData = false;

    const File file(std::fopen(path, "rb"));
    if (!file) {
        return false;
    }
    const long long length = fileLength(file.get());
    if (length < static_cast<long long>(format::minFileSize) ||
        length > static_cast<long long>(format::maxFileSize)) {
        return false;
    }
    // A failed allocation propagates from here; the file closes as it unwinds.
    data = new unsigned char[static_cast<std::size_t>(length)];
    size = static_cast<std::size_t>(length);
    ownsData = true;
    const std::size_t got = std::fread(data, 1, size, file.get());
    if (got != size) {
        return false;
    }
    const format::TableShape shape = format::checkTable(data, size);
    if (!shape.ok()) {
        return false;
    }
    entriesOffset = static_cast<std::uint8_t>(shape.entriesOffset);
    startWidth = shape.startWidth;
    lengthWidth = shape.lengthWidth;
    count = shape.count;
    return true;
}

std::uint8_t PropTable::getProps(std::uint32_t codepoint) const noexcept {
    if (data == nullptr || count == 0) {
        return 0;
    }
    const unsigned char* first = data + entriesOffset;
    const std::size_t width = std::size_t{startWidth} + lengthWidth + 1;
    switch (startWidth) {
    case 1:
        return searchFixed<1>(first, count, width, codepoint);
    case 2:
        return searchFixed<2>(first, count, width, codepoint);
    case 3:
        return searchFixed<3>(first, count, width, codepoint);
    case 4:
        return searchFixed<4>(first, count, width, codepoint);
    case 5:
        return searchFixed<5>(first, count, width, codepoint);
    default:
        return walkVariable(first, count, codepoint);
    }
}

std::uint32_t PropTable::readVarint(const unsigned char*& p) noexcept {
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
    } while (b & 0x80u);
    return value;
}

} // namespace tavo
