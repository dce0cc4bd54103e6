#include "table_image.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tavo {
namespace image {
namespace {

enum class FieldStatus { ok, runsOff, tooLong };

// readField decodes the varint at data[pos], never reading at or past data[size]. On success pos
// moves past the field and bytes holds its encoded size.
FieldStatus readField(const unsigned char* data, std::size_t size, std::size_t& pos,
                      std::uint32_t& value, std::uint8_t& bytes) noexcept {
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
    const std::uint32_t fileMagic =
        static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
        static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    if (fileMagic != magic) {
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
        for (int field = 0; field < 2; ++field) {
            const std::size_t fieldAt = pos;
            switch (field == 0 ? readField(data, size, pos, start, startBytes)
                               : readField(data, size, pos, length, lengthBytes)) {
            case FieldStatus::runsOff:
                return fail(shape, Fault::entryTruncated, at, i);
            case FieldStatus::tooLong:
                return fail(shape, Fault::fieldTooLong, fieldAt, i);
            case FieldStatus::ok:
                break;
            }
        }
        if (pos >= size) {
            return fail(shape, Fault::entryTruncated, at, i);
        }
        ++pos; // the property byte: any value is allowed
        if (length == 0) {
            return fail(shape, Fault::zeroLength, at, i);
        }
        const std::uint64_t last = std::uint64_t{start} + length - 1;
        if (last > 0xFFFFFFFFu) {
            return fail(shape, Fault::rangeOverflow, at, i);
        }
        if (i == 0) {
            shape.layout.startWidth = startBytes;
            shape.layout.lengthWidth = lengthBytes;
        } else {
            if (start == prevStart) {
                return fail(shape, Fault::duplicateStart, at, i);
            }
            if (start < prevStart) {
                return fail(shape, Fault::unsorted, at, i);
            }
            if (start <= prevLast) {
                return fail(shape, Fault::overlap, at, i);
            }
            fixed = fixed && startBytes == shape.layout.startWidth &&
                    lengthBytes == shape.layout.lengthWidth;
        }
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

bool EntryReader::next(Entry& e) noexcept {
    if (left_ == 0) {
        return false;
    }
    --left_;
    e.offset = pos_;
    // The image was accepted by checkTable, so both fields and the property byte are there.
    const std::size_t unbounded = static_cast<std::size_t>(-1);
    readField(data_, unbounded, pos_, e.start, e.startBytes);
    readField(data_, unbounded, pos_, e.length, e.lengthBytes);
    e.props = data_[pos_++];
    return true;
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

void appendVarint(std::vector<unsigned char>& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i + 1 < width; ++i) {
        out.push_back(static_cast<unsigned char>((value & 0x7Fu) | 0x80u));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

std::vector<Range> readRanges(const unsigned char* data, const TableShape& shape) {
    std::vector<Range> ranges;
    EntryReader reader(data, shape);
    Entry e;
    while (reader.next(e)) {
        ranges.push_back({e.start, e.length, e.props});
    }
    return ranges;
}

std::vector<unsigned char> encodeTable(const std::vector<Range>& ranges, Encoding encoding) {
    std::size_t startWidth = 1;
    std::size_t lengthWidth = 1;
    for (const Range& r : ranges) {
        startWidth = std::max(startWidth, varintLength(r.start));
        lengthWidth = std::max(lengthWidth, varintLength(r.length));
    }
    std::vector<unsigned char> out = {'O', 'V', 'A', 'T', version};
    const auto count = static_cast<std::uint32_t>(ranges.size());
    appendVarint(out, count, varintLength(count));
    const bool fixed = encoding == Encoding::fixed;
    for (const Range& r : ranges) {
        appendVarint(out, r.start, fixed ? startWidth : varintLength(r.start));
        appendVarint(out, r.length, fixed ? lengthWidth : varintLength(r.length));
        out.push_back(r.props);
    }
    return out;
}

namespace {

#if defined(_WIN32)
using FileStat = struct _stat64;
int openFile(const char* path) noexcept { return ::_open(path, _O_RDONLY | _O_BINARY); }
int statFile(int fd, FileStat& st) noexcept { return ::_fstat64(fd, &st); }
bool isRegular(const FileStat& st) noexcept { return (st.st_mode & _S_IFMT) == _S_IFREG; }
long long readSome(int fd, unsigned char* into, std::size_t n) noexcept {
    return ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(n, 0x40000000)));
}
void closeFile(int fd) noexcept { ::_close(fd); }
#else
using FileStat = struct stat;
// Opened without waiting: opening a FIFO that no process writes to would block forever, and such
// a file is refused right after as not a regular file. Reads of a regular file never wait.
int openFile(const char* path) noexcept { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
int statFile(int fd, FileStat& st) noexcept { return ::fstat(fd, &st); }
bool isRegular(const FileStat& st) noexcept { return S_ISREG(st.st_mode); }
long long readSome(int fd, unsigned char* into, std::size_t n) noexcept {
    // Linux reads at most 0x7FFFF000 bytes at once; the caller loops.
    return ::read(fd, into, std::min<std::size_t>(n, 0x40000000));
}
void closeFile(int fd) noexcept { ::close(fd); }
#endif

// Descriptor closes a file descriptor on every way out, an exception's included.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            closeFile(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

// readAll reads up to n bytes into buffer, as many reads as it takes, and returns how many it
// read, or -1 with errno set when a read fails.
long long readAll(int fd, unsigned char* buffer, std::size_t n) noexcept {
    std::size_t got = 0;
    while (got < n) {
        const long long r = readSome(fd, buffer + got, n - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return -1;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

} // namespace

ReadResult readFile(const char* path, std::uint64_t minLength, std::uint64_t maxLength,
                    FileImage& out) {
    out = FileImage{};
    ReadResult result;
    if (path == nullptr) {
        result.status = ReadStatus::cannotOpen;
        result.error = ENOENT;
        return result;
    }
    const Descriptor file(openFile(path));
    if (file.get() < 0) {
        result.status = ReadStatus::cannotOpen;
        result.error = errno;
        return result;
    }
    FileStat st{};
    if (statFile(file.get(), st) != 0 || !isRegular(st) || st.st_size < 0) {
        result.status = ReadStatus::notRegularFile;
        return result;
    }
    // The length in the platform's full width: a file of 4 GiB + 10 bytes is that long.
    result.length = static_cast<std::uint64_t>(st.st_size);
    if (result.length == 0) {
        // Files of /proc report no length whatever they hold.
        unsigned char probe = 0;
        if (readAll(file.get(), &probe, 1) == 1) {
            result.status = ReadStatus::unknownLength;
            return result;
        }
    }
    if (result.length < minLength) {
        result.status = ReadStatus::tooShort;
        return result;
    }
    if (result.length > maxLength ||
        static_cast<std::uint64_t>(static_cast<std::size_t>(result.length)) != result.length) {
        result.status = ReadStatus::tooLarge;
        return result;
    }
    // A failed allocation propagates from here; the file closes as it unwinds.
    const auto size = static_cast<std::size_t>(result.length);
    if (size == 0) {
        return result; // an empty file, asked for: nothing to allocate
    }
    out.bytes.reset(new unsigned char[size]);
    out.size = size;
    const long long got = readAll(file.get(), out.bytes.get(), size);
    if (got < 0) {
        result.status = ReadStatus::readError;
        result.error = errno;
        return result;
    }
    result.got = static_cast<std::size_t>(got);
    if (result.got != size) {
        result.status = ReadStatus::shortRead;
    }
    return result;
}

} // namespace image
} // namespace tavo
