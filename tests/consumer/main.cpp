// Loads the table that came with tavo, checks that it loaded, and classifies a few code points
// with it; built with TAVO_EMBEDDED, it does the same with the table compiled into the program by
// tavo-table embed.
#include <tavo.h>

#include <cstdint>
#include <cstdio>

#ifdef TAVO_EMBEDDED
#include "tavo_table.inc"
#endif

namespace {

int classify(const tavo::PropTable& table, const char* what) {
    if (!table.isLoaded()) {
        std::printf("%s: the table did not load\n", what);
        return 1;
    }
    struct {
        std::uint32_t cp;
        unsigned props;
    } const cases[] = {{0x41, 0x01},   {0x4E2D, 0x01}, {0x0660, 0x01}, {0x20, 0x02},
                       {0x3000, 0x02}, {0x40, 0x00},   {0x1F600, 0x00}};
    int failed = 0;
    for (const auto& c : cases) {
        const unsigned got = table.getProps(c.cp);
        if (got != c.props) {
            std::printf("U+%04X: got 0x%02X, want 0x%02X\n", static_cast<unsigned>(c.cp), got,
                        c.props);
            ++failed;
        }
    }
    std::printf("%s: %d of %zu classified as expected\n", what,
                static_cast<int>(sizeof cases / sizeof cases[0]) - failed,
                sizeof cases / sizeof cases[0]);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main() {
    const tavo::PropTable table(TAVO_TABLE);
    int status = classify(table, TAVO_TABLE);
#ifdef TAVO_EMBEDDED
    tavo::PropTable embedded(nullptr);
    embedded.loadImage(tavo_table, sizeof tavo_table);
    status |= classify(embedded, "embedded table");
#endif
    return status;
}
