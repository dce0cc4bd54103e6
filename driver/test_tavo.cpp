// test_tavo: runs tavo's 46 conformance cases against the table at "../out/props.bin" and reports
// each one. Start it from a directory beside out/. Exit status 0 when every case passes, else 1.
#include "tavo.h"

#include <cstdint>
#include <cstdio>

namespace {

// Checks two classifiers against fixed expectations. main holds one array of cases per classifier
// and hands each to runCases with the function to call. Both runs add to the same two counters,
// which feed the summary and the exit status.
struct TestCase {
    std::uint32_t codepoint;
    bool expected;
    // Only printed as a label; the verdict depends on the other two fields.
    const char* name;
};

const char* word(bool b) { return b ? "true" : "false"; }

// Taking the array by reference lets N be deduced, so a row can be added to a table without
// updating a count.
template <std::size_t N>
void runCases(const TestCase (&cases)[N], bool (*classify)(std::uint32_t), std::int32_t& passed,
              std::int32_t& failed) {
    for (const TestCase& c : cases) {
        const bool got = classify(c.codepoint);
        if (got == c.expected) {
            // %04X pads to at least four digits and never truncates: 0x41 prints as U+0041,
            // 0x1F600 as U+1F600.
            std::printf("PASS: U+%04X (%s) -> %s\n", static_cast<unsigned>(c.codepoint), c.name,
                        word(got));
            ++passed;
        } else {
            std::printf("FAIL: U+%04X (%s) -> got %s, expected %s\n",
                        static_cast<unsigned>(c.codepoint), c.name, word(got), word(c.expected));
            // A mismatch is counted and the loop goes on, so one run lists every failing case.
            ++failed;
        }
    }
}

} // namespace

int main() {
    // Includes both ends of the ASCII digits, 0x30 and 0x39, and 0x40, the code point just before
    // A.
    const TestCase alphanumericCases[] = {
        {0x0041, true, "Latin capital A"},
        {0x007A, true, "Latin small z"},
        {0x0030, true, "Digit 0"},
        {0x0039, true, "Digit 9"},
        {0x00E9, true, "Latin small e with acute"},
        {0x4E2D, true, "CJK ideograph"},
        {0x03B1, true, "Greek alpha"},
        {0x0040, false, "At sign"},
        {0x0023, false, "Hash"},
        {0x0020, false, "Space"},
        {0x0009, false, "Tab"},
        {0x1F600, false, "Emoji (grinning face)"},
        {0x0627, true, "Arabic letter alef"},
        {0x0915, true, "Devanagari letter ka"},
        {0x3042, true, "Hiragana letter a"},
    };
    // Wider than Unicode's White_Space property: U+001C..U+001F must also answer true. So must the
    // no-break spaces U+00A0, U+2007 and U+202F.
    const TestCase whitespaceCases[] = {
        {0x0020, true, "Space"},
        {0x0009, true, "Tab"},
        {0x000A, true, "Line feed"},
        {0x000D, true, "Carriage return"},
        {0x000C, true, "Form feed"},
        {0x000B, true, "Vertical tab"},
        {0x001C, true, "File separator"},
        {0x001D, true, "Group separator"},
        {0x001E, true, "Record separator"},
        {0x001F, true, "Unit separator"},
        {0x0085, true, "Next line (NEL)"},
        {0x00A0, true, "No-break space"},
        {0x0041, false, "Letter A"},
        {0x0030, false, "Digit 0"},
        {0x0040, false, "At sign"},
        {0x2000, true, "En quad"},
        {0x2001, true, "Em quad"},
        {0x2002, true, "En space"},
        {0x2003, true, "Em space"},
        {0x2004, true, "Three-per-em space"},
        {0x2005, true, "Four-per-em space"},
        {0x2006, true, "Six-per-em space"},
        {0x2007, true, "Figure space"},
        {0x2008, true, "Punctuation space"},
        {0x2009, true, "Thin space"},
        {0x200A, true, "Hair space"},
        {0x2028, true, "Line separator"},
        {0x2029, true, "Paragraph separator"},
        {0x202F, true, "Narrow no-break space"},
        {0x205F, true, "Medium mathematical space"},
        {0x3000, true, "Ideographic space"},
    };

    // runCases only increments these, so they must start at zero.
    std::int32_t passed = 0;
    std::int32_t failed = 0;

    std::printf("Testing tavo binary tables...\n\n");
    std::printf("=== Alphanumeric Tests ===\n");
    runCases(alphanumericCases, tavo::isAlphanumeric, passed, failed);
    std::printf("\n=== Whitespace Tests ===\n");
    runCases(whitespaceCases, tavo::isWhitespace, passed, failed);

    std::printf("\n=== Summary ===\n");
    std::printf("Passed: %d\n", static_cast<int>(passed));
    std::printf("Failed: %d\n", static_cast<int>(failed));
    // The count is reduced to 1 because POSIX keeps just the low eight bits of an exit status: 256
    // failures would read as 0.
    return failed != 0 ? 1 : 0;
}
