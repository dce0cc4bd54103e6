#include "table_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// loadLE32 reads a little-endian 32-bit value.
std::uint32_t loadLE32(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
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
    if (loadLE32(data) != magic) {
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

void appendLE32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

constexpr std::uint32_t leafCodepoints = 1u << leafShift;

// Leaf is the bitmaps of one 128-code-point block, plane by plane, each as two 64-bit words: bit
// i of a word is the bit of code point (block * 128 + 64 * word + i), so that word w holds the
// plane's bytes 8w .. 8w + 7 read as a little-endian value.
struct Leaf {
    std::uint64_t planes[8][2];
};

// setBits sets the bits first..last (0 to 127) of a plane.
void setBits(std::uint64_t* plane, unsigned first, unsigned last) noexcept {
    for (unsigned w = first >> 6; w <= last >> 6; ++w) {
        const unsigned lo = w == first >> 6 ? first & 63 : 0;
        const unsigned hi = w == last >> 6 ? last & 63 : 63;
        plane[w] |= (~std::uint64_t{0} >> (63 - hi + lo)) << lo;
    }
}

// sameBits reports whether two leaves have the same bits in their first `planes` planes.
bool sameBits(const Leaf& a, const Leaf& b, unsigned planes) noexcept {
    for (unsigned p = 0; p < planes; ++p) {
        if (a.planes[p][0] != b.planes[p][0] || a.planes[p][1] != b.planes[p][1]) {
            return false;
        }
    }
    return true;
}

// interleave writes a leaf as the block stores it: 16 groups of `planes` bytes, byte p of group j
// holding plane p's bits of code points 8j .. 8j+7.
void interleave(const Leaf& leaf, unsigned planes, unsigned char* out) noexcept {
    for (unsigned j = 0; j < groupsPerLeaf; ++j) {
        for (unsigned p = 0; p < planes; ++p) {
            out[j * planes + p] =
                static_cast<unsigned char>(leaf.planes[p][j / 8] >> (8 * (j % 8)));
        }
    }
}

// LeafMaker turns ranges, taken in ascending order from a source (bool next(Range&)), into the
// leaves of consecutive blocks, from block 0 on.
template <typename Source>
class LeafMaker {
public:
    explicit LeafMaker(Source source) noexcept : source_(source) { have_ = source_(range_); }

    // make fills leaf with the bits of block (code points block * 128 .. + 127) in planes
    // planes; it returns false, with the code point in lost, when a range there has a bit that
    // no plane holds.
    bool make(std::uint32_t block, unsigned planes, Leaf& leaf, std::uint32_t& lost) noexcept {
        for (unsigned p = 0; p < planes; ++p) {
            leaf.planes[p][0] = 0;
            leaf.planes[p][1] = 0;
        }
        const std::uint64_t first = std::uint64_t{block} << leafShift;
        const std::uint64_t end = first + leafCodepoints;
        while (have_ && range_.start < end) {
            const std::uint64_t last = std::uint64_t{range_.start} + range_.length - 1;
            if (last >= first) {
                if ((unsigned{range_.props} >> planes) != 0) {
                    lost = static_cast<std::uint32_t>(std::max<std::uint64_t>(range_.start, first));
                    return false;
                }
                const auto a =
                    static_cast<unsigned>(std::max<std::uint64_t>(range_.start, first) - first);
                const auto b =
                    static_cast<unsigned>(std::min<std::uint64_t>(last, end - 1) - first);
                for (unsigned p = 0; p < planes; ++p) {
                    if (((unsigned{range_.props} >> p) & 1u) != 0) {
                        setBits(leaf.planes[p], a, b);
                    }
                }
            }
            if (last >= end) {
                break; // the range goes on into the next block
            }
            have_ = source_(range_);
        }
        return true;
    }

private:
    Source source_;
    Range range_;
    bool have_ = false;
};

template <typename Source>
LeafMaker<Source> makeLeaves(Source source) noexcept {
    return LeafMaker<Source>(source);
}

Accelerator blockFault(Accelerator a, AcceleratorFault fault, std::size_t offset) noexcept {
    a.fault = fault;
    a.offset = offset;
    return a;
}

} // namespace

Accelerator checkAccelerator(const unsigned char* data, std::size_t size,
                             const TableShape& shape) noexcept {
    Accelerator a;
    const std::size_t at = shape.entriesEnd;
    a.offset = at;
    if (!shape.ok() || at >= size) {
        return blockFault(a, AcceleratorFault::absent, at);
    }
    const std::size_t left = size - at;
    const unsigned char* b = data + at;
    if (left < sizeof acceleratorSignature ||
        !std::equal(b, b + sizeof acceleratorSignature, acceleratorSignature)) {
        return blockFault(a, AcceleratorFault::notABlock, at);
    }
    if (left < acceleratorHeaderSize) {
        return blockFault(a, AcceleratorFault::truncated, size);
    }
    if (b[4] != acceleratorVersion) {
        return blockFault(a, AcceleratorFault::badVersion, at + 4);
    }
    a.planes = b[5];
    if (a.planes != 2 && a.planes != 4 && a.planes != 8) {
        return blockFault(a, AcceleratorFault::badPlanes, at + 5);
    }
    if (b[6] != leafShift || b[7] != 0) {
        return blockFault(a, AcceleratorFault::badShift, at + 6);
    }
    a.limit = loadLE32(b + 8);
    if (a.limit == 0 || a.limit % leafCodepoints != 0 || a.limit > 0x110000) {
        return blockFault(a, AcceleratorFault::badLimit, at + 8);
    }
    a.leaves = loadLE32(b + 12);
    if (a.leaves == 0 || a.leaves > 256) {
        return blockFault(a, AcceleratorFault::badLeafCount, at + 12);
    }
    const std::size_t blocks = a.limit >> leafShift;
    a.indexOffset = at + acceleratorHeaderSize;
    a.leavesOffset = a.indexOffset + blocks;
    const std::size_t leafBytes = groupsPerLeaf * a.planes;
    a.size = acceleratorHeaderSize + blocks + a.leaves * leafBytes + acceleratorTailSize;
    if (a.size > left) {
        return blockFault(a, AcceleratorFault::truncated, size);
    }
    const unsigned char* index = data + a.indexOffset;
    const unsigned char* leaves = data + a.leavesOffset;
    EntryReader reader(data, shape);
    auto maker = makeLeaves([&reader](Range& r) noexcept {
        Entry e;
        if (!reader.next(e)) {
            return false;
        }
        r = Range{e.start, e.length, e.props};
        return true;
    });
    // Runs of blocks alike (unassigned areas, CJK) name one leaf: a block with the leaf and the
    // bits of the block before it needs no second comparison.
    Leaf previous{};
    std::size_t previousLeaf = 256;
    for (std::size_t block = 0; block < blocks; ++block) {
        if (index[block] >= a.leaves) {
            return blockFault(a, AcceleratorFault::badIndex, a.indexOffset + block);
        }
        Leaf want; // NOLINT(cppcoreguidelines-pro-type-member-init): make fills the planes compared
        std::uint32_t lost = 0;
        if (!maker.make(static_cast<std::uint32_t>(block), a.planes, want, lost)) {
            a.codepoint = lost;
            return blockFault(a, AcceleratorFault::lostBits, a.indexOffset + block);
        }
        if (index[block] == previousLeaf && sameBits(want, previous, a.planes)) {
            continue;
        }
        previous = want;
        previousLeaf = index[block];
        const unsigned char* leaf = leaves + std::size_t{index[block]} * leafBytes;
        unsigned char expected[groupsPerLeaf * 8];
        interleave(want, a.planes, expected);
        if (!std::equal(leaf, leaf + leafBytes, expected)) {
            // Name the first code point that differs, and the byte that holds its bit.
            std::size_t i = 0;
            while (leaf[i] == expected[i]) {
                ++i;
            }
            const unsigned diff = static_cast<unsigned>(leaf[i] ^ expected[i]);
            unsigned bit = 0;
            while (((diff >> bit) & 1u) == 0) {
                ++bit;
            }
            a.codepoint =
                static_cast<std::uint32_t>((block << leafShift) + (i / a.planes) * 8 + bit);
            return blockFault(a, AcceleratorFault::mismatch,
                              static_cast<std::size_t>(leaf - data) + i);
        }
    }
    const unsigned char* tail = data + a.leavesOffset + a.leaves * leafBytes;
    for (std::size_t i = 0; i < acceleratorTailSize; ++i) {
        if (tail[i] != 0) {
            return blockFault(a, AcceleratorFault::badTail,
                              static_cast<std::size_t>(tail - data) + i);
        }
    }
    a.fault = AcceleratorFault::none;
    a.offset = at;
    return a;
}

void appendAccelerator(std::vector<unsigned char>& image, const std::vector<Range>& ranges) {
    // The planes of every bit up to the highest that the ranges in the BMP use, two at least.
    unsigned used = 0x03;
    for (const Range& r : ranges) {
        if (r.start < 0x10000) {
            used |= r.props;
        }
    }
    unsigned planes = 2;
    while ((used >> planes) != 0) {
        planes *= 2;
    }
    std::vector<Leaf> leaves;
    std::vector<unsigned char> index;
    std::size_t next = 0;
    auto maker = makeLeaves([&ranges, &next](Range& r) noexcept {
        if (next == ranges.size()) {
            return false;
        }
        r = ranges[next++];
        return true;
    });
    for (std::uint32_t block = 0; block < (0x10000u >> leafShift); ++block) {
        Leaf leaf; // NOLINT(cppcoreguidelines-pro-type-member-init): make fills the planes used
        std::uint32_t lost = 0;
        if (!maker.make(block, planes, leaf, lost)) {
            break; // cannot happen: the planes hold every bit used in the BMP
        }
        // Leaves are numbered in the order they first appear, so the block is deterministic.
        std::size_t n = 0;
        while (n < leaves.size() && !sameBits(leaf, leaves[n], planes)) {
            ++n;
        }
        if (n == leaves.size()) {
            if (n == 256) {
                break; // the block covers the code points below this one
            }
            leaves.push_back(leaf);
        }
        index.push_back(static_cast<unsigned char>(n));
    }
    image.insert(image.end(), std::begin(acceleratorSignature), std::end(acceleratorSignature));
    image.push_back(acceleratorVersion);
    image.push_back(static_cast<unsigned char>(planes));
    image.push_back(static_cast<unsigned char>(leafShift));
    image.push_back(0);
    appendLE32(image, static_cast<std::uint32_t>(index.size()) << leafShift);
    appendLE32(image, static_cast<std::uint32_t>(leaves.size()));
    image.insert(image.end(), index.begin(), index.end());
    for (const Leaf& leaf : leaves) {
        unsigned char bytes[groupsPerLeaf * 8];
        interleave(leaf, planes, bytes);
        image.insert(image.end(), bytes, bytes + groupsPerLeaf * planes);
    }
    image.insert(image.end(), acceleratorTailSize, 0);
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
