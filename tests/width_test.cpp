// codePointWidth, displayWidth and spanColumns: the rules on a table of cases, UTF-8 and UTF-16
// alike, the built-in path against a load of the shipped table on every code point, the cut
// at a column limit, ill-formed and cut input in buffers of exact size, tables that are not
// tables of display width classes, and the tool's --widths on bad input.
#include "tablekit.h"
#include "utf_encoding.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tavo {
namespace {

// Ends in a slash, because the test of the tool appends bare file names to it.
const std::string widthData = TAVO_SOURCE_DIR "/data/ucd-16.0.0/width/";

// Turns a UTF-8 case into UTF-16 of the same number of columns, so that one table of cases serves
// both encodings. decodeUtf8 moves pos past what it has read, which is why the loop has no
// increment. An ill-formed sequence becomes a single unit: "a\xE4\xB8" gives u'a' and 0xD800, two
// columns in either encoding.
std::u16string utf16(std::string_view u8) {
    std::u16string out;
    for (std::size_t pos = 0; pos < u8.size();) {
        const std::uint32_t cp = decodeUtf8(u8, pos);
        if (cp == illFormed) {
            // The surrogate cannot pair by accident: after it comes the end, another 0xD800 or the
            // first unit of a code point, and none of these is a trailing surrogate.
            out +=
                static_cast<char16_t>(0xD800); // ill-formed for ill-formed: an unpaired surrogate
        } else {
            test::appendUtf16(out, cp);
        }
    }
    return out;
}

// Loaded on the first call and then shared by the tests of this file. Whether the load worked is
// asserted in BuiltinIsTheShippedTable.
const PropTable& shipped() {
    static const PropTable table(TAVO_SOURCE_DIR "/out/width.bin");
    return table;
}

// One text and its widths. The text is read up to its terminating NUL, so a case cannot hold
// U+0000; CodePointWidth covers that one.
struct WidthCase {
    const char* what;
    const char* text;
    // Expected from the built-in path and from the shipped table alike, in both encodings.
    std::size_t columns;
    std::size_t ambiguousWide; // with AmbiguousWidth::wide
};

// Some literals are split because a hex escape takes in every hex digit after it: without the
// split, "\x8B" before "b" would swallow the letter. The widths are sums over grapheme clusters,
// not code points. Of three regional indicators, the first two make a flag of 2 columns and the
// third stands alone with 1, which gives 3.
const WidthCase widthCases[] = {
    {"empty", "", 0, 0},
    {"ASCII", "hello, world", 12, 12},
    {"controls count 0", "a\tb\r\nc\x1B\x7F", 3, 3},
    {"C1 control", "a\xC2\x85", 1, 1},
    {"combining acute", "e\xCC\x81", 1, 1},
    {"CJK", "\xE4\xB8\xAD\xE6\x96\x87", 4, 4},
    {"fullwidth A", "\xEF\xBC\xA1", 2, 2},
    {"halfwidth katakana", "\xEF\xBD\xB1", 1, 1},
    {"Hangul syllable", "\xEA\xB0\x80", 2, 2},
    {"Hangul jamo L V T", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 2, 2},
    {"Hangul vowel alone", "\xE1\x85\xA1", 0, 0},
    {"Devanagari conjunct", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7", 1, 1},
    {"Devanagari conjunct with ZWJ", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7", 1, 1},
    {"emoji", "\xF0\x9F\x98\x80", 2, 2},
    {"heart VS16", "\xE2\x9D\xA4\xEF\xB8\x8F", 2, 2},
    {"heart alone", "\xE2\x9D\xA4", 1, 1},
    {"watch VS15", "\xE2\x8C\x9A\xEF\xB8\x8E", 1, 1},
    {"family ZWJ",
     "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
     "\xE2\x80\x8D\xF0\x9F\x91\xA6",
     2, 2},
    {"heart on fire, no VS16", "\xE2\x9D\xA4\xE2\x80\x8D\xF0\x9F\x94\xA5", 2, 2},
    {"rainbow flag", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88", 2, 2},
    {"flag", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 2, 2},
    {"three regional indicators", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8\xF0\x9F\x87\xBA", 3, 3},
    {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2, 2},
    {"skin tone on a text base", "\xE2\x98\x9D\xF0\x9F\x8F\xBB", 2, 2},
    {"skin tone alone", "\xF0\x9F\x8F\xBD", 2, 2},
    {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", 2, 2},
    {"keycap without VS16", "1\xE2\x83\xA3", 1, 1},
    {"ZWJ alone", "\xE2\x80\x8D", 0, 0},
    {"soft hyphen", "\xC2\xAD", 0, 0},
    {"ZWSP",
     "a\xE2\x80\x8B"
     "b",
     2, 2},
    {"U+3099, a wide mark", "\xE3\x82\x99", 0, 0},
    {"leading jamo filler", "\xE1\x85\x9F", 2, 2},
    {"Cyrillic, ambiguous", "\xD0\xB6", 1, 2},
    {"box drawing, ambiguous", "\xE2\x94\x80", 1, 2},
    {"private use, ambiguous", "\xEE\x80\x80\xF3\xB0\x80\x80", 2, 4},
    {"spade VS16, ambiguous", "\xE2\x99\xA0\xEF\xB8\x8F", 2, 2},
    {"stray continuation byte",
     "a\x80"
     "b",
     3, 3},
    {"cut sequence", "a\xE4\xB8", 2, 2},
    {"surrogate in UTF-8", "\xED\xA0\x80", 3, 3}, // three maximal subparts
    {"ASCII then a mark, past eight bytes", "abcdefghe\xCC\x81", 9, 9},
    {"controls inside eight bytes", "abc\tdefg\nhijklmno", 15, 15},
    // A run of CJK, kana and Hangul syllables (one cluster a code point) and what ends it.
    {"run of CJK, kana, Hangul", "\xE4\xB8\xAD\xE3\x81\x82\xEA\xB0\x80\xF0\xA0\x80\x80", 8, 8},
    {"run then a mark", "\xE4\xB8\xAD\xE6\x96\x87\xCC\x81\xE5\xAD\x97", 6, 6},
    {"run then a trailing jamo", "\xEA\xB0\x80\xEA\xB0\x81\xE1\x86\xA8\xEA\xB0\x80", 6, 6},
    {"leading jamo then a syllable", "\xE1\x84\x80\xEA\xB0\x80\xEA\xB0\x80", 4, 4},
    {"run then VS15 on an emoji", "\xE4\xB8\xAD\xE2\x8C\x9A\xEF\xB8\x8E\xE4\xB8\xAD", 5, 5},
    {"run then ZWJ", "\xE4\xB8\xAD\xE6\x96\x87\xE2\x80\x8D\xE5\xAD\x97", 6, 6},
    {"run then a cut sequence", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD", 5, 5},
    {"run then ambiguous", "\xE4\xB8\xAD\xE6\x96\x87\xD0\xB6\xE5\xAD\x97", 7, 8},
    {"prepend joins the run's first", "\xD8\x80\xE4\xB8\xAD\xE6\x96\x87", 3, 3},
};

// Takes each case through the built-in path, the shipped table and the wide setting, first in
// UTF-8 and then in UTF-16, and then cuts it at each limit from 0 to one more than its width.
TEST(Width, DisplayWidthCases) {
    for (const WidthCase& c : widthCases) {
        const std::string_view u8 = c.text;
        // A buffer of the text's size exactly, so that a read past it is a sanitizer's error.
        const std::vector<char> exact(u8.begin(), u8.end());
        // The size is passed along with the pointer because the copy has no terminating NUL. For
        // the empty case data() may be null, so the functions also get an empty view that may
        // point nowhere.
        const std::string_view text(exact.data(), exact.size());
        EXPECT_EQ(displayWidth(text), c.columns) << c.what;
        EXPECT_EQ(displayWidth(shipped(), text), c.columns) << c.what;
        EXPECT_EQ(displayWidth(shipped(), text, AmbiguousWidth::wide), c.ambiguousWide) << c.what;
        const std::u16string u16 = utf16(u8);
        // The same exact-size copy for UTF-16, so that a read of one unit too many is caught there
        // too.
        const std::vector<char16_t> exact16(u16.begin(), u16.end());
        const std::u16string_view text16(exact16.data(), exact16.size());
        EXPECT_EQ(displayWidth(text16), c.columns) << c.what << " (UTF-16)";
        EXPECT_EQ(displayWidth(shipped(), text16, AmbiguousWidth::wide), c.ambiguousWide)
            << c.what << " (UTF-16)";
        // Every column limit: the span fits, and the next cluster would not.
        for (std::size_t limit = 0; limit <= c.columns + 1; ++limit) {
            // At a limit of c.columns or more the whole text fits, so an end short of the text's
            // size would fail the check on the next cluster below.
            const std::size_t end = spanColumns(text, limit);
            ASSERT_LE(end, text.size()) << c.what;
            EXPECT_LE(displayWidth(text.substr(0, end)), limit) << c.what << " at " << limit;
            if (end < text.size()) {
                // Shows that the span is the longest that fits. For the two ideographs of "CJK"
                // and a limit of 3, end is 3 bytes (2 columns); the next cluster takes the prefix
                // to 6 bytes and 4 columns, which is more than 3.
                const std::size_t next = end + spanGrapheme(text.substr(end));
                EXPECT_GT(displayWidth(text.substr(0, next)), limit) << c.what << " at " << limit;
            }
            EXPECT_EQ(spanColumns(shipped(), text, limit), end) << c.what;
            // This offset counts 16-bit units and end counts bytes, so the two are not comparable.
            // The widths of the prefixes they cut are compared instead.
            const std::size_t end16 = spanColumns(text16, limit);
            EXPECT_EQ(displayWidth(text16.substr(0, end16)), displayWidth(text.substr(0, end)))
                << c.what << " at " << limit << " (UTF-16)";
        }
        // A limit of exactly the text's width must also take in trailing clusters of no width,
        // such as the ESC and DEL that end "controls count 0".
        EXPECT_EQ(spanColumns(text, c.columns), text.size()) << c.what;
    }
}

// 0xD800 is followed by a letter and 0xDC00 by the end, so neither has a partner. Each counts as
// one column, as the letters do, which makes 4; a limit of 2 takes u'a' and the first surrogate.
TEST(Width, UnpairedSurrogateInUtf16IsOneColumn) {
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(displayWidth(std::u16string_view(units, 4)), 4u);
    EXPECT_EQ(spanColumns(std::u16string_view(units, 4), 2), 2u);
}

TEST(Width, SpanColumnsCuts) {
    struct Cut {
        const char* text;
        std::size_t columns;
        // A byte offset into the UTF-8 text, not a count of columns or code points.
        std::size_t end;
    };
    // In "ab", U+4E2D, "c", the letters a and b use 2 columns and the ideograph would make 4. A
    // limit of 3 therefore stops at byte 2, and a limit of 4 reaches byte 2 + 3 = 5. Clusters of
    // no width are still taken once the limit is used up, as the TAB and the ZWJ show.
    const Cut cuts[] = {
        {"ab\xE4\xB8\xAD"
         "c",
         3, 2}, // the ideograph does not fit in the one left
        {"ab\xE4\xB8\xAD"
         "c",
         4, 5},
        {"e\xCC\x81x", 1, 3},                       // the mark goes with its base
        {"\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 1, 0}, // a flag is not cut between its halves
        {"a\tb", 1, 2},                             // the TAB takes no column
        {"abc", 0, 0},
        {"\xE2\x80\x8D", 0, 3}, // a zero-width cluster fits in 0
    };
    for (const Cut& c : cuts) {
        EXPECT_EQ(spanColumns(c.text, c.columns), c.end) << c.text << " in " << c.columns;
    }
}

TEST(Width, CodePointWidth) {
    struct Point {
        std::uint32_t cp;
        int width;
    };
    // The width is -1, not 0, for controls, surrogates and numbers past 0x10FFFF, so a caller can
    // tell them from marks of no width. displayWidth differs here: it counts a control as 0 and an
    // ill-formed sequence as 1. A lone regional indicator has width 1, and a flag gets its 2
    // columns from the pair.
    const Point points[] = {
        {0x00, -1},   {0x1B, -1},   {0x7F, -1},     {0x85, -1},       {0x9F, -1},   {0x20, 1},
        {0x41, 1},    {0xA0, 1},    {0xAD, 0},      {0x300, 0},       {0x488, 0},   {0x1100, 2},
        {0x115F, 2},  {0x1160, 0},  {0x11FF, 0},    {0xA960, 2},      {0xD7B0, 0},  {0xD7FF, 0},
        {0x200B, 0},  {0x200D, 0},  {0x3099, 0},    {0x4E00, 2},      {0xFE0E, 0},  {0xFE0F, 0},
        {0xFF21, 2},  {0x1F1E6, 1}, {0x1F3FB, 2},   {0x1F600, 2},     {0x1FAE8, 2}, {0x231A, 2},
        {0x2764, 1},  {0x0436, 1},  {0xE0001, 0},   {0xE0100, 0},     {0x20000, 2}, {0x3FFFD, 2},
        {0xF0000, 1}, {0xD800, -1}, {0x110000, -1}, {0xFFFFFFFF, -1},
    };
    for (const Point& p : points) {
        EXPECT_EQ(codePointWidth(p.cp), p.width) << std::hex << p.cp;
        EXPECT_EQ(codePointWidth(shipped(), p.cp), p.width) << std::hex << p.cp;
    }
    // The first two are 1 in the table above and widen with the setting. U+FFFFE, a noncharacter
    // in the same plane as U+F0000, is not ambiguous and stays at 1.
    EXPECT_EQ(codePointWidth(shipped(), 0x0436, AmbiguousWidth::wide), 2);
    EXPECT_EQ(codePointWidth(shipped(), 0xF0000, AmbiguousWidth::wide), 2);
    EXPECT_EQ(codePointWidth(shipped(), 0xFFFFE, AmbiguousWidth::wide), 1);
}

// The built-in path reads the block at fixed addresses; a load of the shipped table answers
// through getProps. They agree on every code point.
TEST(Width, BuiltinIsTheShippedTable) {
    // Stops here if the file did not load, since the comparisons below would then say nothing
    // about its contents.
    ASSERT_TRUE(shipped().isLoaded());
    EXPECT_EQ(shipped().unicodeVersion(), "16.0.0");
    EXPECT_EQ(builtinWidths().unicodeVersion(), "16.0.0");
    EXPECT_EQ(builtinWidths().valueProperty(), "Display_Width_Class");
    // The bound is included on purpose: 0x110000 is one past the last code point, so the answer
    // for a number out of range is compared too.
    for (std::uint32_t cp = 0; cp <= 0x110000; ++cp) {
        // ASSERT, not EXPECT, ends the test at the first difference; a broken table could
        // otherwise print over a million failures.
        ASSERT_EQ(codePointWidth(cp), codePointWidth(shipped(), cp)) << std::hex << cp;
        ASSERT_EQ(codePointWidth(cp), codePointWidth(builtinWidths(), cp)) << std::hex << cp;
    }
    // The chunks of columns worked out as the library compiles, read directly: every code point
    // of planes 0 to 3, and no chunk number past the words.
    const detail::WidthChunks& w = detail::builtinWidthChunks;
    for (std::uint32_t cp = 0; cp < detail::widthChunkEnd; ++cp) {
        const unsigned chunk = w.index[cp >> detail::widthChunkShift];
        // Must come before the read of w.columns below, which uses chunk as an index.
        ASSERT_LT(chunk, detail::widthChunkWords) << std::hex << cp;
        // Each word holds 32 fields of two bits, picked by the low five bits of the code point. A
        // field stores the width plus 1, so that -1 to 2 fit in 0 to 3. For U+0041 the low bits
        // are 1, the shift is 2, and a field of 2 means one column.
        const int columns = static_cast<int>((w.columns[chunk] >> (2 * (cp & 31))) & 3) - 1;
        ASSERT_EQ(columns, codePointWidth(shipped(), cp)) << std::hex << cp;
    }
}

// A table of another kind, or one made from a null pointer, must not be read as widths. The answer
// is 0 even for 'a', and spanColumns makes no progress, so a caller that loops on it needs its own
// stop.
TEST(Width, TablesOfOtherKindsAnswerZero) {
    const PropTable empty(nullptr);
    for (const PropTable* t :
         {&empty, &builtinCategories(), &builtinGraphemes(), &builtinProperties()}) {
        EXPECT_EQ(codePointWidth(*t, 'a'), 0);
        EXPECT_EQ(codePointWidth(*t, 0x4E00), 0);
        EXPECT_EQ(displayWidth(*t, "abc"), 0u);
        EXPECT_EQ(displayWidth(*t, u"abc"), 0u);
        EXPECT_EQ(spanColumns(*t, "abc", 2), 0u);
        EXPECT_EQ(spanColumns(*t, u"abc", 2), 0u);
    }
}

// The tool's --widths: what each input gives, and a clear error for what is missing or wrong,
// the output file left as it was.
std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes as they are, which the comparison of table images needs. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the tool in this process and returns its exit status. Its error text replaces what errText
// held, and its normal output is dropped. argv points into the strings of args, which outlive the
// call.
int runTool(const std::vector<std::string>& args, std::string& errText) {
    std::vector<const char*> argv{"tavo-table"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = tools::run(static_cast<int>(argv.size()), argv.data(), out, err);
    errText = err.str();
    return status;
}

TEST(WidthTool, BadInputIsRefusedAndTheOutputKept) {
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavo-width-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "width.bin").string();
    const std::string bad = (dir / "EastAsianWidth.txt").string();
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the tool reads it.
    std::ofstream(bad) << "# EastAsianWidth-16.0.0.txt\n0041..005A ; Q\n";
    std::ofstream(out) << "keep me";
    const std::string gc = widthData + "DerivedGeneralCategory.txt";
    const std::string eaw = widthData + "EastAsianWidth.txt";
    const std::string emoji = widthData + "emoji-data.txt";
    const std::string dcp = widthData + "DerivedCoreProperties.txt";
    const std::string props = widthData + "PropList.txt";
    const std::string scripts = std::string(TAVO_SOURCE_DIR) + "/data/ucd-18.0.0/Scripts.txt";
    struct Bad {
        std::vector<std::string> inputs;
        const char* message;
    };
    // Most lists leave out one input; the others give one twice, hold the bad file, or add one
    // that has nothing to offer. Each case expects the message for that one mistake.
    const Bad bads[] = {
        {{gc, emoji, dcp, props}, "no input gives East_Asian_Width"},
        {{eaw, emoji, dcp, props}, "no input gives General_Category"},
        {{gc, eaw, dcp, props}, "Emoji_Presentation (give emoji-data.txt)"},
        {{gc, eaw, emoji, props}, "Default_Ignorable_Code_Point"},
        {{gc, eaw, emoji, dcp}, "Regional_Indicator (give PropList.txt)"},
        {{gc, gc, eaw, emoji, dcp, props}, "General_Category is given twice"},
        {{gc, bad, emoji, dcp, props}, "'Q' is not a value of East_Asian_Width"},
        {{"--unicode-version", "16.0.0", gc, eaw, emoji, dcp, props, scripts},
         "Scripts.txt: gives none of"},
    };
    for (const Bad& b : bads) {
        std::vector<std::string> args{"build", "--widths"};
        args.insert(args.end(), b.inputs.begin(), b.inputs.end());
        args.push_back(out);
        std::string err;
        // Status 1 stands for inputs that make no table; options that do not go together give 2,
        // as checked after the loop.
        EXPECT_EQ(runTool(args, err), 1) << b.message;
        EXPECT_NE(err.find(b.message), std::string::npos) << err;
        // EXPECT_TRUE on a comparison keeps file contents out of the failure message. The old text
        // must survive each run, so the tool may not truncate the output before its inputs have
        // passed.
        EXPECT_TRUE(readFile(out) == "keep me") << b.message;
    }
    std::string err;
    EXPECT_EQ(runTool({"build", "--widths", "--graphemes", gc, out}, err), 2);
    EXPECT_NE(err.find("--widths writes a table of display width classes alone"), std::string::npos)
        << err;
    // The good inputs build the shipped table.
    EXPECT_EQ(runTool({"build", "--compact", "--widths", gc, eaw, emoji, dcp, props, out}, err), 0)
        << err;
    // Compared byte for byte, so a change to the builder's output also needs a new out/width.bin.
    EXPECT_TRUE(readFile(out) == readFile(TAVO_SOURCE_DIR "/out/width.bin"));
    // The checks above are EXPECT, which do not return from the test, so a failed one does not
    // leave the directory behind.
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tavo
