// Prepares the directories that the driver's report tests run test_tavo from: each is
// CASE/run, beside CASE/out holding that case's props.bin (or none).
//   tavo_driver_fixtures DIR SHIPPED_TABLE
#include "tablekit.h"
#include "tables.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using tavo::test::Bytes;
namespace fs = std::filesystem;

// Clearing root first keeps a props.bin from an earlier run out of a case that should have none. A
// null table creates no out directory at all, whereas an empty one still writes a file of zero
// bytes.
void prepare(const fs::path& dir, const char* name, const Bytes* table) {
    const fs::path root = dir / name;
    fs::remove_all(root);
    fs::create_directories(root / "run");
    if (table != nullptr) {
        fs::create_directories(root / "out");
        tavo::test::writeBytes(root / "out" / "props.bin", *table);
    }
}

// withByte returns the table image with codepoint's property byte replaced by props.
Bytes withByte(const Bytes& image, std::uint32_t codepoint, std::uint8_t props) {
    // The verdict is not tested here, so image must already have passed checkTable, as main makes
    // sure.
    const tavo::image::TableShape shape = tavo::image::checkTable(image.data(), image.size());
    // One byte per code point; those that no range covers stay 0.
    std::vector<std::uint8_t> bytes(tavo::tools::codepointLimit, 0);
    for (const tavo::image::Range& r : tavo::tools::readRanges(image.data(), shape)) {
        // The sum is taken in std::size_t because a 32-bit one could wrap to 0 for a range ending
        // at 0xFFFFFFFF.
        for (std::size_t cp = r.start; cp < std::size_t{r.start} + r.length; ++cp) {
            bytes.at(cp) = r.props;
        }
    }
    // This must follow the loop, which would otherwise write the old byte back.
    bytes.at(codepoint) = props;
    return tavo::tools::encodeTable(tavo::tools::collectRanges(bytes),
                                    tavo::tools::Encoding::fixed);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavo_driver_fixtures DIR SHIPPED_TABLE\n");
        return 2;
    }
    const fs::path dir = argv[1];
    const Bytes shipped = tavo::test::readBytes(argv[2]);
    if (!tavo::image::checkTable(shipped.data(), shipped.size()).ok()) {
        std::fprintf(stderr, "tavo_driver_fixtures: %s is not a well-formed table\n", argv[2]);
        return 1;
    }
    // Six bytes with a count of 0 are the shortest table, so only the version byte is wrong.
    const Bytes version2 = {'O', 'V', 'A', 'T', 2, 0};
    const Bytes reversedMagic = {'T', 'A', 'V', 'O', 1, 0};
    const Bytes empty;
    // 0x03 sets both the alphanumeric bit (0x01) and the whitespace bit (0x02) on U+0020.
    const Bytes spaceBoth = withByte(shipped, 0x20, 0x03);
    prepare(dir, "shipped", &shipped);
    prepare(dir, "missing", nullptr);
    prepare(dir, "version2", &version2);
    prepare(dir, "reversed-magic", &reversedMagic);
    prepare(dir, "empty", &empty);
    prepare(dir, "space-both", &spaceBoth);
    return 0;
}
