// Helpers that make table images, files and working directories for tests.
#ifndef TAVO_TEST_TABLES_H
#define TAVO_TEST_TABLES_H

#include "table_format.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tavo {
namespace test {

using Bytes = std::vector<unsigned char>;

// TestEntry is one entry to encode; a width of 0 means the field's minimal form, and dirtyTop
// sets bits 4 to 6 of a five-byte field's last byte (bits that the value drops).
struct TestEntry {
    std::uint32_t start;
    std::uint32_t length;
    std::uint8_t props;
    std::uint8_t startWidth = 0;
    std::uint8_t lengthWidth = 0;
    bool dirtyTop = false;
};

// varint encodes value in width bytes (0: minimal), as a table field.
Bytes varint(std::uint32_t value, std::size_t width = 0, bool dirtyTop = false);

// header returns "OVAT", version 1 and the minimal count.
Bytes header(std::uint32_t count);

// image encodes entries after a header that counts them.
Bytes image(const std::vector<TestEntry>& entries);

// acceleratedImage encodes entries as image does and appends an accelerator block, as tavo-table
// writes it.
Bytes acceleratedImage(const std::vector<TestEntry>& entries);

// exampleTable is the three-entry worked example: 09+5 -> 0x02, 20+1 -> 0x02, 30+10 -> 0x01.
Bytes exampleTable();

Bytes operator+(Bytes a, const Bytes& b);

// Widths says how randomEntries encodes its fields.
enum class Widths {
    minimal, // every field in its minimal form
    mixed,   // every field with a width of its own, from minimal to 5 bytes
    fixed,   // one width for all starts and one for all lengths, at least what the largest needs
};

// randomEntries returns up to n sorted, non-overlapping entries with random gaps, lengths and
// property bytes (any value but 0), fewer when they reach 0xFFFFFFFF; five-byte fields sometimes
// carry the bits that the value drops.
std::vector<TestEntry> randomEntries(std::mt19937& rng, std::size_t n, Widths widths);

// manyShortRanges returns ranges of 1 to 12 code points with gaps of 1 to 6 below `below`, each
// with property byte 1, 2 or 3: below U+30000, so many that a block needs more than 256 leaves in
// the BMP and more than 256 leaves above it, and so index entries of two bytes.
std::vector<TestEntry> manyShortRanges(std::mt19937& rng, std::uint32_t below);

// Malformed is an image that breaks one rule of the format, with the fault that checkTable must
// name and the offset where it must find it.
struct Malformed {
    const char* what;
    Bytes bytes;
    image::Fault fault;
    std::size_t offset;
};

// malformedImages returns one or more images for every fault that checkTable names.
std::vector<Malformed> malformedImages();

// TempDir is a fresh directory under the system's temporary directory, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // write stores bytes in the file name under the directory (creating parents) and returns it.
    std::string write(const std::string& name, const Bytes& bytes) const;

private:
    std::filesystem::path path_;
};

// filesUnder returns the paths of everything under dir, relative to it, sorted (a subdirectory and
// what it holds included), so that a test can see that nothing was left behind.
std::vector<std::string> filesUnder(const std::filesystem::path& dir);

Bytes readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const Bytes& bytes);

// shippedTable is the path of the repository's out/props.bin; identifierTable of its
// out/identifier.bin.
std::string shippedTable();
std::string identifierTable();
// sourcePath is the path of a file of the repository, given relative to its top.
std::string sourcePath(const std::string& relative);

} // namespace test
} // namespace tavo

#endif
