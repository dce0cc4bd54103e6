// Loads the table that came with tavo and classifies a few code points with it.
#include <tavo.h>

#include <cstdio>

int main() {
    const tavo::PropTable table(TAVO_TABLE);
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
    std::printf("%s: %d of %zu classified as expected\n", TAVO_TABLE,
                static_cast<int>(sizeof cases / sizeof cases[0]) - failed,
                sizeof cases / sizeof cases[0]);
    return failed == 0 ? 0 : 1;
}
