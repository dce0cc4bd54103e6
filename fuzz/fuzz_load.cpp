// Loads arbitrary bytes as a table. Where they form a well-formed table, every answer must equal
// the plain baseline lookup's; where they don't, load must refuse them and every answer be 0.
#include "reference_lookup.h"
#include "memory_file.h"
#include "tavo.h"
#include "table_image.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.set(data, size);
    tavo::PropTable table(file.path());
    const bool loaded = table.load(file.path());
    const tavo::image::TableShape shape = tavo::image::checkTable(data, size);
    require(loaded == shape.ok(), "load accepts exactly the images that checkTable accepts");

    std::vector<std::uint32_t> probes = {0, 1, 0x41, 0x7F, 0x80, 0x10FFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    if (shape.ok()) {
        tavo::image::EntryReader reader(data, shape);
        tavo::image::Entry e;
        for (int i = 0; i < 256 && reader.next(e); ++i) {
            const std::uint32_t last = e.start + (e.length - 1);
            for (std::uint32_t cp :
                 {e.start - 1, e.start, e.start + e.length / 2, last, last + 1}) {
                probes.push_back(cp);
            }
        }
    }
    // A few code points taken from the input itself.
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        probes.push_back(std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 |
                         std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24);
    }
    for (std::uint32_t cp : probes) {
        const unsigned want = shape.ok() ? tavo::reference::getProps(data, shape.count, cp) : 0;
        require(table.getProps(cp) == want, "getProps equals the baseline lookup");
    }
    return 0;
}
