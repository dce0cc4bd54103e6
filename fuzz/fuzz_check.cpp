// Runs "tavo-table check" and "tavo-table dump" on arbitrary bytes: dump must succeed exactly on
// the images the library accepts, and check on those whose parts after the entries are whole too
// (check --lenient on all that the library accepts); both fail with status 1 and a message
// otherwise, and dump prints its description line, then one line per entry.
#include "memory_file.h"
#include "tablekit.h"

#include <algorithm>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.set(data, size);
    const tavo::image::TableShape shape = tavo::image::checkTable(data, size);
    // The library's verdict: a table with a damaged normalization part is refused whole.
    tavo::PropTable table;
    const bool loads = table.loadImage(data, size);
    const bool whole = loads && tavo::tools::partsFaultText(data, size, shape).empty();
    const struct {
        std::vector<const char*> args;
        bool accepted;
    } runs[] = {
        {{"check", file.path()}, whole},
        {{"check", "--lenient", file.path()}, loads},
        {{"dump", file.path()}, loads},
    };
    for (const auto& r : runs) {
        std::vector<const char*> argv = {"tavo-table"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        std::ostringstream out;
        std::ostringstream err;
        const int status = tavo::tools::run(static_cast<int>(argv.size()), argv.data(), out, err);
        require(status == (r.accepted ? 0 : 1), "the status follows the library's verdict");
        require(r.accepted == err.str().empty(),
                "a refused table gets a message, an accepted none");
        if (r.accepted && r.args[0][0] == 'd') {
            const std::string text = out.str();
            require(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) ==
                        shape.count + 1,
                    "dump prints its description and one line per entry");
        }
    }
    return 0;
}
