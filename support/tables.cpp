/*
 * Builds table images byte by byte, well-formed and malformed, and handles the files that tests
 * keep them in. An image is a header with the entry count, then for each entry its start and
 * length as varints and one props byte. The encoders write what they are given without checking
 * it, which lets the same helpers make broken images. The generators only choose entries and field
 * widths; image or acceleratedImage turns those into bytes. All randomness comes from the caller's
 * rng, so the order of draws is part of the result.
 */
#include "tables.h"

#include "table_encoding.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace tavo {
namespace test {

// Width 0 means the shortest encoding; a larger width pads with continuation bytes, so 9 at width
// 2 becomes 89 00. A nonzero width must not be below the shortest one: 128 at width 1 would end in
// 0x80, whose continuation bit runs on into the next field.
Bytes varint(std::uint32_t value, std::size_t width, bool dirtyTop) {
    if (width == 0) {
        width = image::varintLength(value);
    }
    Bytes out;
    for (std::size_t i = 0; i + 1 < width; ++i) {
        out.push_back(static_cast<unsigned char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    unsigned char last = static_cast<unsigned char>(value);
    // The fifth byte carries only bits 28 to 31 of the value, in its low four bits. Setting 0x70
    // fills the three bits above them, which a 32-bit result has no room for, and leaves the
    // continuation bit clear: 0xFFFFFFFF ends in 7F instead of 0F.
    if (width == 5 && dirtyTop) {
        last |= 0x70;
    }
    out.push_back(last);
    return out;
}

// The count is not tied to any entries, so a caller can announce more than it appends. Up to 127
// the header takes 6 bytes.
Bytes header(std::uint32_t count) { return Bytes{'O', 'V', 'A', 'T', 1} + varint(count); }

Bytes image(const std::vector<TestEntry>& entries) {
    Bytes out = header(static_cast<std::uint32_t>(entries.size()));
    for (const TestEntry& e : entries) {
        out = out + varint(e.start, e.startWidth, e.dirtyTop) +
              varint(e.length, e.lengthWidth, e.dirtyTop);
        out.push_back(e.props);
    }
    return out;
}

// The accelerator is appended behind the plain image and computed from the values alone, so padded
// fields in the entries do not change the ranges it is given.
Bytes acceleratedImage(const std::vector<TestEntry>& entries) {
    std::vector<image::Range> ranges;
    ranges.reserve(entries.size());
    for (const TestEntry& e : entries) {
        ranges.push_back({e.start, e.length, e.props});
    }
    Bytes img = image(entries);
    tools::appendAccelerator(img, ranges);
    return img;
}

// Fifteen bytes: 0x09 to 0x0D and 0x20 have props 2, 0x30 to 0x39 have props 1, and the code
// points between them have no entry.
Bytes exampleTable() { return image({{0x09, 5, 0x02}, {0x20, 1, 0x02}, {0x30, 10, 0x01}}); }

// The left side is taken by value and grown, so the caller's vector stays as it was and sums can
// be chained.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ranges are 1 to 12 long with 1 to 6 uncovered code points between them, so neighbours never
// touch. Only starts are held under below: the last range can reach up to below + 10.
std::vector<TestEntry> manyShortRanges(std::mt19937& rng, std::uint32_t below) {
    std::vector<TestEntry> entries;
    for (std::uint32_t cp = 0; cp < below;) {
        const auto length = 1 + static_cast<std::uint32_t>(rng() % 12);
        entries.push_back({cp, length, static_cast<std::uint8_t>(1 + rng() % 3)});
        cp += length + 1 + static_cast<std::uint32_t>(rng() % 6);
    }
    return entries;
}

std::vector<TestEntry> randomEntries(std::mt19937& rng, std::size_t n, Widths widths) {
    const bool fixedWidths = widths == Widths::fixed;
    std::vector<TestEntry> entries;
    // Spread the entries over a random part of the 32-bit space, sometimes all of it.
    const int spanBits = std::uniform_int_distribution<int>(8, 32)(rng);
    const std::uint64_t span = (std::uint64_t{1} << spanBits);
    // One entry and the gap after it take at most step code points. For n = 3 and a span of 256,
    // step is 64, so gaps are 0 to 32 and lengths 1 to 32. The floor of 2 keeps step / 2 at 1 or
    // more when n is large for the span. A gap of 0 makes two ranges adjacent.
    const std::uint64_t step = std::max<std::uint64_t>(2, span / (n + 1));
    std::uniform_int_distribution<std::uint64_t> gap(0, step / 2);
    std::uniform_int_distribution<std::uint64_t> len(1, std::max<std::uint64_t>(1, step / 2));
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> extra(0, 2);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uint64_t next = gap(rng);
    for (std::size_t i = 0; i < n && next <= 0xFFFFFFFFu; ++i) {
        std::uint64_t length = len(rng);
        // The sums are 64-bit so that passing 0xFFFFFFFF shows instead of wrapping; the length is
        // cut to end there at the latest.
        length = std::min<std::uint64_t>(length, 0x100000000ull - next);
        entries.push_back({static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(length),
                           static_cast<std::uint8_t>(byte(rng))});
        next += length + gap(rng);
    }
    if (!entries.empty() && coin(rng) == 0 && entries.back().start < 0xFFFFFFFFu) {
        // Let the last range end exactly at 0xFFFFFFFF.
        entries.back().length = static_cast<std::uint32_t>(0x100000000ull - entries.back().start);
    }
    // The widest shortest encoding of any start and of any length, since a shared width must hold
    // them all. This has to follow the change to the last range above, which can make its length
    // need more bytes.
    std::uint8_t sw = 1;
    std::uint8_t lw = 1;
    for (const TestEntry& e : entries) {
        sw = std::max<std::uint8_t>(sw, static_cast<std::uint8_t>(image::varintLength(e.start)));
        lw = std::max<std::uint8_t>(lw, static_cast<std::uint8_t>(image::varintLength(e.length)));
    }
    const bool dirty = coin(rng) == 0;
    if (fixedWidths) {
        // Up to two bytes of padding, but never more than the five a 32-bit field may take.
        sw = static_cast<std::uint8_t>(std::min(5, sw + extra(rng)));
        lw = static_cast<std::uint8_t>(std::min(5, lw + extra(rng)));
    }
    for (TestEntry& e : entries) {
        if (widths == Widths::minimal) {
            continue;
        }
        if (fixedWidths) {
            e.startWidth = sw;
            e.lengthWidth = lw;
        } else {
            const int ms = static_cast<int>(image::varintLength(e.start));
            const int ml = static_cast<int>(image::varintLength(e.length));
            // Each field draws its own width, from its shortest encoding up to 5, so entries of
            // one image differ in size.
            e.startWidth =
                static_cast<std::uint8_t>(std::uniform_int_distribution<int>(ms, 5)(rng));
            e.lengthWidth =
                static_cast<std::uint8_t>(std::uniform_int_distribution<int>(ml, 5)(rng));
        }
        // This shows only in fields written five bytes wide; varint ignores it for the others.
        e.dirtyTop = dirty;
    }
    return entries;
}

// Each row pairs an image with the fault expected and the byte offset where it lies. Faults
// between entries point at the later one. In the last row the header takes 6 bytes, the first
// entry 3 and the second 4, as its start 9 is padded to 89 00; the third entry therefore begins at
// 13, and its start 0x0A falls inside the second range, 0x09 to 0x0D.
std::vector<Malformed> malformedImages() {
    using image::Fault;
    // The header without its count, for rows that spell out count bytes varint would not produce.
    const Bytes h = Bytes{'O', 'V', 'A', 'T', 1};
    return {
        {"empty file", {}, Fault::emptyFile, 0},
        {"five bytes", {'O', 'V', 'A', 'T', 1}, Fault::shortFile, 0},
        {"wrong magic", Bytes{'T', 'A', 'V', 'O', 1, 0}, Fault::badMagic, 0},
        {"version 2", Bytes{'O', 'V', 'A', 'T', 2, 0}, Fault::badVersion, 4},
        {"version 0", Bytes{'O', 'V', 'A', 'T', 0, 0}, Fault::badVersion, 4},
        {"count runs off the file", h + Bytes{0x80}, Fault::countRunsOff, 5},
        {"count 128 without its second byte", h + Bytes{0x80, 0x80}, Fault::countRunsOff, 5},
        {"six-byte count", h + Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}, Fault::countTooLong,
         5},
        {"padded count", h + Bytes{0x81, 0x00, 0x09, 0x05, 0x02}, Fault::paddedCount, 5},
        {"padded zero count", h + Bytes{0x80, 0x00}, Fault::paddedCount, 5},
        {"count past the entries", header(2) + Bytes{0x09, 0x05, 0x02}, Fault::countPastEnd, 9},
        {"count far past the file", header(0xFFFFFFFF) + Bytes{0x09, 0x05, 0x02},
         Fault::countPastEnd, 13},
        {"entry without its props", header(1) + Bytes{0x09, 0x05}, Fault::entryTruncated, 6},
        {"entry without its length", header(1) + Bytes{0x09}, Fault::entryTruncated, 6},
        {"start runs off the file", header(1) + Bytes{0x89, 0x80}, Fault::entryTruncated, 6},
        {"six-byte start", header(1) + Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01, 0x01},
         Fault::fieldTooLong, 6},
        {"six-byte length", header(1) + Bytes{0x01, 0x81, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01},
         Fault::fieldTooLong, 7},
        {"zero length", header(1) + Bytes{0x09, 0x00, 0x02}, Fault::zeroLength, 6},
        {"range past 0xFFFFFFFF", header(1) + varint(0xFFFFFFFF) + Bytes{0x02, 0x01},
         Fault::rangeOverflow, 6},
        {"duplicate start", header(2) + Bytes{0x09, 0x01, 0x02, 0x09, 0x01, 0x02},
         Fault::duplicateStart, 9},
        {"unsorted", header(2) + Bytes{0x20, 0x01, 0x02, 0x09, 0x05, 0x02}, Fault::unsorted, 9},
        {"overlapping", header(2) + Bytes{0x09, 0x05, 0x02, 0x0D, 0x01, 0x02}, Fault::overlap, 9},
        {"overlap after a padded start",
         header(3) + Bytes{0x01, 0x01, 0x01, 0x89, 0x00, 0x05, 0x02, 0x0A, 0x01, 0x02},
         Fault::overlap, 13},
    };
}

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("tavo-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        // False means that the name already exists, perhaps left by an earlier process with the
        // same id, so the next serial is tried. Other failures throw, which ends the loop.
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken permissions off the directory, and without them its contents could not
    // be removed. The error code keeps both calls from throwing out of the destructor on a file
    // system error.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
    const auto file = path_ / name;
    // Lets name contain subdirectories, such as "a/b.bin".
    std::filesystem::create_directories(file.parent_path());
    writeBytes(file, bytes);
    return file.string();
}

// Directories are listed along with files, relative to dir and with forward slashes. Sorting is
// needed because iteration order is unspecified, and callers can then compare whole lists.
std::vector<std::string> filesUnder(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        names.push_back(e.path().lexically_relative(dir).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An empty file gives empty Bytes; a file that cannot be opened throws, so the two stay distinct.
Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// The paths are joined by the compiler as adjacent literals, so TAVO_SOURCE_DIR must be defined as
// a quoted string.
std::string shippedTable() { return TAVO_SOURCE_DIR "/out/props.bin"; }
std::string identifierTable() { return TAVO_SOURCE_DIR "/out/identifier.bin"; }
std::string sourcePath(const std::string& relative) { return TAVO_SOURCE_DIR "/" + relative; }

} // namespace test
} // namespace tavo
