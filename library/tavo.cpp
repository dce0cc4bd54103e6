#include "tavo.h"

#include "tavo_format.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif
#include <type_traits>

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

// openForReading opens path for reading in binary mode ("rb") without waiting: opening a FIFO
// that no process writes to would block forever, and such a file is refused right after as not a
// regular file.
std::FILE* openForReading(const char* path) noexcept {
#if defined(_WIN32)
    return std::fopen(path, "rb");
#else
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // Only the open had to be non-blocking; the stream then reads as fopen's would.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        ::close(fd);
    }
    return f;
#endif
}

// fileLength returns the length of the open regular file f and leaves it positioned at its start,
// or returns -1 when f is not a regular file (a directory, a device, a pipe) or has no length.
// The position is taken in the platform's full width: a file of 4 GiB + 10 bytes is that long.
long long fileLength(std::FILE* f) noexcept {
#if defined(_WIN32)
    struct _stat64 st {};
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    if (_fseeki64(f, 0, SEEK_END) != 0) {
        return -1;
    }
    const long long length = _ftelli64(f);
    _fseeki64(f, 0, SEEK_SET);
#else
    struct stat st {};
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

// Little-endian loads of unaligned words. GCC 12 does not always fuse a byte-by-byte load into
// one instruction, and a fused load halves the cost of a probe, so the bytes are copied whole and
// swapped where the host is big-endian.
template <typename Word>
inline Word loadLE(const unsigned char* p) noexcept {
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8, "a 32- or 64-bit word");
    Word v = 0;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof(Word) == 4) {
        v = __builtin_bswap32(v);
    } else {
        v = __builtin_bswap64(v);
    }
#endif
    return v;
}

// FixedStart<SW> compares start fields of SW bytes in their encoded form, for tables whose
// entries all have the same layout: probe(entry) <= key(codepoint) exactly when the entry's start
// is at or below codepoint. A start field's raw bytes order as its values do, because every start
// field carries the same continuation bits and holds its most significant group in its last byte.
// probe loads a whole word that ends with the field's last byte; the word begins up to 3 bytes
// before the entry, in the previous entry or the header (entry 0 begins at offset 6 or later, so
// those bytes exist). They land below the field, and the key's bytes below it are all ones, so
// they never change a comparison; that saves masking them off on every probe (about 16% of a
// search on the shipped table, measured by tavo_bench).
template <unsigned SW>
struct FixedStart {
    using Word = std::conditional_t<(SW > 4), std::uint64_t, std::uint32_t>;
    static constexpr unsigned wordBytes = sizeof(Word);
    static constexpr unsigned junkBits = 8 * (wordBytes - SW);

    static Word probe(const unsigned char* entry) noexcept {
        if constexpr (SW > 4) {
            // Bits 4 to 6 of a fifth byte do not belong to the value.
            return loadLE<Word>(entry + SW - wordBytes) & ~(Word{0x70} << 56);
        } else {
            return loadLE<Word>(entry + SW - wordBytes);
        }
    }

    static Word key(std::uint32_t codepoint) noexcept {
        if (SW < 5 && (std::uint64_t{codepoint} >> (7 * SW)) != 0) {
            return ~Word{0}; // needs more than SW bytes: above every start
        }
        Word k = 0;
        for (unsigned i = 0; i < SW; ++i) {
            Word group = (codepoint >> (7 * i)) & 0x7Fu;
            if (i + 1 < SW) {
                group |= 0x80u;
            }
            k |= group << (8 * i);
        }
        return (k << junkBits) | ((Word{1} << junkBits) - 1);
    }
};

// checkEntry returns the property byte of the fixed-layout entry at e if it covers codepoint;
// LW is the width of its length field, or 0 when only the table knows it.
template <unsigned SW, unsigned LW>
inline std::uint8_t checkEntry(const unsigned char* e, std::uint32_t codepoint) noexcept {
    std::uint32_t start = 0;
    for (unsigned i = 0; i < SW; ++i) {
        start |= static_cast<std::uint32_t>(e[i] & 0x7Fu) << (7 * i);
    }
    const unsigned char* p = e + SW;
    std::uint32_t length = 0;
    if constexpr (LW == 0) {
        length = PropTable::readVarint(p);
    } else {
        for (unsigned i = 0; i < LW; ++i) {
            length |= static_cast<std::uint32_t>(p[i] & 0x7Fu) << (7 * i);
        }
        p += LW;
    }
    // start + length - 1 <= 0xFFFFFFFF holds in an accepted table, so this cannot wrap.
    return codepoint >= start && codepoint - start < length ? *p : 0;
}

// frontWindow is how many leading entries a search walks before it searches the rest. On
// the shipped table the first 8 entries cover U+0000..U+00B4, and walking them answers printable
// ASCII in about 4.5 ns instead of 16 ns per code point for the binary search (tavo_bench), for
// the price of one probe on every other code point.
constexpr std::size_t frontWindow = 8;

// searchFixed finds the last entry that starts at or before codepoint, in a table whose entries
// are all `width` bytes with SW-byte start fields, so that entry i is at first + i * width. Past
// the front window it searches without branches on the data, so no code point costs a
// mispredicted branch: the window [base, base + n) that holds the answer shrinks by the same
// amount whatever each comparison says. Each round probes three quarter points at once and keeps
// one quarter, choosing it with two levels of conditional moves; a probe's latency (load and
// compare) is then paid once per two bits instead of once per bit, which makes a search of the
// shipped table about 20% faster than a binary one (13.6 against 16 ns for CJK, tavo_bench).
//
// LW is the width of the length fields when the caller knows it at compile time, else 0; the
// layout that tavo-table writes for Unicode (3-byte starts and lengths, 7-byte entries) has its
// own instance, which measured about 10% faster than one that reads the width from the table.
template <unsigned SW, unsigned LW = 0>
std::uint8_t searchFixed(const unsigned char* first, std::size_t n, std::size_t tableWidth,
                         std::uint32_t codepoint) noexcept {
    using F = FixedStart<SW>;
    const std::size_t width = LW == 0 ? tableWidth : SW + LW + 1;
    const typename F::Word key = F::key(codepoint);
    const unsigned char* base = first;
    if (n > frontWindow) {
        const unsigned char* edge = first + frontWindow * width;
        if (key < F::probe(edge)) {
            // The entry at the edge starts past codepoint, so the walk stops there at the latest.
            const unsigned char* p = first + width;
            while (F::probe(p) <= key) {
                p += width;
            }
            return checkEntry<SW, LW>(p - width, codepoint);
        }
        base = edge;
        n -= frontWindow;
    }
    while (n >= 4) {
        const std::size_t quarter = n / 4;
        const std::size_t step = quarter * width;
        const unsigned char* p1 = base + step;
        const unsigned char* p2 = p1 + step;
        const unsigned char* p3 = p2 + step;
        // Starts ascend, so the three comparisons are monotone: c3 implies c2 implies c1.
        const bool c1 = F::probe(p1) <= key;
        const bool c2 = F::probe(p2) <= key;
        const bool c3 = F::probe(p3) <= key;
        const unsigned char* upper = c3 ? p3 : p2;
        const unsigned char* lower = c1 ? p1 : base;
        base = c2 ? upper : lower;
        n -= 3 * quarter;
    }
    while (n > 1) {
        const std::size_t half = n / 2;
        const unsigned char* probe = base + half * width;
        base = F::probe(probe) <= key ? probe : base;
        n -= half;
    }
    return checkEntry<SW, LW>(base, codepoint);
}

// walkVariable reads entries from the first one and stops at the entry that covers codepoint or
// at the first one that starts past it: an unindexed varint table cannot be entered anywhere but
// at its first entry, and this walk visits no entry after its target, where a binary search that
// walks from the first entry for every probe visits many. On the compact Unicode table it answers
// printable ASCII in 8.6 ns (about ICU's time) and uniform code points 9 times faster than such a
// binary search even before the check past the last range (2.1 against 19 us, tavo_bench).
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
      lengthWidth(0), lastCodepoint(0) {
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
      lengthWidth(other.lengthWidth), lastCodepoint(other.lastCodepoint) {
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
    lastCodepoint = other.lastCodepoint;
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

    const File file(openForReading(path));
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
    lastCodepoint = shape.lastCodepoint;
    count = shape.count;
    return true;
}

std::uint8_t PropTable::getProps(std::uint32_t codepoint) const noexcept {
    // Past the last range nothing can match; every search of an empty table ends here too. On
    // the shipped table that is most of the uniform workload (planes 4 to 16), which this answers
    // in 4.5 ns instead of about 18 (tavo_bench).
    if (data == nullptr || count == 0 || codepoint > lastCodepoint) {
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
        return lengthWidth == 3 ? searchFixed<3, 3>(first, count, width, codepoint)
                                : searchFixed<3>(first, count, width, codepoint);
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
