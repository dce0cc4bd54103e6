// Loads the table that came with tavo, checks that it loaded, and classifies a few code points
// with it; built with TAVO_EMBEDDED, it does the same with the table compiled into the program by
// tavo-table embed; and it does the same with the library's built-in tables, checking that the
// identifier table names its bits and, with EXPECTED_UNICODE, gives that Unicode version.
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
    status |= classify(tavo::builtinProperties(), "built-in table");
    const tavo::PropTable& ids = tavo::builtinIdentifiers();
    if (ids.findProperty("XID_Start") != tavo::xidStartBit ||
        ids.findProperty("xid-continue") != tavo::xidContinueBit) {
        std::printf("the built-in identifier table does not name XID_Start and XID_Continue\n");
        status = 1;
    }
#ifdef EXPECTED_UNICODE
    if (ids.unicodeVersion() != EXPECTED_UNICODE ||
        tavo::builtinProperties().unicodeVersion() != TAVO_UNICODE_VERSION) {
        std::printf("the built-in tables are not of Unicode %s\n", EXPECTED_UNICODE);
        status = 1;
    }
#endif
    if (status == 0) {
        std::printf("consumer: every check passed\n");
    }
    return status;
}
