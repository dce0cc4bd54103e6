// Runs "tavo-table check" and "tavo-table dump" on arbitrary bytes: they must succeed exactly on
// the images the library accepts, fail with status 1 and a message otherwise, and dump one line
// per entry.
#include "memory_file.h"
#include "tablekit.h"

#include <algorithm>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.set(data, size);
    const tavo::image::TableShape shape = tavo::image::checkTable(data, size);
    for (const char* command : {"check", "dump"}) {
        const char* argv[] = {"tavo-table", command, file.path()};
        std::ostringstream out;
        std::ostringstream err;
        const int status = tavo::tools::run(3, argv, out, err);
        require(status == (shape.ok() ? 0 : 1), "the status follows checkTable's verdict");
        require(shape.ok() == err.str().empty(),
                "a refused table gets a message, an accepted none");
        if (shape.ok() && command[0] == 'd') {
            const std::string text = out.str();
            require(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) ==
                        shape.count,
                    "dump prints one line per entry");
        }
    }
    return 0;
}
