/*
 * Runs the tavo-table command inside the test process through tools::run and compares its exit
 * status, its two output streams and the files it leaves. Small UCD texts go into a temporary
 * directory, build turns them into an image, and check, dump, lookup, embed or PropTable read that
 * image back. Tests of signals, limits and user ids fork a child, since they would end or change
 * the process that runs the tests. The I/O and allocation hooks belong to the whole process, so a
 * test that arms one here disarms it again. Status 0 is success, 1 bad data or failed I/O, and 2 a
 * wrong command line.
 */
#include "alloc_hooks.h"
#include "general_category.h"
#include "io_hooks.h"
#include "tablekit.h"
#include "tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavo {
namespace {

using test::Bytes;
using test::operator+;
using test::TempDir;

// The two streams are kept apart so that a test can require a refused command to print nothing on
// out. status is what run returns, without the 0x7F-style encoding of a wait status that the
// forked tests have to take apart.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// args are the words after the program's name, which is put in front here. The call goes straight
// to run, without a shell, so blanks, line breaks and empty strings reach the tool as they are.
Result tool(std::vector<std::string> args) {
    args.insert(args.begin(), "tavo-table");
    // argv points into the strings of args, so args must not change from here until run returns;
    // that is why the program's name is inserted first. There is no null at the end, since run is
    // given the count.
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = tools::run(static_cast<int>(argv.size()), argv.data(), out, err);
    // A replaced output leaves the signals set for the end of the process; this one goes on.
    tools::restoreSignals();
    return {status, out.str(), err.str()};
}

// Copies by length, so a NUL inside the text survives; one case of
// FailedBuildLeavesTheOutputAsItWas depends on it.
Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A small UnicodeData.txt with a control that is whitespace, ranges in two planes, and a field
// layout exactly as the Unicode Character Database writes it.
const std::string miniUcd = "0009;<control>;Cc;0;S;;;;;N;CHARACTER TABULATION;;;;\n"
                            "0020;SPACE;Zs;0;WS;;;;;N;;;;;\n"
                            "0030;DIGIT ZERO;Nd;0;EN;;0;0;0;N;;;;;\n"
                            "0031;DIGIT ONE;Nd;0;EN;;1;1;1;N;;;;;\n"
                            "0040;COMMERCIAL AT;Po;0;ON;;;;;N;;;;;\n"
                            "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
                            "0085;<control>;Cc;0;B;;;;;N;NEXT LINE (NEL);;;;\n"
                            "3400;<CJK Ideograph Extension A, First>;Lo;0;L;;;;;N;;;;;\n"
                            "4DBF;<CJK Ideograph Extension A, Last>;Lo;0;L;;;;;N;;;;;\n"
                            "20000;<CJK Ideograph Extension B, First>;Lo;0;L;;;;;N;;;;;\n"
                            "2A6DF;<CJK Ideograph Extension B, Last>;Lo;0;L;;;;;N;;;;;\n";

// U+000A..U+000D and U+001C..U+001F are whitespace by definition, listed or not.
const std::string miniDump = "U+0009..U+000D 0x02 whitespace\n"
                             "U+001C..U+0020 0x02 whitespace\n"
                             "U+0030..U+0031 0x01 alphanumeric\n"
                             "U+0041..U+0041 0x01 alphanumeric\n"
                             "U+0085..U+0085 0x02 whitespace\n"
                             "U+3400..U+4DBF 0x01 alphanumeric\n"
                             "U+20000..U+2A6DF 0x01 alphanumeric\n";

// One input is built in four forms, fixed or compact entries, each with and without the
// accelerator. The sizes are pinned to the byte, so a change of the format shows up here first.
TEST(TableTool, BuildsEveryFormThatChecksAndDumpsAlike) {
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string fixed = (dir.path() / "fixed.bin").string();
    const std::string plain = (dir.path() / "plain.bin").string();
    const std::string compact = (dir.path() / "compact.bin").string();
    const Result built = tool({"build", ucd, fixed});
    // An assertion that stops the test, because the checks below read the files that these builds
    // write. The message of the tool goes with it.
    ASSERT_EQ(built.status, 0) << built.err;
    ASSERT_EQ(tool({"build", "--no-accelerator", ucd, plain}).status, 0);
    ASSERT_EQ(tool({"build", "--compact", ucd, compact}).status, 0);
    const std::string compactPlain = (dir.path() / "compact-plain.bin").string();
    ASSERT_EQ(tool({"build", "--compact", "--no-accelerator", ucd, compactPlain}).status, 0);
    // build and check describe a table alike. The block, up to the end of U+20000..U+2A6DF: a
    // 24-byte header, ASCII's 128 property bytes, one index byte per 32 code points of the BMP
    // (2048) and per 256 above it (423, and one for the code points past the limit), 3 distinct
    // middles of 8 bytes (none, all and part of the CJK run), 6 distinct leaves in the BMP and 2
    // above it (none and all), each two 4-byte words. The
    // description after it: a part's 8-byte header, and 32 bytes that name the two bits (a
    // UnicodeData.txt names no Unicode version).
    const std::string layout = "fixed 7-byte entries (start 3 bytes, length 3 bytes, props 1 byte)";
    // The sum of the parts named above: 24 + 128 + 2048 + 424 + 3 * 8 + 8 * 8 = 2712 bytes. The
    // limit U+2A6FF is the end of the last entry, U+2A6DF, rounded up to whole blocks of 256 code
    // points.
    const std::string block = "2 planes over U+0000..U+2A6FF, 6 leaves in the BMP and 2 "
                              "leaves in 3 middles above it, 1-byte index entries, 2712 bytes";
    // 2807 bytes are a header of 6, seven entries of 7 bytes (49), the block of 2712 and the
    // description of 40. The block therefore begins at offset 55 and the description at 2767.
    EXPECT_EQ(built.out, "wrote " + fixed + ": 7 entries, 2807 bytes, layout: " + layout +
                             ", accelerator: " + block + "\n");

    const Result fixedCheck = tool({"check", fixed});
    EXPECT_EQ(fixedCheck.status, 0) << fixedCheck.err;
    // The counts follow from the input: 2 digits, 1 letter, 6592 ideographs from U+3400 and 42720
    // from U+20000 make 49315. The 11 whitespace code points are U+0009..U+000D, U+001C..U+0020
    // and U+0085, of which the input lists only three.
    EXPECT_EQ(fixedCheck.out,
              fixed +
                  ": a well-formed tavo table\n"
                  "entries: 7\n"
                  "bytes: 2807 (header 6, entries 49, after the last entry 2752)\n"
                  "layout: " +
                  layout + "\naccelerator: " + block +
                  "\n"
                  "description: Unicode version: none; bits: 0x01 alphanumeric 0x02 whitespace\n"
                  "bit 0x01 alphanumeric: 49315 code points in 4 ranges\n"
                  "bit 0x02 whitespace: 11 code points in 3 ranges\n");
    const Result plainCheck = tool({"check", plain});
    // Without the block, only the description follows the entries: 6 + 49 + 40 = 95 bytes.
    EXPECT_NE(plainCheck.out.find("bytes: 95 (header 6, entries 49, after the last entry 40)\n"
                                  "layout: " +
                                  layout + "\naccelerator: none\n"),
              std::string::npos)
        << plainCheck.out;
    const Result compactCheck = tool({"check", compact});
    EXPECT_EQ(compactCheck.status, 0) << compactCheck.err;
    EXPECT_NE(compactCheck.out.find("layout: variable"), std::string::npos) << compactCheck.out;
    EXPECT_NE(compactCheck.out.find("accelerator: " + block + "\n"), std::string::npos)
        << compactCheck.out;
    EXPECT_NE(tool({"check", compactPlain}).out.find("accelerator: none"), std::string::npos);
    // Compared without accelerators, since the block is the same size in both forms and would hide
    // how much the entries shrink.
    EXPECT_LT(test::readBytes(compactPlain).size(), test::readBytes(plain).size());
    // The block leaves the entries as they are: --no-accelerator writes the same entries, and
    // the same description.
    const Bytes withBlock = test::readBytes(fixed);
    const Bytes without = test::readBytes(plain);
    // The first 55 bytes are the header and the entries, the last 40 the description. Between them
    // the fixed table has its block and the plain one has nothing.
    EXPECT_TRUE(std::equal(without.begin(), without.begin() + 55, withBlock.begin()));
    EXPECT_TRUE(std::equal(without.begin() + 55, without.end(), withBlock.end() - 40));

    // dump ignores the block, and begins with the description.
    for (const std::string& t : {fixed, plain, compact}) {
        // All three files must dump to the same text, although their entries are laid out
        // differently and one has no block. miniDump is joined behind the line of the description.
        EXPECT_EQ(tool({"dump", t}).out,
                  "# Unicode version: none; bits: 0x01 alphanumeric 0x02 whitespace\n" + miniDump)
            << t;
    }

    // The output depends on the input alone.
    const std::string again = (dir.path() / "again.bin").string();
    ASSERT_EQ(tool({"build", ucd, again}).status, 0);
    EXPECT_EQ(test::readBytes(again), withBlock);
}

TEST(TableTool, LookupAcceptsEveryCodePointNotation) {
    TempDir dir;
    // The second entry sets just the six bits that the description does not name, so the output
    // below has to fall back on bit-0x04 and the like for each.
    const std::string table =
        dir.write("t.bin", test::image({{0x41, 1, 0x03}, {0x10000, 1, 0xFC}}));
    // Hexadecimal after U+ in either case or after 0x, and plain decimal: 65 is U+0041. 4294967295
    // is the largest 32-bit number, far beyond Unicode, and is still answered, with no bits.
    const Result r =
        tool({"lookup", table, "U+0041", "0x41", "65", "u+10000", "0x20", "4294967295"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "# Unicode version: none; bits: 0x01 alphanumeric 0x02 whitespace\n"
                     "U+0041 0x03 alphanumeric whitespace\n"
                     "U+0041 0x03 alphanumeric whitespace\n"
                     "U+0041 0x03 alphanumeric whitespace\n"
                     "U+10000 0xFC bit-0x04 bit-0x08 bit-0x10 bit-0x20 bit-0x40 bit-0x80\n"
                     "U+0020 0x00 none\n"
                     "U+FFFFFFFF 0x00 none\n");
    // Each of these breaks the notation in one way: no digits, no prefix, a wrong digit, a sign,
    // nothing at all. 4294967296 is the first number that 32 bits cannot hold. They are faults of
    // the command line, hence status 2.
    for (const char* bad : {"U+", "0x", "x41", "U+12G", "4294967296", "-1", ""}) {
        const Result e = tool({"lookup", table, bad});
        EXPECT_EQ(e.status, 2) << bad;
        EXPECT_NE(e.err.find("is not a code point"), std::string::npos) << e.err;
    }
}

TEST(TableTool, CheckNamesEveryFaultItsOwnWay) {
    TempDir dir;
    std::map<image::Fault, std::string> messages; // the first message for each kind of fault
    // Gives each image a file of its own name, so the path in a message points to one case.
    int serial = 0;
    for (const test::Malformed& m : test::malformedImages()) {
        const std::string path = dir.write("bad-" + std::to_string(serial++), m.bytes);
        const Result r = tool({"check", path});
        EXPECT_EQ(r.status, 1) << m.what;
        EXPECT_TRUE(r.out.empty()) << m.what;
        // The message begins with the file and the offset of the fault. It is cut off before the
        // messages are collected, or the differing paths and offsets would make any two of them
        // distinct.
        const std::string lead =
            "tavo-table: " + path + ": offset " + std::to_string(m.offset) + ": ";
        ASSERT_EQ(r.err.substr(0, lead.size()), lead) << m.what << ": " << r.err;
        // emplace keeps the message that is already there, so a kind of fault met twice is
        // represented by its first message.
        messages.emplace(m.fault, r.err.substr(lead.size()));
        // dump and lookup refuse the same files the same way.
        EXPECT_EQ(tool({"dump", path}).err, r.err);
        EXPECT_EQ(tool({"lookup", path, "0x41"}).err, r.err);
    }
    std::set<std::string> distinct;
    for (const auto& [fault, message] : messages) {
        distinct.insert(message);
    }
    // The map has one message for each kind of fault and the set drops repeats, so equal sizes
    // mean that no two kinds share a wording.
    EXPECT_EQ(distinct.size(), messages.size()) << "each kind of fault has its own message";

    const Result missing = tool({"check", (dir.path() / "missing.bin").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(": cannot open: No such file or directory"), std::string::npos)
        << missing.err;
    // A sysfs file reports a page and reads a few bytes: the library refuses it, so must check.
    const std::string shortRead = "/sys/devices/system/cpu/online";
    // The path exists on Linux with sysfs only; elsewhere this part is left out without failing.
    if (std::filesystem::exists(shortRead)) {
        const Result r = tool({"check", shortRead});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("fewer than its length"), std::string::npos) << r.err;
    }
    const std::string fifo = (dir.path() / "fifo").string();
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A tool that did
    // not refuse it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Result pipe = tool({"check", fifo});
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(pipe.err.find("not a regular file"), std::string::npos) << pipe.err;
    const Result directory = tool({"check", dir.path().string()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("not a regular file"), std::string::npos) << directory.err;
}

// Each broken input is built over an output that exists already. What counts is the exact message
// and, at the end, that the old output has kept its bytes and no other file has appeared beside
// it.
TEST(TableTool, FailedBuildLeavesTheOutputAsItWas) {
    struct Case {
        const char* what;
        std::string text;
        std::string error; // what follows "tavo-table: FILE"
    };
    const std::string a = "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n";
    // The case of the echoed control characters gives its length, 25, because a C string would end
    // at the NUL. Its expected text shows the NUL and the byte 1 as \x00 and \x01, so that raw
    // control characters do not reach the terminal.
    const Case cases[] = {
        {"empty", "",
         ": no code points: this is neither a UnicodeData.txt nor a UCD property file"},
        {"blank lines only", "\n\n",
         ": no code points: this is neither a UnicodeData.txt nor a UCD property file"},
        {"too few fields", a + "0042;B;Lu\n",
         ":2: 3 fields where 15 separated by ';' are expected"},
        {"too many fields", a + "0042;B;Lu;0;L;;;;;N;;;;;;\n",
         ":2: more than 15 fields separated by ';'"},
        {"bad code point", "00G1;X;Lu;0;L;;;;;N;;;;;\n",
         ":1: field 1: '00G1' is not a code point in hexadecimal"},
        {"control characters echoed", std::string("00\0\x01\t;X;Lu;0;L;;;;;N;;;;;\n", 25),
         ":1: field 1: '00\\x00\\x01\\t' is not a code point in hexadecimal"},
        {"seven digits", "0000041;A;Lu;0;L;;;;;N;;;;;\n",
         ":1: field 1: '0000041' is too long for a code point (UnicodeData.txt writes 4 to 6 "
         "hexadecimal digits)"},
        {"CR line endings", a + "0042;B;Lu;0;L;;;;;N;;;;;\r0043;C;Lu;0;L;;;;;N;;;;;\r",
         ":2: a carriage return (CR) inside the line: UnicodeData.txt lines end in LF or CR LF, "
         "not CR alone"},
        {"First and Last of different categories",
         "3400;<CJK, First>;Lo;0;L;;;;;N;;;;;\n4DBF;<CJK, Last>;Lu;0;L;;;;;N;;;;;\n",
         ":2: the Last line of '<CJK, First>' gives General_Category 'Lu', its First line 'Lo'"},
        {"beyond Unicode", "110000;X;Lu;0;L;;;;;N;;;;;\n",
         ":1: field 1: U+110000 is beyond U+10FFFF"},
        {"descending", a + "0040;AT;Po;0;ON;;;;;N;;;;;\n",
         ":2: U+0040 does not follow U+0041 (code points must ascend)"},
        {"repeated", a + a, ":2: U+0041 does not follow U+0041 (code points must ascend)"},
        {"bad category", "0041;A;L;0;L;;;;;N;;;;;\n",
         ":1: field 3, 'L', is not a General_Category value (Lu, Ll, ..., Cn)"},
        // Two letters that no category has: a typo of Ll would lose the alphanumeric bit.
        {"a category that does not exist", "0041;A;Li;0;L;;;;;N;;;;;\n",
         ":1: field 3, 'Li', is not a General_Category value (Lu, Ll, ..., Cn)"},
        {"sixteen fields", "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;;\n",
         ":1: more than 15 fields separated by ';'"},
        // A CR in the first line must not make the file a property file.
        {"a CR in the first line", "0041;A;Lu;0;L;;;;;N;;;;;\r0042;B;Lu;0;L;;;;;N;;;;;\n",
         ":1: a carriage return (CR) inside the line: UnicodeData.txt lines end in LF or CR LF, "
         "not CR alone"},
        {"First without Last", "3400;<CJK, First>;Lo;0;L;;;;;N;;;;;\n4E00;X;Lo;0;L;;;;;N;;;;;\n",
         ":2: '<CJK, First>' at U+3400 is not followed by its Last line"},
        {"Last without First", "4DBF;<CJK, Last>;Lo;0;L;;;;;N;;;;;\n",
         ":1: '<CJK, Last>' has no First line before it"},
        {"unfinished range", a + "3400;<CJK, First>;Lo;0;L;;;;;N;;;;;\n",
         ":2: the file ends inside the range that begins at U+3400"},
    };
    TempDir dir;
    // A valid table stands in for the result of an earlier build. It differs from what the inputs
    // here could give, so an overwrite would show.
    const Bytes previous = test::exampleTable();
    const std::string out = dir.write("out/props.bin", previous);
    for (const Case& c : cases) {
        const std::string ucd = dir.write("UnicodeData.txt", textBytes(c.text));
        const Result r = tool({"build", ucd, out});
        EXPECT_EQ(r.status, 1) << c.what;
        // The whole text is compared, line break included, so a second message or a stray word
        // fails too.
        EXPECT_EQ(r.err, "tavo-table: " + ucd + c.error + "\n") << c.what;
    }
    const Result missing = tool({"build", (dir.path() / "none.txt").string(), out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);

    // An output that cannot be written: a directory in its place, or no such directory.
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    // A directory with the name of the output cannot be replaced by a file; in the second case the
    // parent directories do not exist, and the listing below shows that build does not create
    // them.
    std::filesystem::create_directories(dir.path() / "taken");
    EXPECT_EQ(tool({"build", ucd, (dir.path() / "taken").string()}).status, 1);
    EXPECT_EQ(tool({"build", ucd, (dir.path() / "no/such/dir/t.bin").string()}).status, 1);

    // One comparison after all the cases is enough, since nothing in between writes the old bytes
    // again.
    EXPECT_EQ(test::readBytes(out), previous);
    EXPECT_EQ(test::filesUnder(dir.path()),
              (std::vector<std::string>{"UnicodeData.txt", "out", "out/props.bin", "taken"}))
        << "no temporary file may remain";
}

// A General_Category file and a binary-property file in the UCD's syntax, with what real files
// hold: comments, blank lines, CR LF endings, a line of a property that is not binary.
const std::string miniCategories = "# DerivedGeneralCategory-18.0.0.txt\n"
                                   "# @missing: 0000..10FFFF; Cn\n"
                                   "\n"
                                   "0009..000D    ; Cc #  [5] <control-0009>..<control-000D>\n"
                                   "0020          ; Zs #       SPACE\r\n"
                                   "0030..0039    ; Nd # [10] DIGIT ZERO..DIGIT NINE\n"
                                   "0041..005A    ; Lu # [26]\n"
                                   "005F          ; Pc #       LOW LINE\n"
                                   "0301          ; Mn #       COMBINING ACUTE ACCENT\n";
// Lines of a binary property may overlap or repeat, because they only add code points to it. The
// last line has a third field and so is no binary property; it is passed over unless a --bit asks
// for InCB, which is an error.
const std::string miniCore = "# DerivedCoreProperties-18.0.0.txt\n"
                             "0041..005A    ; XID_Start # L&  [26]\n"
                             "0030..0039    ; XID_Continue # Nd  [10]\n"
                             "0041..005A    ; XID_Continue\n"
                             "0045..0046    ; XID_Continue # overlaps, and agrees\n"
                             "005F          ; XID_Continue\n"
                             "005F          ; XID_Continue # repeated, and agrees\n"
                             "0301          ; XID_Continue\n"
                             "094D          ; InCB; Linker # Mn       DEVANAGARI SIGN VIRAMA\n";

TEST(TableTool, BuildsFromPropertyFilesWithBitsOfChosenProperties) {
    TempDir dir;
    const std::string gc = dir.write("DerivedGeneralCategory.txt", textBytes(miniCategories));
    const std::string core = dir.write("DerivedCoreProperties.txt", textBytes(miniCore));
    const std::string out = (dir.path() / "t.bin").string();
    // --bit is written in both forms, with its argument as the next word and after '='. The masks
    // leave a gap between 0x04 and 0x80, so the bits cannot simply be taken in order.
    const Result r =
        tool({"build", "--bit", "0x04=XID_Start", "--bit=0x80=XID_Continue", gc, core, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The bits of all inputs are joined: U+0041 has 0x01 + 0x04 + 0x80 = 0x85. U+005F is Pc, so it
    // is not alphanumeric and has 0x80 alone. U+001C..U+001F and U+0085 appear though no input
    // lists them.
    EXPECT_EQ(tool({"dump", out}).out,
              "# Unicode 18.0.0; bits: 0x01 alphanumeric 0x02 whitespace 0x04 XID_Start 0x80 "
              "XID_Continue\n"
              "U+0009..U+000D 0x02 whitespace\n"
              "U+001C..U+0020 0x02 whitespace\n"
              "U+0030..U+0039 0x81 alphanumeric XID_Continue\n"
              "U+0041..U+005A 0x85 alphanumeric XID_Start XID_Continue\n"
              "U+005F..U+005F 0x80 XID_Continue\n"
              "U+0085..U+0085 0x02 whitespace\n"
              "U+0301..U+0301 0x80 XID_Continue\n");
    // The inputs in another order, and again: the same bytes.
    const std::string again = (dir.path() / "again.bin").string();
    ASSERT_EQ(
        tool({"build", "--bit", "0x80=XID_Continue", "--bit", "0x04=XID_Start", core, gc, again})
            .status,
        0);
    // Neither the order of the files nor that of the --bit options may reach the output, so the
    // two files are compared byte for byte.
    EXPECT_EQ(test::readBytes(again), test::readBytes(out));
    // General_Category alone gives the two bits, as a UnicodeData.txt does.
    ASSERT_EQ(tool({"build", "--no-accelerator", gc, again}).status, 0);
    EXPECT_EQ(tool({"dump", again}).out,
              "# Unicode 18.0.0; bits: 0x01 alphanumeric 0x02 whitespace\n"
              "U+0009..U+000D 0x02 whitespace\n"
              "U+001C..U+0020 0x02 whitespace\n"
              "U+0030..U+0039 0x01 alphanumeric\n"
              "U+0041..U+005A 0x01 alphanumeric\n"
              "U+0085..U+0085 0x02 whitespace\n");
    // Property files alone: bits 0x01 and 0x02 are empty, and neither named nor found.
    ASSERT_EQ(tool({"build", "--bit", "0x04=XID_Start", core, again}).status, 0);
    EXPECT_EQ(tool({"dump", again}).out, "# Unicode 18.0.0; bits: 0x04 XID_Start\n"
                                         "U+0041..U+005A 0x04 XID_Start\n");
    EXPECT_EQ(tool({"check", again}).status, 0);
    // The library has to agree with the tool: a bit that the description leaves unnamed is not
    // found by name. findProperty returns the number of the bit, not its mask, so 0x04 is 2.
    const PropTable bitsAlone(again.c_str());
    EXPECT_EQ(bitsAlone.findProperty("alphanumeric"), noProperty);
    EXPECT_EQ(bitsAlone.findProperty("whitespace"), noProperty);
    EXPECT_EQ(bitsAlone.findProperty("xid_start"), 2u);
}

// A Scripts.txt, a DerivedNormalizationProps.txt, a DerivedCombiningClass.txt, a LineBreak.txt
// and a PropertyValueAliases.txt, small, in the UCD's own forms.
const std::string miniScripts = "# Scripts-18.0.0.txt\n"
                                "# Property:\tScript\n"
                                "# @missing: 0000..10FFFF; Unknown\n"
                                "0000..0040    ; Common # Cc  [65]\n"
                                "0041..005A    ; Latin # L&  [26]\n"
                                "0370..0373    ; Greek\n"
                                "0301          ; Inherited\n";
// Several properties share one file, and each @missing line belongs to the property in its second
// field. The lines of NFD_QC have to stay out of a table of NFC_QC, although both use the value N.
const std::string miniNormalization = "# DerivedNormalizationProps-18.0.0.txt\n"
                                      "# Property:\tFull_Composition_Exclusion\n"
                                      "0958..095F    ; Full_Composition_Exclusion\n"
                                      "# Property:\tNFC_Quick_Check\n"
                                      "# @missing: 0000..10FFFF; NFC_QC; Yes\n"
                                      "0300..0304    ; NFC_QC; M # Mn   [5]\n"
                                      "0340..0341    ; NFC_QC; N # Mn   [2]\n"
                                      "# @missing: 0000..10FFFF; NFD_QC; Yes\n"
                                      "00C0..00C5    ; NFD_QC; N\n";
// U+0315 lies in the gap between the two ranges, so it shows the default value 0 among neighbours
// that have others.
const std::string miniCombining = "# DerivedCombiningClass-18.0.0.txt\n"
                                  "# @missing: 0000..10FFFF; 0\n"
                                  "0300..0314    ; 230 # Mn  [21]\n"
                                  "0316..0319    ; 220\n"
                                  "093C          ; 7\n";
// The three @missing lines are nested: XX for everything, ID for U+3400..U+4DBF and AL for a
// stretch inside that. The line for U+3400 gives it the same value that the default would.
const std::string miniLineBreak = "# LineBreak-18.0.0.txt\n"
                                  "# @missing: 0000..10FFFF; XX\n"
                                  "# @missing: 3400..4DBF; ID\n"
                                  "# @missing: 3500..35FF; AL\n"
                                  "0041..005A    ; AL\n"
                                  "3400          ; ID\n";
// Names 0 and 230 of ccc but not 7 or 220, and has a third alias, Qaai, for Inherited. The tests
// below use both to tell what comes from here and what from the tool's own list.
const std::string miniAliases = "# PropertyValueAliases-16.0.0.txt\n"
                                "sc ; Grek ; Greek\n"
                                "sc ; Latn ; Latin\n"
                                "sc ; Zinh ; Inherited ; Qaai\n"
                                "sc ; Zyyy ; Common\n"
                                "sc ; Zzzz ; Unknown\n"
                                "ccc;   0; NR                         ; Not_Reordered\n"
                                "ccc; 230; A                          ; Above\n"
                                "NFC_QC; M ; Maybe\n"
                                "NFC_QC; N ; No\n"
                                "NFC_QC; Y ; Yes\n";

// The tables here hold one value for each code point in place of bits. Value 0 is the default of
// the property, and dump lists only what has another value.
TEST(TableTool, BuildsTablesOfValues) {
    TempDir dir;
    const std::string gc = dir.write("DerivedGeneralCategory.txt", textBytes(miniCategories));
    const std::string scripts = dir.write("Scripts.txt", textBytes(miniScripts));
    const std::string normalization =
        dir.write("DerivedNormalizationProps.txt", textBytes(miniNormalization));
    const std::string combining = dir.write("DerivedCombiningClass.txt", textBytes(miniCombining));
    const std::string lineBreak = dir.write("LineBreak.txt", textBytes(miniLineBreak));
    const std::string aliases = dir.write("PropertyValueAliases.txt", textBytes(miniAliases));
    const std::string out = (dir.path() / "t.bin").string();
    // Builds into the one file out, checks it and returns its dump. Each call replaces the file,
    // so a PropTable made from out after a call sees the table of that call.
    const auto dump = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "build");
        args.push_back(out);
        const Result r = tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tool({"check", out}).status, 0);
        return tool({"dump", out}).out;
    };
    // General_Category in its fixed numbering, with both names; every spelling of the property
    // writes the same bytes.
    EXPECT_EQ(dump({"--value", "gc", gc}),
              "# Unicode 18.0.0; values of General_Category (30 named)\n"
              "U+0009..U+000D 0x0F Control (Cc)\n"
              "U+0020..U+0020 0x0C Space_Separator (Zs)\n"
              "U+0030..U+0039 0x09 Decimal_Number (Nd)\n"
              "U+0041..U+005A 0x01 Uppercase_Letter (Lu)\n"
              "U+005F..U+005F 0x16 Connector_Punctuation (Pc)\n"
              "U+0301..U+0301 0x06 Nonspacing_Mark (Mn)\n");
    // Kept for comparison, since the loop below builds over the same file.
    const Bytes byShortName = test::readBytes(out);
    // The name is matched loosely: case, blanks, underscores and a leading "is" make no
    // difference, and gc is the short alias of the same property.
    for (const char* spelling : {"General_Category", "general category", "isGC"}) {
        dump({"--value", spelling, gc});
        EXPECT_EQ(test::readBytes(out), byShortName) << spelling;
    }
    // Script: Unknown, the value of @missing, is 0; the others follow in the order of their
    // names; PropertyValueAliases.txt adds the short names, of whichever version it is.
    EXPECT_EQ(dump({"--value", "sc", scripts, aliases}),
              "# Unicode 18.0.0; values of Script (5 named)\n"
              "U+0000..U+0040 0x01 Common (Zyyy)\n"
              "U+0041..U+005A 0x04 Latin (Latn)\n"
              "U+0301..U+0301 0x03 Inherited (Zinh)\n"
              "U+0370..U+0373 0x02 Greek (Grek)\n");
    // Sorted by name, the values after Unknown are Common 1, Greek 2, Inherited 3 and Latin 4.
    // findValue takes the short name in any case, and a code point that no line lists has 0.
    PropTable script(out.c_str());
    EXPECT_EQ(script.valueName(0), "Unknown");
    EXPECT_EQ(script.findValue("Qaai"), noValue) << "a third alias is not kept";
    EXPECT_EQ(script.findValue("zinh"), 3u);
    EXPECT_EQ(script.getProps(0x10FFFF), 0u);
    // Without the names file, the values keep their numbers, and the tool's own list of value
    // names (of Unicode 16.0) names them.
    EXPECT_EQ(dump({"--value", "Script", scripts})
                  .rfind("# Unicode 18.0.0; values of Script (5 named)\n"
                         "U+0000..U+0040 0x01 Common (Zyyy)\n",
                         0),
              0u);
    // Three fields: NFC_QC among the other properties of its file.
    EXPECT_EQ(dump({"--value", "NFC_QC", normalization, aliases}),
              "# Unicode 18.0.0; values of NFC_Quick_Check (3 named)\n"
              "U+0300..U+0304 0x01 Maybe (M)\n"
              "U+0340..U+0341 0x02 No (N)\n");
    // Yes is not in the dump, because only entries with other values are listed; it is the
    // @missing value and thus number 0.
    EXPECT_EQ(PropTable(out.c_str()).valueName(0), "Yes");
    // Numbers are their own values.
    dump({"--value", "ccc", combining, aliases});
    PropTable ccc(out.c_str());
    EXPECT_EQ(ccc.valueProperty(), "Canonical_Combining_Class");
    // A numeric property keeps its numbers: 230 in the file is 230 in the table. No renumbering
    // takes place, so the values between them have gaps.
    EXPECT_EQ(ccc.getProps(0x0300), 230u);
    EXPECT_EQ(ccc.getProps(0x0316), 220u);
    EXPECT_EQ(ccc.getProps(0x093C), 7u);
    EXPECT_EQ(ccc.getProps(0x0315), 0u);
    EXPECT_EQ(ccc.valueName(230), "Above");
    EXPECT_EQ(ccc.valueShortName(230), "A");
    // miniAliases has no line for 220, so the name Below comes from the tool's own list. The file
    // given on the command line adds to that list and does not replace it.
    EXPECT_EQ(ccc.valueName(220), "Below");
    EXPECT_EQ(ccc.valueName(0), "Not_Reordered");
    EXPECT_EQ(ccc.valueName(2), "") << "no code point has it and no alias names it";
    // A file without a first line that names it is known by its own name.
    const std::string width =
        dir.write("EastAsianWidth-18.0.0.txt", textBytes("0041..005A ; Na\n3000 ; F\n"));
    // The file uses two values but three are named: the third is number 0, the default, which
    // neither the data nor an @missing line gives here. The version is none, since only the file's
    // name carries one.
    EXPECT_EQ(dump({"--value", "ea", width}),
              "# Unicode version: none; values of East_Asian_Width (3 named)\n"
              "U+0041..U+005A 0x02 Narrow (Na)\n"
              "U+3000..U+3000 0x01 Fullwidth (F)\n");
    // The @missing lines in order, the later over the earlier, and the lines over them all.
    dump({"--value", "lb", lineBreak});
    PropTable lb(out.c_str());
    EXPECT_EQ(lb.valueShortName(0), "XX");
    // The code points sit on both sides of each border. U+3500 turns to AL by the later @missing
    // line, U+3600 is ID again, and U+4DC0, one past the range, falls back to XX.
    for (const auto& [cp, value] :
         std::vector<std::pair<std::uint32_t, std::string_view>>{{0x41, "AL"},
                                                                 {0x33FF, "XX"},
                                                                 {0x3400, "ID"},
                                                                 {0x34FF, "ID"},
                                                                 {0x3500, "AL"},
                                                                 {0x3600, "ID"},
                                                                 {0x4DC0, "XX"},
                                                                 {0x10FFFF, "XX"}}) {
        EXPECT_EQ(lb.valueShortName(lb.getProps(cp)), value) << std::hex << cp;
    }
    // Values with spaces and hyphens, as Blocks.txt writes them.
    const std::string blocks =
        dir.write("Blocks.txt", textBytes("# Blocks-18.0.0.txt\n"
                                          "# @missing: 0000..10FFFF; No_Block\n"
                                          "0000..007F; Basic Latin\n"
                                          "0080..00FF; Latin-1 Supplement\n"));
    // Blanks and hyphens become underscores: 'Latin-1 Supplement' is stored as Latin_1_Supplement.
    // The short names come from the tool's list, since no alias file is given here.
    EXPECT_EQ(dump({"--value", "blk", blocks}),
              "# Unicode 18.0.0; values of Block (3 named)\n"
              "U+0000..U+007F 0x01 Basic_Latin (ASCII)\n"
              "U+0080..U+00FF 0x02 Latin_1_Supplement (Latin_1_Sup)\n");
    EXPECT_EQ(PropTable(out.c_str()).findValue("latin_1_supplement"), 2u);
}

TEST(TableTool, AValueIsOneValueUnderEachOfItsNames) {
    // The UCD's files name the @missing default by its long name and the data by the short one;
    // Canonical_Combining_Class names its default Not_Reordered, which is 0.
    TempDir dir;
    // The defaults are written as long names and the data as short ones, as L and Left_To_Right.
    // Taken as plain strings they would become two values for one property.
    const std::string bidi =
        dir.write("DerivedBidiClass.txt", textBytes("# DerivedBidiClass-15.0.0.txt\n"
                                                    "# @missing: 0000..10FFFF; Left_To_Right\n"
                                                    "# @missing: 0590..05FF; Right_To_Left\n"
                                                    "0041 ; L\n"
                                                    "05D0 ; R\n"));
    const std::string combining =
        dir.write("DerivedCombiningClass.txt", textBytes("# DerivedCombiningClass-15.0.0.txt\n"
                                                         "# @missing: 0000..10FFFF; Not_Reordered\n"
                                                         "0300..0314 ; 230\n"
                                                         "0041 ; 0\n"));
    // The file's own lines for ccc: number, short name, long name.
    const std::string aliases =
        dir.write("PropertyValueAliases.txt", textBytes("# PropertyValueAliases-15.0.0.txt\n"
                                                        "bc ; L ; Left_To_Right\n"
                                                        "bc ; R ; Right_To_Left\n"
                                                        "ccc;   0; NR ; Not_Reordered\n"
                                                        "ccc; 230; A  ; Above\n"));
    const std::string out = (dir.path() / "t.bin").string();
    // Both rounds expect the same results. The first relies on the tool's own list of names, the
    // second adds the alias file.
    for (const bool withAliases : {false, true}) {
        SCOPED_TRACE(withAliases ? "with PropertyValueAliases.txt" : "without it");
        // Each build writes to the same file, so a table is compared before the next one is built.
        const auto build = [&](std::vector<std::string> args) {
            args.insert(args.begin(), "build");
            if (withAliases) {
                args.push_back(aliases);
            }
            args.push_back(out);
            const Result r = tool(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return PropTable(out.c_str());
        };
        const PropTable bc = build({"--value", "bc", bidi});
        // U+0041 gets its value from a data line that says L and U+0378 from the @missing line
        // that says Left_To_Right. Equal numbers show that the two names were brought together.
        EXPECT_EQ(bc.getProps(0x41), bc.getProps(0x378));
        EXPECT_EQ(bc.getProps(0x41), bc.findValue("L"));
        // The same for the second @missing line: U+05D0 is listed as R, U+05FF is only covered by
        // the range with Right_To_Left.
        EXPECT_EQ(bc.getProps(0x5D0), bc.getProps(0x5FF));
        EXPECT_EQ(bc.getProps(0x5D0), bc.findValue("Right_To_Left"));
        EXPECT_EQ(bc.findValue("R"), bc.findValue("Right_To_Left"));
        EXPECT_EQ(bc.valueShortName(bc.getProps(0x41)), "L");
        const PropTable ccc = build({"--value", "ccc", combining});
        EXPECT_EQ(ccc.getProps(0x301), 230u);
        // U+0041 has an explicit 0 and U+0378 the default Not_Reordered; both have to be the
        // number 0.
        EXPECT_EQ(ccc.getProps(0x41), 0u);
        EXPECT_EQ(ccc.getProps(0x378), 0u);
        EXPECT_EQ(ccc.valueName(0), "Not_Reordered");
        EXPECT_EQ(ccc.valueShortName(230), "A");
        // A bit of a value has every code point of that value, by any of its names.
        for (const char* value : {"L", "Left_To_Right"}) {
            // The mask ends at the first '=' and the property at the second. The 2 passed to
            // hasProperty below is the number of the bit 0x04.
            const PropTable bits = build({"--bit", std::string("0x04=Bidi_Class=") + value, bidi});
            EXPECT_TRUE(bits.hasProperty(0x41, 2)) << value;
            // U+0378 has the value only by default, and the bit has to cover it as well as U+0041,
            // which is listed.
            EXPECT_TRUE(bits.hasProperty(0x378, 2)) << value;
            EXPECT_FALSE(bits.hasProperty(0x5D0, 2)) << value;
        }
        // One value of ccc under its number, its short and its long name. Each must select U+0301,
        // from the range with 230, and leave out U+0041, whose class is 0.
        for (const char* value : {"230", "A", "Above"}) {
            const PropTable bits = build({"--bit", std::string("0x04=ccc=") + value, combining});
            EXPECT_TRUE(bits.hasProperty(0x301, 2)) << value;
            EXPECT_FALSE(bits.hasProperty(0x41, 2)) << value;
        }
    }
}

TEST(TableTool, BuildRefusesANumberOutsideAByte) {
    TempDir dir;
    const std::string out = dir.write("out.bin", test::exampleTable());
    // The first number above the range, one below it, and one that does not fit in 32 bits either,
    // which must not wrap round to a value that looks valid.
    for (const char* value : {"256", "-1", "99999999999"}) {
        const std::string file =
            dir.write("DerivedCombiningClass.txt",
                      textBytes(std::string("# DerivedCombiningClass-15.0.0.txt\n"
                                            "0041 ; 5\n0042 ; 7\n0043 ; ") +
                                value + "\n"));
        const Result r = tool({"build", "--value", "ccc", file, out});
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.err, "tavo-table: " + file + ":4: Canonical_Combining_Class '" + value +
                             "' is a number outside 0..255, which a table of values cannot "
                             "hold\n");
    }
    EXPECT_EQ(test::readBytes(out), test::exampleTable());
}

TEST(TableTool, KnowsEveryValueOfPropertyValueAliases) {
    // The tool's list of value names is the vendored PropertyValueAliases.txt, less the Yes and
    // No of the binary properties.
    const std::string path = test::shippedTable();
    // shippedTable gives a path with /out/ in it; what stands before that is the root that the
    // data directory hangs from.
    const Bytes text = test::readBytes(path.substr(0, path.rfind("/out/")) +
                                       "/data/ucd-16.0.0/PropertyValueAliases.txt");
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    std::vector<std::string> file;
    std::size_t pos = 0;
    std::string_view line;
    while (tools::nextLine(all, pos, line)) {
        line = line.substr(0, line.find('#'));
        std::string fields;
        // Brings each line to one form, its fields without outer blanks and joined by " ; ". For
        // example "ccc;   0; NR" becomes "ccc ; 0 ; NR". The loop ends with the field that has no
        // ';' after it.
        for (std::size_t semi = 0; semi != std::string_view::npos;) {
            semi = line.find(';');
            std::string_view f = line.substr(0, semi);
            // For a field of nothing but blanks find_first_not_of gives npos, and min keeps the
            // cut within the field. In the next line npos + 1 is 0, which leaves an empty field
            // empty.
            f.remove_prefix(std::min(f.find_first_not_of(' '), f.size()));
            f = f.substr(0, f.find_last_not_of(' ') + 1);
            fields += (fields.empty() ? "" : " ; ") + std::string(f);
            line.remove_prefix(semi == std::string_view::npos ? line.size() : semi + 1);
        }
        // The ';' at the end of the pattern matters: a binary property's line goes on with F ;
        // False or T ; True, while NFC_QC ; N ; No ends there and has to stay in the list.
        const bool binary = fields.find(" ; N ; No ;") != std::string::npos ||
                            fields.find(" ; Y ; Yes ;") != std::string::npos;
        if (!fields.empty() && !binary) {
            file.push_back(fields);
        }
    }
    const std::vector<std::string> tool(tools::valueAliasLines,
                                        tools::valueAliasLines + tools::valueAliasLineCount);
    // Vectors are compared in order, so the list must follow the file line by line, not just hold
    // the same lines.
    EXPECT_EQ(tool, file);
    // A floor that keeps two empty lists from passing as equal.
    EXPECT_GT(file.size(), 1000u);
}

TEST(TableTool, BitsOfValuesAndLooseNames) {
    TempDir dir;
    const std::string gc = dir.write("DerivedGeneralCategory.txt", textBytes(miniCategories));
    const std::string core = dir.write("DerivedCoreProperties.txt", textBytes(miniCore));
    const std::string scripts = dir.write("Scripts.txt", textBytes(miniScripts));
    const std::string normalization =
        dir.write("DerivedNormalizationProps.txt", textBytes(miniNormalization));
    const std::string aliases = dir.write("PropertyValueAliases.txt", textBytes(miniAliases));
    const std::string out = (dir.path() / "t.bin").string();
    // A bit of the code points with one value: by either name of the value and of the property;
    // a binary property's name matches loosely too. The description names the bits by the long
    // names.
    const Result r = tool({"build", "--bit", "0x10=Script=Greek", "--bit", "0x20=sc=latn", "--bit",
                           "0x40=NFC_QC=N", "--bit", "0x04=xid_start", gc, core, scripts,
                           normalization, aliases, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // U+0041 has alphanumeric 0x01, XID_Start 0x04 and Script_Latin 0x20, which make 0x25. U+0300
    // has NFC_QC M, not N, and no line of the other inputs lists it, so it has none.
    EXPECT_EQ(tool({"lookup", out, "U+0371", "U+0041", "U+0340", "U+0300"}).out,
              "# Unicode 18.0.0; bits: 0x01 alphanumeric 0x02 whitespace 0x04 XID_Start 0x10 "
              "Script_Greek 0x20 Script_Latin 0x40 NFC_Quick_Check_No\n"
              "U+0371 0x10 Script_Greek\n"
              "U+0041 0x25 alphanumeric XID_Start Script_Latin\n"
              "U+0340 0x40 NFC_Quick_Check_No\n"
              "U+0300 0x00 none\n");
    // The default value, which no line lists, makes a bit too.
    ASSERT_EQ(tool({"build", "--bit", "0x10=Script=Unknown", gc, scripts, out}).status, 0);
    // U+0374 is one past the Greek range and U+10FFFF the last code point; neither is on a line of
    // Scripts.txt. The bit has to be filled from what the lines leave over.
    EXPECT_EQ(tool({"lookup", out, "U+0041", "U+0374", "U+10FFFF"}).out,
              "# Unicode 18.0.0; bits: 0x01 alphanumeric 0x02 whitespace 0x10 Script_Unknown\n"
              "U+0041 0x01 alphanumeric\n"
              "U+0374 0x10 Script_Unknown\n"
              "U+10FFFF 0x10 Script_Unknown\n");
    // The option is well formed, and only the inputs show that nothing has the value. That makes
    // it a fault of the data, with status 1 and not 2.
    const Result unknown = tool({"build", "--bit", "0x10=Script=Klingon", gc, scripts, out});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "tavo-table: --bit 0x10=Script=Klingon: no input gives Script the "
                           "value 'Klingon'\n");
    const Result none = tool({"build", "--bit", "0x10=Line_Break=AL", gc, scripts, out});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "tavo-table: --bit 0x10=Line_Break=AL: no input gives values of Line_Break\n");
}

TEST(TableTool, ABitIsNamedByItsPropertysLongName) {
    // So that findProperty finds it by that name, and by its short alias.
    TempDir dir;
    const std::string gc = dir.write("gc.txt", textBytes(miniCategories));
    const std::string emoji =
        dir.write("emoji-data.txt", textBytes("# emoji-data-18.0.0.txt\n"
                                              "1F600..1F64F  ; Extended_Pictographic\n"));
    const std::string out = (dir.path() / "t.bin").string();
    // The option uses the short alias and the file the long name. The tool has to bring them
    // together both to find the lines and to name the bit; 0x10 is bit number 4.
    const Result r = tool({"build", "--bit", "0x10=ExtPict", gc, emoji, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const PropTable t(out.c_str());
    EXPECT_EQ(t.propertyName(4), "Extended_Pictographic");
    EXPECT_EQ(t.findProperty("Extended_Pictographic"), 4u);
    EXPECT_EQ(t.findProperty("extpict"), 4u);
    EXPECT_TRUE(t.hasProperty(0x1F600, 4));
}

TEST(TableTool, KnowsEveryPropertyOfPropertyAliasesByBothNames) {
    // The tool's list of property names is the vendored PropertyAliases.txt.
    const std::string path = test::shippedTable();
    const Bytes text = test::readBytes(path.substr(0, path.rfind("/out/")) +
                                       "/data/ucd-16.0.0/PropertyAliases.txt");
    std::size_t pos = 0;
    std::string_view line;
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    int properties = 0;
    while (tools::nextLine(all, pos, line)) {
        // Only comments and blank lines may be skipped; any other line without " ; " stops the
        // test below.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t semi = line.find(" ; ");
        ASSERT_NE(semi, std::string_view::npos) << line;
        const std::string_view shortName = line.substr(0, semi);
        // The long name runs to the next " ; " or to the end of the line. Where there is no
        // further one, find gives npos, the length stays huge after the subtraction, and substr
        // takes the rest.
        const std::string_view longName =
            line.substr(semi + 3, line.find(" ; ", semi + 3) - semi - 3);
        EXPECT_EQ(tools::propertyLongName(shortName), longName) << line;
        // A long name has to lead to itself, so a caller need not know which form it was given.
        EXPECT_EQ(tools::propertyLongName(longName), longName) << line;
        ++properties;
    }
    EXPECT_GT(properties, 100);
    EXPECT_EQ(tools::propertyLongName("general category"), "General_Category");
    // An unknown name gives an empty string, which callers can tell from a real property.
    EXPECT_EQ(tools::propertyLongName("no such property"), "");
}

TEST(TableTool, AGeneralCategoryTableIsTheSameFromUnicodeDataAsFromItsDerivedFile) {
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    // The first line names no Unicode version, just as UnicodeData.txt names none. A version here
    // would go into the description, and the two images could not be equal.
    std::string derived = "# DerivedGeneralCategory.txt\n";
    for (const char* line : {"0009 ; Cc", "0020 ; Zs", "0030..0031 ; Nd", "0040 ; Po", "0041 ; Lu",
                             "0085 ; Cc", "3400..4DBF ; Lo", "20000..2A6DF ; Lo"}) {
        derived += std::string(line) + "\n";
    }
    const std::string gc = dir.write("gc.txt", textBytes(derived));
    const std::string a = (dir.path() / "a.bin").string();
    const std::string b = (dir.path() / "b.bin").string();
    // One table from First and Last lines and one from plain ranges, of the same categories. Only
    // the values may count, so the images have to agree to the byte.
    ASSERT_EQ(tool({"build", "--value", "gc", ucd, a}).status, 0);
    ASSERT_EQ(tool({"build", "--value", "gc", gc, b}).status, 0);
    EXPECT_EQ(test::readBytes(a), test::readBytes(b));
}

TEST(TableTool, BuildRefusesValuesItCannotPlace) {
    TempDir dir;
    const std::string gc = dir.write("gc.txt", textBytes(miniCategories));
    const std::string scripts = dir.write("Scripts.txt", textBytes(miniScripts));
    const std::string core = dir.write("core.txt", textBytes(miniCore));
    // U+0050 lies inside the range on the line before it and has another value there. A message
    // about it has to name both lines.
    const std::string twice = dir.write(
        "twice.txt", textBytes("# Scripts-18.0.0.txt\n0041..005A ; Latin\n0050 ; Greek\n"));
    // 257 values, one more than a byte can number, each on a code point of its own from U+1000 on.
    // substr(2) takes the "U+" off the text that codepointText gives.
    std::string many = "# Scripts-18.0.0.txt\n";
    for (int i = 0; i < 257; ++i) {
        many += tools::codepointText(0x1000 + static_cast<std::uint32_t>(i)).substr(2) + " ; V" +
                std::to_string(1000 + i) + "\n";
    }
    const std::string tooMany = dir.write("many.txt", textBytes(many));
    const std::string old = dir.write("old.txt", textBytes("# Scripts-15.0.0.txt\n0041 ; Latin\n"));
    const std::string out = dir.write("out.bin", test::exampleTable());
    // The cases differ in status: 2 where the command line is wrong in itself, 1 where the inputs
    // are. In the last case --value takes the path as its argument, so no input is left.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{"--value", "sc", "--bit", "0x04=XID_Start", scripts, out},
         2,
         "tavo-table: build: a table holds bits or values, not both: give --value or --bit\n"},
        {{"--value", "sc", core, out}, 1, "tavo-table: " + core + ": gives no values of Script"},
        {{"--value", "sc", gc, scripts, out},
         1,
         "tavo-table: " + gc + ": gives no values of Script"},
        {{"--value", "sc", twice, out},
         1,
         "tavo-table: " + twice + ":3: Script 'Greek' for U+0050 contradicts " + twice +
             ":2, which gives U+0041..U+005A 'Latin': a code point has one value\n"},
        {{"--value", "sc", tooMany, out}, 1, "tavo-table: " + tooMany + ":"},
        {{"--value", "sc", scripts, old, out},
         1,
         "tavo-table: the inputs are not of one Unicode version: " + scripts + " of 18.0.0, " +
             old + " of 15.0.0"},
        {{"--value", out}, 2, "tavo-table: build needs at least one input file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = tool(args);
        EXPECT_EQ(r.status, c.status) << c.error;
        // rfind with position 0 only looks at the beginning, so error may be the first part of a
        // longer message.
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    }
    EXPECT_EQ(test::readBytes(out), test::exampleTable());
}

// Small files of the grapheme cluster rules' data, of Unicode 18.0.
const std::string miniGraphemeBreak = "# GraphemeBreakProperty-18.0.0.txt\n"
                                      "# @missing: 0000..10FFFF; Other\n"
                                      "000A          ; LF\n"
                                      "000D          ; CR\n"
                                      "0300..036F    ; Extend # combining marks\n"
                                      "094D          ; Extend\n"
                                      "200D          ; ZWJ\n"
                                      "1F1E6..1F1FF  ; Regional_Indicator\n";
// The faces are outside the ranges of the other two files, so they keep the plain class
// Extended_Pictographic.
const std::string miniEmoji = "# emoji-data-18.0.0.txt\n"
                              "1F600..1F64F  ; Extended_Pictographic # faces\n";
// U+0300..U+036F, U+094D and U+200D are in the grapheme break file too. A code point with both
// properties gets a class that combines them, such as Extend_InCB_Linker for U+094D.
const std::string miniConjuncts = "# DerivedCoreProperties-18.0.0.txt\n"
                                  "# @missing: 0000..10FFFF; InCB; None\n"
                                  "0300..036F    ; InCB; Extend\n"
                                  "0915..0939    ; InCB; Consonant\n"
                                  "094D          ; InCB; Linker\n"
                                  "200D          ; InCB; Extend\n";

TEST(TableTool, BuildsTablesOfGraphemeClasses) {
    TempDir dir;
    const std::string gcb = dir.write("GraphemeBreakProperty.txt", textBytes(miniGraphemeBreak));
    const std::string emoji = dir.write("emoji-data.txt", textBytes(miniEmoji));
    const std::string incb = dir.write("DerivedCoreProperties.txt", textBytes(miniConjuncts));
    const std::string out = (dir.path() / "g.bin").string();
    // The three files together make one table: each code point's class is worked out from what all
    // of them say about it. None of them is named by an option; the tool knows them by their
    // contents.
    const Result r = tool({"build", "--graphemes", gcb, emoji, incb, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tool({"check", out}).status, 0);
    // The classes keep their numbers whichever of them the data uses.
    EXPECT_EQ(tool({"dump", out}).out,
              "# Unicode 18.0.0; values of Grapheme_Cluster_Class (20 named)\n"
              "U+000A..U+000A 0x02 LF\n"
              "U+000D..U+000D 0x01 CR\n"
              "U+0300..U+036F 0x11 Extend_InCB_Extend (EX_InCB_Extend)\n"
              "U+0915..U+0939 0x0F InCB_Consonant (XX_InCB_Consonant)\n"
              "U+094D..U+094D 0x12 Extend_InCB_Linker (EX_InCB_Linker)\n"
              "U+200D..U+200D 0x13 ZWJ_InCB_Extend\n"
              "U+1F1E6..U+1F1FF 0x06 Regional_Indicator (RI)\n"
              "U+1F600..U+1F64F 0x0E Extended_Pictographic (ExtPict)\n");
    // The table is also used for what it is meant for. In the first text the linker between two
    // consonants holds three characters of 3 bytes together, which gives 9, and the '!' stays out.
    PropTable t(out.c_str());
    EXPECT_EQ(spanGrapheme(t, "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7!"), 9u); // ka virama ssa
    // A face, a joiner and a face: 4 + 3 + 4 = 11 bytes.
    EXPECT_EQ(spanGrapheme(t, "\xF0\x9F\x98\x80\xE2\x80\x8D\xF0\x9F\x98\x80!"), 11u);
    EXPECT_EQ(spanGrapheme(t, "\r\n"), 2u);

    // Each input and the inputs' version as the rules need them.
    const std::string eBase =
        dir.write("old.txt", textBytes("# GraphemeBreakProperty-18.0.0.txt\n261D ; E_Base\n"));
    // spanGrapheme takes ASCII without its class, so no ASCII code point may have another.
    std::vector<std::pair<std::string, std::string>> asciiOfClass;
    for (const char* line : {"0061 ; Extend", "0061 ; Prepend", "0041..005A ; L", "0062 ; ZWJ",
                             "0063 ; SpacingMark", "0064 ; Regional_Indicator"}) {
        asciiOfClass.emplace_back(
            dir.write(std::string("ascii-") + std::to_string(asciiOfClass.size()) + ".txt",
                      textBytes(miniGraphemeBreak + line + "\n")),
            line);
    }
    // U+0300 is Extend in the break file and in the conjunct file, and here a pictograph as well,
    // for which there is no combined class.
    const std::string markedEmoji = dir.write(
        "marked.txt", textBytes("# emoji-data-18.0.0.txt\n0300 ; Extended_Pictographic\n"));
    const std::string target = dir.write("out.bin", test::exampleTable());
    // Beside a wrong mix of options and inputs that lack a property, the cases cover values that
    // the rules do not know, an input that adds nothing, and a version whose rules are different
    // ones.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } refused[] = {
        {{"--graphemes", "--value", "gc", gcb, target},
         2,
         "tavo-table: build: --graphemes writes a table of grapheme classes alone"},
        {{"--graphemes", gcb, incb, target},
         1,
         "tavo-table: no input gives the binary property Extended_Pictographic"},
        {{"--graphemes", emoji, incb, target},
         1,
         "tavo-table: no input gives values of Grapheme_Cluster_Break"},
        {{"--graphemes", gcb, emoji, target},
         1,
         "tavo-table: no input gives Indic_Conjunct_Break, which Unicode 18.0.0 has"},
        {{"--graphemes", eBase, emoji, incb, target},
         1,
         "tavo-table: Grapheme_Cluster_Break 'E_Base' is not a value that the grapheme cluster "
         "rules of Unicode 11.0 and later use"},
        {{"--graphemes", gcb, markedEmoji, incb, target},
         1,
         "tavo-table: U+0300 has Grapheme_Cluster_Break=Extend, Extended_Pictographic and "
         "Indic_Conjunct_Break=Extend, which no class of the grapheme cluster rules combines"},
        {{"--graphemes", gcb, emoji, incb, dir.write("Scripts.txt", textBytes(miniScripts)),
          target},
         1,
         "tavo-table: " + (dir.path() / "Scripts.txt").string() +
             ": gives none of Grapheme_Cluster_Break, Extended_Pictographic and "
             "Indic_Conjunct_Break"},
        {{"--graphemes", asciiOfClass[0].first, emoji, incb, target},
         1,
         "tavo-table: " + asciiOfClass[0].first +
             ":9: U+0061 is of the grapheme class Extend: an ASCII code point is Other, CR, LF or "
             "Control in every Unicode version, which spanGrapheme relies on\n"},
        {{"--graphemes", "--unicode-version", "10.0.0", gcb, emoji, incb, target},
         1,
         "tavo-table: the grapheme cluster rules of Unicode 10.0.0 are not those of 11.0"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result failed = tool(args);
        EXPECT_EQ(failed.status, c.status) << c.error;
        EXPECT_EQ(failed.err.rfind(c.error, 0), 0u) << failed.err;
    }
    for (const auto& [file, line] : asciiOfClass) {
        const Result failed = tool({"build", "--graphemes", file, emoji, incb, target});
        EXPECT_EQ(failed.status, 1) << line;
        // Checks only the file, the line and the beginning U+00, because the six cases name
        // different code points and classes. The exact text is compared once, in the table above.
        EXPECT_NE(failed.err.find(file + ":9: U+00"), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find("an ASCII code point is Other, CR, LF or Control"),
                  std::string::npos)
            << failed.err;
    }
    EXPECT_EQ(test::readBytes(target), test::exampleTable());
    // Before 15.1 there is no Indic_Conjunct_Break to give.
    EXPECT_EQ(tool({"build", "--graphemes", "--unicode-version", "15.0.0", gcb, emoji, out}).status,
              0);
}

TEST(TableTool, TheDescriptionGivesTheUnicodeVersionOfTheInputsOrOfTheOption) {
    TempDir dir;
    const std::string gc = dir.write("gc.txt", textBytes(miniCategories)); // 18.0.0
    // The lines of miniCore under a first line that names 17.0.0, so the two files differ in
    // nothing but their version from a pair that goes together.
    const std::string core =
        dir.write("core.txt", textBytes("# DerivedCoreProperties-17.0.0.txt\n" +
                                        miniCore.substr(miniCore.find('\n') + 1)));
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = (dir.path() / "t.bin").string();
    // Builds with the arguments, adds the output as the last one, and returns the first line of
    // the dump, which is the description.
    const auto described = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"build"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(out);
        const Result r = tool(all);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string dump = tool({"dump", out}).out;
        return dump.substr(0, dump.find('\n'));
    };
    EXPECT_EQ(described({gc}), "# Unicode 18.0.0; bits: 0x01 alphanumeric 0x02 whitespace");
    EXPECT_EQ(described({ucd}), "# Unicode version: none; bits: 0x01 alphanumeric 0x02 whitespace");
    EXPECT_EQ(described({"--unicode-version", "16.0.0", ucd}),
              "# Unicode 16.0.0; bits: 0x01 alphanumeric 0x02 whitespace");
    // The inputs are of 18.0.0 and 17.0.0, which alone would be refused. The option settles it,
    // and its version is written even though neither input has it.
    EXPECT_EQ(described({"--unicode-version=15.1.0", "--bit", "0x04=XID_Start", gc, core}),
              "# Unicode 15.1.0; bits: 0x01 alphanumeric 0x02 whitespace 0x04 XID_Start");
    const Result check = tool({"check", out});
    EXPECT_NE(check.out.find("description: Unicode 15.1.0; bits: 0x01 alphanumeric 0x02 "
                             "whitespace 0x04 XID_Start\n"),
              std::string::npos)
        << check.out;
    // Inputs of two versions, or one that names none beside one that does, and no option to
    // settle it: an error that names each input's version.
    const Result mixed = tool({"build", "--bit", "0x04=XID_Start", gc, core, out});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.err, "tavo-table: the inputs are not of one Unicode version: " + gc +
                             " of 18.0.0, " + core +
                             " of 17.0.0 (--unicode-version X.Y.Z names the table's)\n");
    // An input without a version counts as a mismatch beside one that names its own, since nothing
    // shows that they belong together.
    const Result unnamed = tool({"build", "--bit", "0x04=XID_Start", ucd, core, out});
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_EQ(unnamed.err, "tavo-table: the inputs are not of one Unicode version: " + ucd +
                               " names none, " + core +
                               " of 17.0.0 (--unicode-version X.Y.Z names the table's)\n");
    EXPECT_EQ(described({"--unicode-version", "17.0.0", "--bit", "0x04=XID_Start", ucd, core}),
              "# Unicode 17.0.0; bits: 0x01 alphanumeric 0x02 whitespace 0x04 XID_Start");
    // A malformed version is refused as a fault of the command line before it could get into a
    // description.
    for (const char* bad : {"18", "x.y.z", ".1", "1.", "1234567890.123456"}) {
        EXPECT_EQ(tool({"build", "--unicode-version", bad, gc, out}).status, 2) << bad;
    }
    EXPECT_EQ(tool({"build", "--bit", "0x04=Has Space", gc, core, out}).status, 2);
}

TEST(TableTool, CheckCountsValueZeroOfEntriesAndGapsAsOneRun) {
    // Value 0 is every code point that no entry covers, and those that entries give it.
    TempDir dir;
    // Three of the four entries give value 0 explicitly, so the whole of Unicode outside
    // U+0061..U+007A has it, part by entry and part by gap.
    Bytes img = tools::encodeTable({{0x30, 10, 0}, {0x41, 26, 0}, {0x61, 26, 1}, {0x100, 16, 0}},
                                   tools::Encoding::fixed);
    tools::appendValuesDescription(img, "18.0.0", "Script", {{"Unknown", "Zzzz"}, {"Latin", ""}});
    const std::string path = dir.write("values.bin", img);
    const Result r = tool({"check", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // 0x110000 is 1114112 code points, and without the 26 of Latin 1114086 remain. They form two
    // runs, up to U+0060 and from U+007B, however many entries lie in them.
    EXPECT_NE(r.out.find("value 0x00 Unknown (Zzzz): 1114086 code points in 2 ranges\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("value 0x01 Latin: 26 code points in 1 range\n"), std::string::npos)
        << r.out;
}

TEST(TableTool, AVersionOfNumbersNoUnicodeHasIsRefused) {
    // Numbers too large for an int once aborted the build.
    TempDir dir;
    // The first number of the version has eleven digits, more than a 32-bit int holds.
    const std::string gcb =
        dir.write("GraphemeBreakProperty.txt",
                  textBytes("# GraphemeBreakProperty-99999999999.0.0.txt\n000A ; LF\n"));
    const std::string fine = dir.write("gcb.txt", textBytes(miniGraphemeBreak));
    const std::string out = dir.write("out.bin", test::exampleTable());
    // The same version comes once by the option and once from the first line of an input. The
    // former is a wrong command line, status 2, the latter bad data, status 1.
    const Result option =
        tool({"build", "--unicode-version", "99999999999.0.0", "--graphemes", fine, out});
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err.rfind("tavo-table: build: --unicode-version '99999999999.0.0': a "
                               "Unicode version's numbers are below 1000\n",
                               0),
              0u)
        << option.err;
    const Result input = tool({"build", "--graphemes", gcb, out});
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.err, "tavo-table: " + gcb +
                             ": names the Unicode version '99999999999.0.0': a Unicode version's "
                             "numbers are below 1000\n");
    EXPECT_EQ(test::readBytes(out), test::exampleTable());
}

TEST(TableTool, CheckFailsOnADamagedPartUnlessLenient) {
    // The library ignores a damaged block or description and answers from the entries; check
    // says what is damaged and where, and exits 1, so that a build catches the file.
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = (dir.path() / "t.bin").string();
    ASSERT_EQ(tool({"build", ucd, out}).status, 0);
    const Bytes good = test::readBytes(out);
    Bytes badDescription = good;
    // The description is the last 40 bytes and starts with a part header of 8, so this is the
    // first byte of its payload.
    badDescription[good.size() - 40 + 8] = 2; // the description's version byte
    Bytes badBlock = good;
    // The block follows the header of 6 and the entries of 49 bytes, hence 55. Four bytes into it
    // is offset 59, which the message has to name.
    badBlock[55 + 4] = 4; // the block's version byte
    // The same table described otherwise: the description is its last 40 bytes.
    const auto describedAs = [&](std::string_view version, std::vector<std::string_view> given) {
        Bytes b(good.begin(), good.end() - 40);
        // One slot for each bit that can be named; those that given does not fill stay empty,
        // which means unnamed. given must not be longer than the array.
        std::string_view names[image::namedBits] = {};
        std::copy(given.begin(), given.end(), names);
        tools::appendDescription(b, version, names);
        return b;
    };
    // 2767 is 2807 - 40, where the description begins, and 15 is the length of the example table,
    // where the three stray bytes begin. Most cases have a description that is well formed but
    // whose names break a rule.
    const struct {
        const char* what;
        Bytes bytes;
        std::string fault;
    } cases[] = {
        {"a damaged description", badDescription,
         ": offset 2767: a description whose contents break its layout\n"},
        {"a version that is not X.Y.Z", describedAs("1..2", {"alphanumeric", "whitespace"}),
         ": offset 2767: a description whose contents break its layout\n"},
        {"bits 0 and 1 swapped", describedAs("", {"whitespace", "alphanumeric"}),
         ": offset 2767: a description that names bit 0x01 'whitespace': bit 0x01 is "
         "alphanumeric, named so or not at all\n"},
        {"bit 0's name on bit 5",
         describedAs("", {"alphanumeric", "whitespace", "", "", "", "Alpha_Numeric"}),
         ": offset 2767: a description that names bit 0x20 'Alpha_Numeric', the name of bit "
         "0x01 (alphanumeric)\n"},
        {"bit 0 unnamed but set", describedAs("", {"", "whitespace"}),
         ": offset 2767: a description that leaves bit 0x01 unnamed, which entries set: an "
         "unnamed bit 0x01 is empty\n"},
        {"two bits named alike", describedAs("", {"alphanumeric", "whitespace", "Foo", "is_foo"}),
         ": offset 2767: a description that names bits 0x04 and 0x08 alike: 'Foo' and "
         "'is_foo'\n"},
        {"a bit named without a letter", describedAs("", {"alphanumeric", "whitespace", "_"}),
         ": offset 2767: a description that names bit 0x04 '_', which has no letter or digit for "
         "a name to match\n"},
        {"a cut-off part", Bytes(good.begin(), good.end() - 1),
         ": offset 2767: the bytes after the entries are not whole parts (a signature and a length "
         "that fits the file)\n"},
        {"a damaged block", badBlock,
         ": the accelerator block is damaged: ignored, the entries answer: offset 59: unsupported "
         "block version\n"},
        {"bytes that are no part", test::exampleTable() + Bytes{0xFF, 0x80, 0x00},
         ": offset 15: the bytes after the entries are not whole parts (a signature and a length "
         "that fits the file)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("damaged.bin", c.bytes);
        const Result strict = tool({"check", path});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, "tavo-table: " + path + c.fault);
        // Nor is such a table embedded.
        const Result embedded = tool({"embed", path, "table"});
        EXPECT_EQ(embedded.status, 1);
        // embed gives the very message of check, so both have to go through the same examination.
        // Nothing may reach out, or half an array could end up in a source file.
        EXPECT_EQ(embedded.err, strict.err);
        EXPECT_EQ(embedded.out, "");
        // --lenient turns the same damage into status 0, because the entries are whole and the
        // library answers from them; the first line of the output still says that parts are
        // damaged.
        const Result lenient = tool({"check", "--lenient", path});
        EXPECT_EQ(lenient.status, 0) << lenient.err;
        EXPECT_EQ(lenient.out.rfind(path + ": a well-formed tavo table, whose damaged parts the "
                                           "library ignores\n",
                                    0),
                  0u)
            << lenient.out;
    }
    // The undamaged table passes the strict check, so the failures above come from the damage
    // alone.
    EXPECT_EQ(tool({"check", out}).status, 0);
}

TEST(TableTool, BuildRefusesBadBitsAndInputs) {
    TempDir dir;
    const std::string gc = dir.write("gc.txt", textBytes(miniCategories));
    const std::string core = dir.write("core.txt", textBytes(miniCore));
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const Bytes previous = test::exampleTable();
    const std::string out = dir.write("out.bin", previous);
    // Usage errors: exit 2.
    for (const char* bit :
         {"0x03=XID_Start", "0x01=XID_Start", "0x02=XID_Start", "0x100=XID_Start", "4=XID_Start",
          "0x04", "0x04=", "=XID_Start", "0xG4=XID_Start", "0x04=_", "0x04=__=Foo"}) {
        // The masks fail for different reasons: two bits at once, the two bits that are taken
        // already, one beyond a byte, no 0x, a wrong digit. Others lack a property or give a name
        // without a letter or digit.
        const Result r = tool({"build", "--bit", bit, gc, core, out});
        EXPECT_EQ(r.status, 2) << bit;
        EXPECT_NE(r.err.find("write MASK=PROPERTY"), std::string::npos) << r.err;
    }
    const Result twice =
        tool({"build", "--bit", "0x04=XID_Start", "--bit", "0x04=XID_Continue", gc, core, out});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("--bit 0x04 is given twice"), std::string::npos) << twice.err;
    // --bit as the last word has no argument.
    EXPECT_EQ(tool({"build", gc, core, out, "--bit"}).status, 2);
    // Names that findProperty, which matches loosely, could not tell apart.
    const std::pair<std::vector<std::string>, std::string> collisions[] = {
        {{"--bit", "0x04=alphanumeric"},
         "'alphanumeric' matches 'alphanumeric', the name of bit 0x01"},
        {{"--bit", "0x10=White_Space"}, "'White_Space' matches 'whitespace', the name of bit 0x02"},
        {{"--bit", "0x04=XID_Start", "--bit", "0x08=xid_start"},
         "--bit 0x04 and 0x08 name one property: 'XID_Start' and 'xid_start'"},
        {{"--bit", "0x04=XID_Start", "--bit", "0x08=XID_Start"},
         "--bit 0x04 and 0x08 name one property"},
        {{"--bit", "0x04=ExtPict", "--bit", "0x08=Extended_Pictographic"},
         "--bit 0x04 and 0x08 name one property: 'ExtPict' and 'Extended_Pictographic'"},
    };
    // Both names appear in the message in the spelling that the user gave, since the clash comes
    // from loose matching and may not be visible. The pair with ExtPict clashes only once the
    // alias is resolved.
    for (const auto& [bitArgs, message] : collisions) {
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), bitArgs.begin(), bitArgs.end());
        args.insert(args.end(), {gc, core, out});
        const Result r = tool(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }

    // A property's name that the description cannot hold, which would make the table of values
    // a table of bits.
    for (const std::string& property : std::vector<std::string>{
             "Foo.Bar", "a(b", "a;b", "a/b", "a$b", "\xC3\xA9", std::string(64, 'x')}) {
        // The last name has 64 characters, one more than is allowed; the others hold one character
        // each, or the two bytes of an accented letter, outside the permitted ones.
        const Result r = tool({"build", "--value", property, gc, out});
        EXPECT_EQ(r.status, 2) << property;
        EXPECT_NE(
            r.err.find("a property's name is at most 63 letters, digits, spaces, '_' and '-'"),
            std::string::npos)
            << r.err;
    }

    // Bad data: exit 1.
    struct Case {
        // args leaves out the word build, and error is the complete message.
        std::vector<std::string> args;
        std::string error;
    };
    const std::string reversed =
        dir.write("reversed.txt", textBytes("0041 ; Lu\n005A..0041 ; Lu\n"));
    const std::string beyond = dir.write("beyond.txt", textBytes("110000 ; Lu\n"));
    // Cutting the comment leaves nothing after the ';', so the value is empty.
    const std::string noValue = dir.write("novalue.txt", textBytes("0041 ; Lu\n0042 ;  # none\n"));
    const std::string noSemicolon = dir.write("nosemi.txt", textBytes("0041 Lu\n"));
    // Unlike lines of a binary property, which may overlap, a second General_Category for a code
    // point is refused, here with another value and in the next file even with the same one.
    const std::string contradicts =
        dir.write("contradicts.txt", textBytes("0041..005A ; Lu\n0041 ; Zs\n"));
    const std::string repeats =
        dir.write("repeats.txt", textBytes("0040..0041 ; Lu\n0050 ; Lu\n0041..0042 ; Lu\n"));
    // The CR hides a ';', so that the line would be skipped as a property with a further field.
    const std::string strayCr =
        dir.write("straycr.txt", textBytes("0041..005A ; Lu\n0061..007A ; Ll\r0030..0039 ; Nd\n"));
    const std::string notACategory =
        dir.write("notacategory.txt", textBytes("0041 ; Lu\n0042 ; Lx\n"));
    // A third field on a line of General_Category would drop its code points from the table.
    const std::string thirdField =
        dir.write("thirdfield.txt", textBytes("0041..005A ; Lu\n0061..007A ; Ll ; Foo\n"));
    // The same fault on the first data line. It has to be reported as well, although no earlier
    // line has shown yet what kind of file this is.
    const std::string thirdFieldFirst =
        dir.write("thirdfirst.txt", textBytes("0061..007A ; Ll ; Foo\n0041..005A ; Lu\n"));
    // The last case names an input as the output too. It is among the data errors, with status 1,
    // because the two are compared as files, and core must survive it.
    const Case cases[] = {
        {{"--bit", "0x04=Math", gc, core, out},
         "tavo-table: --bit 0x04=Math: no input gives the "
         "binary property 'Math'\n"},
        {{core, out},
         "tavo-table: no input gives General_Category and no --bit is asked for: give a "
         "UnicodeData.txt or a DerivedGeneralCategory.txt, or --bit MASK=PROPERTY\n"},
        {{"--unicode-version", "18.0.0", gc, ucd, out},
         "tavo-table: both " + gc + " and " + ucd + " give General_Category: give it once\n"},
        {{reversed, out}, "tavo-table: " + reversed + ":2: the range U+005A..U+0041 is reversed\n"},
        {{beyond, out},
         "tavo-table: " + beyond + ":1: the code point field: U+110000 is beyond U+10FFFF\n"},
        {{noValue, out},
         "tavo-table: " + noValue + ":2: the value field '' is not a property value\n"},
        {{contradicts, out},
         "tavo-table: " + contradicts +
             ":2: General_Category 'Zs' for U+0041 contradicts line 1, which gives "
             "U+0041..U+005A 'Lu': a code point has one General_Category\n"},
        {{repeats, out},
         "tavo-table: " + repeats +
             ":3: General_Category 'Lu' for U+0041..U+0042 repeats line 1, which gives "
             "U+0040..U+0041 'Lu': a code point has one General_Category\n"},
        {{strayCr, out},
         "tavo-table: " + strayCr +
             ":2: a carriage return (CR) inside the line: UCD files' lines end in LF or CR LF, "
             "not CR alone\n"},
        {{notACategory, out},
         "tavo-table: " + notACategory +
             ":2: the value field 'Lx' is not a General_Category value (Lu, Ll, ..., Cn), as the "
             "file's first data line made it a General_Category file\n"},
        {{thirdField, out},
         "tavo-table: " + thirdField +
             ":2: a third field after 'Ll': a line of a General_Category file gives its code "
             "points one value (CODE ; VALUE)\n"},
        {{thirdFieldFirst, out},
         "tavo-table: " + thirdFieldFirst +
             ":1: a third field after 'Ll': a line of a General_Category file gives its code "
             "points one value (CODE ; VALUE)\n"},
        {{"--bit", "0x04=InCB", gc, core, out},
         "tavo-table: " + core +
             ":9: --bit 0x04=InCB: 'InCB' has the value 'Linker' here, but a binary property's "
             "lines have two fields\n"},
        {{noSemicolon, out},
         "tavo-table: " + noSemicolon + ":1: no ';' between the code points and the value\n"},
        {{gc, core, core},
         "tavo-table: " + core + ": is the input " + core + ": the output must be another file\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = tool(args);
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_EQ(r.err, c.error);
    }
    EXPECT_EQ(test::readBytes(out), previous);
    // core was also given as the output above, so its contents are compared with the text that was
    // written.
    EXPECT_EQ(test::readBytes(core), textBytes(miniCore));
}

TEST(TableTool, ReadsTheRealPropertyFilesOfTheUcd) {
    // Debian's unicode-data holds the UCD's own files (of Unicode 15.0).
    const std::string ucd = "/usr/share/unicode";
    // Skips the test where the package is missing instead of failing, since the files are not part
    // of the source tree.
    if (!std::filesystem::exists(ucd + "/PropList.txt")) {
        GTEST_SKIP() << "Debian's unicode-data is not installed";
    }
    TempDir dir;
    const std::string out = (dir.path() / "t.bin").string();
    const Result r =
        tool({"build", "--bit", "0x04=XID_Start", "--bit", "0x08=XID_Continue", "--bit",
              "0x10=Pattern_White_Space", ucd + "/extracted/DerivedGeneralCategory.txt",
              ucd + "/DerivedCoreProperties.txt", ucd + "/PropList.txt", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // U+0041 adds up to 0x01 + 0x04 + 0x08 = 0x0D. U+0085 is whitespace and Pattern_White_Space,
    // 0x12, while U+00A0 is only the former and U+001C is whitespace by the tool's own rule.
    const Result lookup =
        tool({"lookup", out, "U+0041", "U+0030", "U+0301", "U+0085", "U+00A0", "U+001C"});
    // The files' first lines give the Unicode version, the --bit options the names.
    EXPECT_EQ(lookup.out, "# Unicode 15.0.0; bits: 0x01 alphanumeric 0x02 whitespace 0x04 "
                          "XID_Start 0x08 XID_Continue 0x10 Pattern_White_Space\n"
                          "U+0041 0x0D alphanumeric XID_Start XID_Continue\n"
                          "U+0030 0x09 alphanumeric XID_Continue\n"
                          "U+0301 0x08 XID_Continue\n"
                          "U+0085 0x12 whitespace Pattern_White_Space\n"
                          "U+00A0 0x02 whitespace\n"
                          "U+001C 0x02 whitespace\n");
}

TEST(TableTool, WhitespaceControlsAreSetByDefinition) {
    // Neither file lists U+0009..U+000D, U+001C..U+001F or U+0085 on lines of their own: one does
    // not list them at all, the other holds them inside a First/Last range of Cc.
    TempDir dir;
    // Both inputs have to give this text. U+0020 is not in it, because neither input makes it a
    // space: one does not list it and the other has it inside the range of Cc.
    const std::string dump = "# Unicode version: none; bits: 0x01 alphanumeric 0x02 whitespace\n"
                             "U+0009..U+000D 0x02 whitespace\n"
                             "U+001C..U+001F 0x02 whitespace\n"
                             "U+0041..U+0041 0x01 alphanumeric\n"
                             "U+0085..U+0085 0x02 whitespace\n";
    for (const std::string& text : {std::string("0041;A;Lu;0;L;;;;;N;;;;;\n"),
                                    std::string("0000;<Controls, First>;Cc;0;BN;;;;;N;;;;;\n"
                                                "0040;<Controls, Last>;Cc;0;BN;;;;;N;;;;;\n"
                                                "0041;A;Lu;0;L;;;;;N;;;;;\n"
                                                "0080;<More, First>;Cc;0;BN;;;;;N;;;;;\n"
                                                "009F;<More, Last>;Cc;0;BN;;;;;N;;;;;\n")}) {
        const std::string ucd = dir.write("UnicodeData.txt", textBytes(text));
        const std::string out = (dir.path() / "t.bin").string();
        ASSERT_EQ(tool({"build", ucd, out}).status, 0);
        EXPECT_EQ(tool({"dump", out}).out, dump) << text;
    }
}

TEST(TableTool, BuildRefusesToOverwriteItsInputOrASpecialFile) {
    TempDir dir;
    const Bytes text = textBytes(miniUcd);
    const std::string ucd = dir.write("UnicodeData.txt", text);
    const std::string hard = (dir.path() / "hard.txt").string();
    const std::string soft = (dir.path() / "soft.txt").string();
    // The four outputs name the input in different ways: by its path, by a hard link, by a
    // symbolic link and through "/./". A comparison of path strings would catch the first alone.
    std::filesystem::create_hard_link(ucd, hard);
    std::filesystem::create_symlink(ucd, soft);
    for (const std::string& out : {ucd, hard, soft, dir.path().string() + "/./UnicodeData.txt"}) {
        const Result r = tool({"build", ucd, out});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find("the output must be another file"), std::string::npos) << r.err;
    }
    // The other way round: the input is given by the link and the output by the real name.
    EXPECT_EQ(tool({"build", soft, ucd}).status, 1);
    EXPECT_EQ(test::readBytes(ucd), text);

    // A FIFO (also behind a link) or a directory in OUT's place is left as it is.
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string linkToFifo = (dir.path() / "to-fifo").string();
    std::filesystem::create_symlink(fifo, linkToFifo);
    std::filesystem::create_directory(dir.path() / "taken");
    for (const std::string& out : {fifo, linkToFifo, (dir.path() / "taken").string()}) {
        const Result r = tool({"build", ucd, out});
        EXPECT_EQ(r.status, 1) << out;
        // Replacing a FIFO or a directory would destroy something that is no table, and writing to
        // the FIFO would wait for a reader. The checks below make sure that the same kind of
        // object is still there.
        EXPECT_NE(r.err.find("not a regular file: refusing to replace it"), std::string::npos)
            << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(linkToFifo));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken"));
}

// Gives the permission bits with setuid, setgid and sticky, without the bits for the kind of file.
// If stat fails the structure stays zero, so the result is 0 and the test has failed already.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(TableTool, BuildReplacesThroughLinksAndKeepsPermissions) {
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    // The mask belongs to the whole process, so it is set for two builds only and put back
    // afterwards. 0666 without 027 is 0640.
    const mode_t savedMask = ::umask(027);
    // A new file: 0666 less the umask.
    const std::string fresh = (dir.path() / "fresh.bin").string();
    EXPECT_EQ(tool({"build", ucd, fresh}).status, 0);
    EXPECT_EQ(modeOf(fresh), 0640u);
    // An existing file keeps its own bits.
    const std::string kept = dir.write("kept.bin", test::exampleTable());
    ::chmod(kept.c_str(), 0604);
    EXPECT_EQ(tool({"build", ucd, kept}).status, 0);
    // 0604 is a mode that the mask 027 would turn into 0600, so the check can tell a kept mode
    // from one that went through the mask.
    EXPECT_EQ(modeOf(kept), 0604u);
    ::umask(savedMask);
    // A link stays a link, through a chain, relative or dangling; the file it names is replaced.
    std::filesystem::create_directory(dir.path() / "real");
    // The file that the first two links lead to exists already; dangling points to a name in the
    // same directory that does not.
    const std::string target = dir.write("real/props.bin", test::exampleTable());
    const std::string link = (dir.path() / "link.bin").string();
    const std::string chain = (dir.path() / "chain.bin").string();
    // A relative target is read from the link's own directory and not from the working directory
    // of the process, and the build has to do the same.
    std::filesystem::create_symlink("real/props.bin", link);
    std::filesystem::create_symlink("link.bin", chain);
    const std::string dangling = (dir.path() / "dangling.bin").string();
    std::filesystem::create_symlink("real/new.bin", dangling);
    for (const std::string& out : {link, chain, dangling}) {
        EXPECT_EQ(tool({"build", ucd, out}).status, 0) << out;
        EXPECT_TRUE(std::filesystem::is_symlink(out)) << out;
    }
    EXPECT_EQ(test::readBytes(target), test::readBytes(fresh));
    EXPECT_EQ(test::readBytes(dir.path() / "real/new.bin"), test::readBytes(fresh));
    // The new contents have to be put where the link leads, and a temporary file used on the way
    // must be gone from that directory as well.
    EXPECT_EQ(test::filesUnder(dir.path() / "real"),
              (std::vector<std::string>{"new.bin", "props.bin"}))
        << "the targets only, no temporary file";
}

TEST(TableTool, BuildWritesAnOutputWhoseNameIsAsLongAsAllowed) {
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    // The longest name depends on the file system, so it is asked for. pathconf gives -1 when
    // there is no limit or an error, which the next line turns into a failure.
    const long limit = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    // A temporary name made by adding something to this one would be too long for the file system,
    // so the build must not depend on that.
    const std::string out =
        (dir.path() / std::string(static_cast<std::size_t>(limit), 'n')).string();
    const Result r = tool({"build", ucd, out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// buildInChild runs "build UCD OUT" in a child process that first calls prepare, with the signal
// raiseOnWrite raised by the first write to the table, and returns the child's wait status.
template <typename Prepare>
int buildInChild(const std::string& ucd, const std::string& out, int raiseOnWrite,
                 Prepare prepare) {
    // The child gets a copy of the unwritten stdio buffers; emptied before the fork, they cannot
    // be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Runs in the child before the hook is armed, so limits, user ids and signal settings
        // apply there and the test process keeps its own.
        prepare();
        test::ioHooks().raiseOnWrite = raiseOnWrite;
        std::ostringstream sink;
        const char* argv[] = {"tavo-table", "build", ucd.c_str(), out.c_str()};
        // _Exit leaves without exit handlers and without flushing, so the child does not end the
        // test framework's work a second time. The status of run becomes that of the process.
        std::_Exit(tools::run(4, argv, sink, sink));
    }
    int status = 0;
    // A failed fork gives a negative pid, for which the || skips waitpid. status then stays 0,
    // which reads like a clean exit, so the failure is recorded here.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run a child";
    }
    return status;
}

// How a signal meets a build: raised by the first write to the table, raised right after OUT is
// renamed into place, or inherited as ignored and then raised by the first write.
enum class SignalAt { write, afterRename, ignoredAtWrite };

// expectBuildUnderSignal runs "build UCD OUT" in a child that meets sig at `at`. A build that
// replaced OUT exits 0, else it dies of the signal with OUT as it was; either way no temporary
// file remains beside OUT.
void expectBuildUnderSignal(int sig, SignalAt at, bool replaces) {
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = dir.write("out.bin", test::exampleTable());
    // For a signal after the rename the write hook gets 0, which arms nothing, and the lambda arms
    // the other hook. In the other two cases the first write raises sig.
    const int status = buildInChild(ucd, out, at == SignalAt::afterRename ? 0 : sig, [sig, at] {
        if (at == SignalAt::afterRename) {
            test::ioHooks().raiseAfterRename = sig;
        } else if (at == SignalAt::ignoredAtWrite) {
            // A signal ignored by the parent stays ignored in a program that it starts. Setting it
            // here, before run, makes the child look as if it had been started so.
            std::signal(sig, SIG_IGN);
        }
    });
    // The wait status tells the two outcomes apart: an exit with 0 and a new table, or a death by
    // exactly this signal and the old one. An exit with 1 would fail in both branches.
    if (replaces) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_NE(test::readBytes(out), test::exampleTable());
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(test::readBytes(out), test::exampleTable());
    }
    EXPECT_EQ(test::filesUnder(dir.path()),
              (std::vector<std::string>{"UnicodeData.txt", "out.bin"}))
        << "no temporary file may remain";
}

TEST(TableTool, ASignalEndsABuildCleanlyOrAfterItReplacedTheOutput) {
    // SIGXFSZ is in the second list only; what a size limit does during the write has a test of
    // its own. The third group is shorter, as it covers the signals that a shell or nohup commonly
    // ignores.
    const struct {
        const char* what;
        std::vector<int> signals;
        SignalAt at;
        bool replaces;
    } cases[] = {
        // From outside, while the table is written: the build dies of it.
        {"while writing",
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
          SIGPROF},
         SignalAt::write,
         false},
        // build exits 0 exactly when it replaced OUT: a signal right after the rename does not
        // make it report a failure.
        {"after the rename",
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
          SIGVTALRM, SIGPROF},
         SignalAt::afterRename,
         true},
        // As under nohup, or after trap '' INT TERM: the build goes on and replaces OUT.
        {"inherited as ignored", {SIGHUP, SIGINT, SIGTERM}, SignalAt::ignoredAtWrite, true},
    };
    for (const auto& c : cases) {
        for (const int sig : c.signals) {
            // Without the trace a failure inside expectBuildUnderSignal would not say which signal
            // and which moment it belongs to.
            SCOPED_TRACE(std::string(c.what) + ": " + strsignal(sig));
            expectBuildUnderSignal(sig, c.at, c.replaces);
        }
    }
}

TEST(TableTool, ASummaryToAClosedPipeIsAWarning) {
    // tavo-table build IN OUT | (exec 0<&-; sleep 1): the summary meets a pipe without a
    // reader after OUT was replaced; SIGPIPE must not end the build with status 141.
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = dir.write("out.bin", test::exampleTable());
    const std::string errors = (dir.path() / "stderr").string();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Both ends are made in the child, and the reading end is closed there, so the pipe has no
        // reader from the start and the first write to it fails.
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            // 99 is none of the statuses that the tool uses here, so a failure to set up the child
            // cannot pass for a result of the tool.
            std::_Exit(99);
        }
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], 1);
        // Standard error goes to a file, because the pipe takes standard output only and the
        // parent wants to read the warning after the child has ended.
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(errorFile, 2);
        const char* argv[] = {"tavo-table", "build", ucd.c_str(), out.c_str()};
        // As main returns: through exit, which flushes the standard streams once more.
        std::exit(tools::run(4, argv, std::cout, std::cerr));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A death by SIGPIPE is what a shell shows as 128 + 13 = 141. The child has to exit by itself
    // and with 0, since the table was written.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(test::readBytes(out), test::exampleTable());
    const Bytes err = test::readBytes(errors);
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "tavo-table: warning: " + out +
                  " was written, but its summary could not be printed\n");
}

TEST(TableTool, AFileSizeLimitIsAWriteErrorThatLeavesNoTrace) {
    // ulimit -f: the write fails with EFBIG instead of SIGXFSZ ending the process.
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = dir.write("out.bin", test::exampleTable());
    const int status = buildInChild(ucd, out, 0, [] {
        // 16 bytes are far less than the table, so the limit is met while it is written. It is set
        // in the child, as a lowered hard limit cannot be raised again without privilege.
        const struct rlimit limit = {16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // An exit with 1 and not a death by SIGXFSZ: the limit has to arrive as an ordinary write
    // error, which leaves time to remove what was begun.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(test::readBytes(out), test::exampleTable());
    EXPECT_EQ(test::filesUnder(dir.path()),
              (std::vector<std::string>{"UnicodeData.txt", "out.bin"}));
}

TEST(TableTool, ReplacingAFileKeepsItsOwnerOrDropsSetuid) {
    // Only root may give a file to another user, which both halves need to set up their files.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing owners needs root";
    }
    TempDir dir;
    // The child below gives up root and still has to create a file in this directory and rename it
    // over the output.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    // As root: the owner, the group and every mode bit stay.
    const std::string kept = dir.write("kept.bin", test::exampleTable());
    ASSERT_EQ(::chown(kept.c_str(), 1234, 5678), 0);
    // The mode is set after the owner, because a change of owner can clear the setuid and setgid
    // bits.
    ASSERT_EQ(::chmod(kept.c_str(), 04640), 0);
    ASSERT_EQ(tool({"build", ucd, kept}).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 04640u);
    // As a user who may not give the file its group: the setuid and setgid bits go.
    const std::string dropped = dir.write("dropped.bin", test::exampleTable());
    ASSERT_EQ(::chown(dropped.c_str(), 65534, 5678), 0);
    ASSERT_EQ(::chmod(dropped.c_str(), 06664), 0);
    const int status = buildInChild(ucd, dropped, 0, [] {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            std::_Exit(99);
        }
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(::stat(dropped.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    // 06664 without the setuid and setgid bits is 0664; the ordinary permissions stay. With the
    // group lost, those two bits would grant the rights of a group that the file did not belong to
    // before.
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A length of 0 has two meanings. Files under /proc report 0 and still deliver text, while a
// really empty file is a table that is too short, and each has its own message.
TEST(TableTool, CheckSaysWhatIsWrongWithFilesOfNoLength) {
    const Result proc = tool({"check", "/proc/self/status"});
    EXPECT_EQ(proc.status, 1);
    EXPECT_EQ(proc.err, "tavo-table: /proc/self/status: the file reports a length of 0 but is not "
                        "empty, so it cannot be read whole\n");
    TempDir dir;
    const std::string empty = dir.write("empty.bin", {});
    EXPECT_EQ(tool({"check", empty}).err,
              "tavo-table: " + empty +
                  ": offset 0: the file is empty (a table has at least 6 "
                  "bytes)\n");
}

TEST(TableTool, UsageErrorsExitTwoWithAShortMessage) {
    // Nothing here creates t.bin or the files a and b, so a status of 2 and not 1 also shows that
    // the command line is judged before a file is opened. The first list is the call without a
    // word.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"frobnicate"},
                                               {"build", "only-one"},
                                               {"build", "--fast", "a", "b"},
                                               {"build", "UnicodeData.txt", ""},
                                               {"check"},
                                               {"check", "a", "b"},
                                               {"dump"},
                                               {"lookup", "t.bin"},
                                               {"embed", "t.bin"},
                                               {"embed", "t.bin", "9lives"},
                                               {"embed", "t.bin", "a-b"},
                                               {"embed", "t.bin", "class"},
                                               {"embed", "t.bin", ""}}) {
        const Result r = tool(args);
        const std::string what = args.empty() ? "no arguments" : args[0];
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err.rfind("tavo-table: ", 0), 0u) << r.err;
        // Two line breaks mean two lines: the message and the hint with the command to try. The
        // whole usage text would bury the message.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_NE(r.err.find("try 'tavo-table "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << what;
    }
}

TEST(TableTool, HelpAndVersion) {
    const Result help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: tavo-table build", 0), 0u) << help.out;
    for (const char* command : {"build", "check", "dump", "lookup", "embed"}) {
        // --help is the command's help wherever it stands, not a file name.
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{command, "--help"}, {command, "x", "--help"}}) {
            const Result r = tool(args);
            EXPECT_EQ(r.status, 0) << command << ": " << r.err;
            // The usage has to be that of the named command, not the general one, also where
            // --help follows an operand.
            EXPECT_EQ(r.out.rfind(std::string("usage: tavo-table ") + command, 0), 0u) << r.out;
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
    const Result version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    // TAVO_VERSION and TAVO_UNICODE_VERSION are joined in at compile time, so the test follows a
    // new release without a change.
    EXPECT_EQ(version.out, std::string("tavo-table ") + TAVO_VERSION +
                               " (built-in tables: Unicode " + TAVO_UNICODE_VERSION + ")\n");
}

TEST(TableTool, DoubleDashEndsTheOptions) {
    // Files whose names look like options, after "--".
    TempDir dir;
    const std::string ucd = dir.write("--help", textBytes(miniUcd));
    const std::string out = dir.write("--lenient", test::exampleTable());
    // The names look like options only without a directory in front, so the test has to work
    // inside the directory. The old one is kept in order to return to it.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // All six commands run before anything is checked, so the working directory is back in place
    // whatever the results are. build comes first, since the next four read the table that it
    // writes.
    const Result build = tool({"build", "--", "--help", "--lenient"});
    const Result check = tool({"check", "--", "--lenient"});
    const Result dump = tool({"dump", "--", "--lenient"});
    const Result lookup = tool({"lookup", "--", "--lenient", "65"});
    const Result embed = tool({"embed", "--", "--lenient", "t"});
    const Result unknown = tool({"build", "--", "--help", "--bit", "--lenient"});
    std::filesystem::current_path(here);
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.out.rfind("wrote --lenient: ", 0), 0u) << build.out;
    EXPECT_NE(test::readBytes(out), test::exampleTable());
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out.rfind("--lenient: a well-formed tavo table\n", 0), 0u) << check.out;
    EXPECT_EQ(dump.status, 0) << dump.err;
    // The first line is the description; what follows it is the answer alone.
    EXPECT_EQ(lookup.out.substr(lookup.out.find('\n') + 1), "U+0041 0x01 alphanumeric\n");
    EXPECT_EQ(embed.status, 0) << embed.err;
    // After "--", "--bit" is an input like the others, which cannot be read.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "tavo-table: --bit: cannot open: No such file or directory\n");
}

TEST(TableTool, FileNamesWithControlCharactersAreQuoted) {
    // An escape sequence in a file name must not reach the terminal: such names are quoted as
    // a shell reads them, as coreutils prints them; others are printed as they are.
    TempDir dir;
    // Joining an empty name gives the directory with a slash at its end, so a file name can be
    // added as plain text.
    const std::string base = (dir.path() / "").string();
    struct Case {
        std::string name;
        std::string shown;
    };
    // A name with a control character is written in pieces: plain runs in single quotes, the byte
    // in octal as in $'\033', and a quote as '\''. The C1 control U+009B and the invalid byte 0xFF
    // are treated so too, while a valid accented letter is left as it is.
    const Case cases[] = {
        {"plain name.bin", "plain name.bin"},          {"caf\xC3\xA9.bin", "caf\xC3\xA9.bin"},
        {"a\x1B[31mb.bin", "'a'$'\\033''[31mb.bin'"},  {"it's\n.bin", "'it'\\''s'$'\\012''.bin'"},
        {"c1\xC2\x9B.bin", "'c1'$'\\302\\233''.bin'"}, {"bad\xFF.bin", "'bad'$'\\377''.bin'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string missing = base + c.name;
        const Result r = tool({"check", missing});
        EXPECT_EQ(r.status, 1);
        // The quotes enclose the whole path, not just the file name, so for a quoted name the
        // opening quote has to move in front of the directory.
        const std::string shown =
            c.shown.front() == '\'' ? "'" + base + c.shown.substr(1) : base + c.shown;
        EXPECT_EQ(r.err, "tavo-table: " + shown + ": cannot open: No such file or directory\n");
        EXPECT_EQ(tools::pathText(missing), shown);
    }
    // Long values in messages are cut to a short prefix.
    const std::string longValue(100000, 'x');
    // The '!' counts as well: 100000 + 1 is the 100001 that the message gives after the first 64
    // bytes.
    const std::string gc = dir.write("gc.txt", textBytes("0041 ; Lu\n0042 ; " + longValue + "!\n"));
    const Result r = tool({"build", gc, base + "out.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavo-table: " + gc + ":2: the value field '" + std::string(64, 'x') +
                         "'... (100001 bytes) is not a property value\n");
}

// FailingBuffer refuses every byte, as a full disk or a closed descriptor does.
class FailingBuffer : public std::streambuf {
protected:
    // No buffer is ever set, so each character comes here, and the end-of-file result makes the
    // stream go bad at the first one.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// FixedBuffer keeps what is written in a buffer of its own, so that writing allocates nothing.
class FixedBuffer : public std::streambuf {
public:
    // The stream writes straight into bytes_. When the 4096 are used up, the inherited overflow
    // refuses more and the stream goes bad, so the buffer has to be larger than any message of the
    // test.
    FixedBuffer() { setp(bytes_, bytes_ + sizeof bytes_); }
    // Builds a string and so allocates; it may be called only after the allocation hook is
    // disarmed.
    std::string text() const { return std::string(pbase(), pptr()); }

private:
    char bytes_[4096]{};
};

TEST(TableTool, EveryAllocationFailureIsOutOfMemoryAndLeavesNoTrace) {
    // The n-th allocation of a build fails, for every n, wherever it falls: parsing the command
    // line, reading, building, writing, reporting. The build then ends with "out of memory" and
    // exit 1 and OUT as it was, or, after OUT was replaced, with exit 0 and a warning; no
    // temporary file is left.
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = dir.write("out.bin", test::exampleTable());
    // A build without any failure gives the bytes to compare with. Its file is removed again,
    // because the listing in each round expects two names only.
    const Result fresh = tool({"build", ucd, (dir.path() / "fresh.bin").string()});
    ASSERT_EQ(fresh.status, 0);
    const Bytes built = test::readBytes(dir.path() / "fresh.bin");
    std::filesystem::remove(dir.path() / "fresh.bin");
    auto& hooks = test::arrayAllocations();
    bool finished = false;
    // Each round lets one more allocation succeed. The loop normally ends when a build gets
    // through without meeting the failure; the bound only stops it if that does not happen.
    for (long n = 0; !finished && n < 100000; ++n) {
        // A round may have replaced the output, so each begins with the old contents. Otherwise a
        // later round could not tell whether it wrote the table itself.
        test::writeBytes(out, test::exampleTable());
        // The helper tool() is not used here, because its strings and streams allocate too and
        // would be counted.
        const char* argv[] = {"tavo-table", "build", ucd.c_str(), out.c_str()};
        FixedBuffer outText;
        FixedBuffer errText;
        std::ostream o(&outText);
        std::ostream e(&errText);
        // Armed as the last step before run and read as the first one after it, so that only the
        // allocations of the tool itself can fail.
        hooks.failAfter = n;
        const int status = tools::run(4, argv, o, e);
        // The exchange disarms the hook and returns what was left of the count in one step. A
        // result of 0 or more means that the count was not used up, so this build ran undisturbed.
        finished = hooks.failAfter.exchange(-1) >= 0; // no allocation failed: the last round
        SCOPED_TRACE("allocation " + std::to_string(n) + ": " + errText.text());
        const Bytes now = test::readBytes(out);
        if (finished) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(now, built);
        } else if (now == built) {
            EXPECT_EQ(status, 0) << "OUT was replaced";
            EXPECT_EQ(errText.text().rfind("tavo-table: warning: " + out + " was written", 0), 0u);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(now, test::exampleTable());
            const std::string err = errText.text();
            const std::string tail = "out of memory\n";
            // The end of the message is compared, as what stands before it depends on where the
            // allocation failed.
            EXPECT_TRUE(err.size() > tail.size() &&
                        err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
                << err;
        }
        EXPECT_EQ(test::filesUnder(dir.path()),
                  (std::vector<std::string>{"UnicodeData.txt", "out.bin"}));
        // One fault would mostly repeat in the rounds that follow, so the first round that fails
        // ends the loop.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_TRUE(finished);
}

TEST(TableTool, BuildExitsZeroExactlyWhenItReplacedTheOutput) {
    // A summary that cannot be printed after OUT was replaced is a warning, not a failure.
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = dir.write("out.bin", test::exampleTable());
    const char* argv[] = {"tavo-table", "build", ucd.c_str(), out.c_str()};
    // Only the output stream is broken; the warning goes to the other one, which can still take
    // it.
    FailingBuffer full;
    std::ostream o(&full);
    std::ostringstream e;
    EXPECT_EQ(tools::run(4, argv, o, e), 0);
    EXPECT_EQ(e.str(), "tavo-table: warning: " + out +
                           " was written, but its summary could not be printed\n");
    EXPECT_NE(test::readBytes(out), test::exampleTable());
}

TEST(TableTool, OutputThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    const std::string table = dir.write("t.bin", test::exampleTable());
    // build is not in the list: it has written its table by then and returns 0 with a warning. For
    // these commands the output is the result, so losing it is a failure.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"dump", table},
                                               {"check", table},
                                               {"lookup", table, "65"},
                                               {"--help"},
                                               {"--version"},
                                               {"embed", table, "t"}}) {
        std::vector<const char*> argv = {"tavo-table"};
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        FailingBuffer full;
        std::ostream out(&full);
        std::ostringstream err;
        EXPECT_EQ(tools::run(static_cast<int>(argv.size()), argv.data(), out, err), 1) << args[0];
        // The same message for all of them, without a file name, as the fault lies with the output
        // and not with a table.
        EXPECT_EQ(err.str(), "tavo-table: cannot write the output\n") << args[0];
    }
}

TEST(TableTool, OutOfMemoryIsReportedAndLeavesTheOutput) {
    TempDir dir;
    const std::string table = dir.write("t.bin", test::exampleTable());
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string out = dir.write("out.bin", test::exampleTable());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check", table}, {"dump", table}, {"lookup", table, "65"}, {"build", ucd, out}}) {
        // Only the next allocation fails, and the hook is set back right after the call, before
        // the comparisons build strings of their own.
        test::arrayAllocations().failNext = 1;
        const Result r = tool(args);
        test::arrayAllocations().failNext = 0;
        EXPECT_EQ(r.status, 1) << args[0];
        // The message names the command and its first operand, which is the input and not the
        // output in the case of build.
        EXPECT_EQ(r.err, "tavo-table: " + args[0] + " " + args[1] + ": out of memory\n");
    }
    EXPECT_EQ(test::readBytes(out), test::exampleTable());
}

TEST(TableTool, LookupReadsTheFileOnce) {
    TempDir dir;
    const Bytes img = test::exampleTable();
    const std::string table = dir.write("t.bin", img);
    // The counter runs on over the whole process, so only the difference belongs to this call.
    const long long before = test::ioHooks().bytesRead;
    const Result r = tool({"lookup", table, "0x20"});
    EXPECT_EQ(r.out, "# Unicode version: none; bits: 0x01 alphanumeric 0x02 whitespace\n"
                     "U+0020 0x02 whitespace\n");
    // Exactly one length of the file. A second read for the answers would double it, and could see
    // other bytes than those that were checked.
    EXPECT_EQ(test::ioHooks().bytesRead - before, static_cast<long long>(img.size()))
        << "the answers come from the image that was checked";
}

TEST(TableTool, EmbedWritesTheBytesAsACppArray) {
    TempDir dir;
    // A table without entries is just its header of 6 bytes, which keeps the expected array to a
    // single line.
    const std::string table = dir.write("t.bin", test::header(0));
    const Result r = tool({"embed", table, "tavo_table"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "// t.bin: a tavo property table of 0 entries, 6 bytes, written by tavo-table "
                     "embed.\n"
                     "// Load it with tavo::PropTable::loadImage(tavo_table, sizeof tavo_table).\n"
                     "static constexpr unsigned char tavo_table[] = {\n"
                     "    0x4F, 0x56, 0x41, 0x54, 0x01, 0x00,\n"
                     "};\n");
    // The same four letters in reverse order, so the signature does not match. embed refuses the
    // file as check would and prints no part of an array.
    const std::string bad = dir.write("bad.bin", Bytes{'T', 'A', 'V', 'O', 1, 0});
    const Result refused = tool({"embed", bad, "t"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.empty());
}

TEST(TableTool, EmbedRefusesNamesThatCannotNameItsArray) {
    TempDir dir;
    const std::string table = dir.write("t.bin", test::exampleTable());
    // Each name is one that would not compile, would be changed by a macro, or would clash with a
    // declaration in the file that includes the array. The second text says which, so a user
    // learns why the name will not do.
    const std::map<std::string, std::string> refused = {
        {"9lives", "is not a C++ identifier"},
        {"a-b", "is not a C++ identifier"},
        {"", "is not a C++ identifier"},
        {"int", "is a C++ keyword"},
        {"main", "is the name of the program's entry point"},
        {"__LINE__", "is reserved to the implementation"},
        {"__cplusplus", "is reserved to the implementation"},
        {"__x86_64__", "is reserved to the implementation"},
        {"_Pragma", "is reserved to the implementation"},
        {"a__b", "is reserved to the implementation"},
        {"_table", "is reserved to the implementation"},
        {"unix", "is a macro that GCC and Clang predefine"},
        {"linux", "is a macro that GCC and Clang predefine"},
        {"i386", "is a macro that GCC and Clang predefine"},
        {"errno", "is a macro of the C or C++ standard library"},
        {"stdin", "is a macro of the C or C++ standard library"},
        {"stdout", "is a macro of the C or C++ standard library"},
        {"stderr", "is a macro of the C or C++ standard library"},
        {"assert", "is a macro of the C or C++ standard library"},
        {"EOF", "is a macro of the C or C++ standard library"},
        {"NULL", "is a macro of the C or C++ standard library"},
        {"INT8_MAX", "is a macro of the C or C++ standard library"},
        {"UINT64_C", "is a macro of the C or C++ standard library"},
        {"EINVAL", "is reserved for the macros of the C standard library"},
        {"SIGINT", "is reserved for the macros of the C standard library"},
        {"LC_ALL", "is reserved for the macros of the C standard library"},
        {"PRId64", "is reserved for the macros of the C standard library"},
        {"std", "is the name of the standard library's namespace"},
        {"tavo", "is the name of tavo.h's namespace"},
        {"NDEBUG", "is the macro that turns assert off"},
        {"TAVO_H", "is reserved for the macros of tavo.h"},
        {"TAVO_API", "is reserved for the macros of tavo.h"},
        {"TAVO_UNICODE_VERSION", "is reserved for the macros of tavo.h"},
        {"memcpy", "is a name that the C or C++ standard library declares"},
        {"strlen", "is a name that the C or C++ standard library declares"},
        {"size_t", "is a name that the C or C++ standard library declares"},
        {"uint8_t", "is a name that the C or C++ standard library declares"},
        {"int32_t", "is a name that the C or C++ standard library declares"},
        {"ptrdiff_t", "is a name that the C or C++ standard library declares"},
        {"max_align_t", "is a name that the C or C++ standard library declares"},
        {"abs", "is a name that the C or C++ standard library declares"},
        {"exit", "is a name that the C or C++ standard library declares"},
        {"signal", "is a name that the C or C++ standard library declares"},
        {"time", "is a name that the C or C++ standard library declares"},
        {"FILE", "is a name that the C or C++ standard library declares"},
        {"printf", "is a name that the C or C++ standard library declares"},
        {"clock", "is a name that the C or C++ standard library declares"},
        {"div", "is a name that the C or C++ standard library declares"},
        {"ldiv", "is a name that the C or C++ standard library declares"},
        {"raise", "is a name that the C or C++ standard library declares"},
        {"sinf", "is a name that the C or C++ standard library declares"},
        {"uint_least16_t", "is a name that the C or C++ standard library declares"},
    };
    for (const auto& [name, why] : refused) {
        const Result r = tool({"embed", table, name});
        EXPECT_EQ(r.status, 2) << name;
        const std::string expected = "tavo-table: embed: '" + name + "' ";
        // The reason has to follow the quoted name directly; the hint after it is not compared.
        EXPECT_EQ(r.err.rfind(expected + why, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
    // These come close to the refused patterns and have to pass: Eve has no capital after the E,
    // PRIME no lower-case letter or X after PRI, and Signal is neither signal nor a name that
    // begins with SIG.
    for (const char* name : {"table", "tavo_table", "Eve", "PRIME", "Signal", "props_bin", "T1"}) {
        EXPECT_EQ(tool({"embed", table, name}).status, 0) << name;
    }
}

TEST(TableTool, EmbedEscapesTheFileNameInItsComment) {
    // A name with a line break would otherwise end the comment and inject code.
    TempDir dir;
    // A line feed, a carriage return, the DEL character and the two bytes of an accented letter,
    // each followed or preceded by text that would be code on a line of its own.
    const std::string name = "props.bin\nint injected = 42;\r#define SWALLOW\x7F\xC3\xA9";
    const std::string table = dir.write(name, test::exampleTable());
    const Result r = tool({"embed", table, "table"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The line break is written as a backslash and an n, so the whole name stays on the comment's
    // first line; bytes outside printable ASCII appear as \x and two digits.
    EXPECT_EQ(r.out.rfind("// props.bin\\nint injected = 42;\\r#define SWALLOW\\x7F\\xC3\\xA9: "
                          "a tavo property table of 3 entries, 15 bytes, written by tavo-table "
                          "embed.\n// Load it with",
                          0),
              0u)
        << r.out;
    for (char c : r.out) {
        // Holds for a signed and an unsigned char: a byte from 0x80 on is either negative and
        // below 0x20, or above 0x7F. int{c} prints its number instead of the raw character.
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int{c};
    }
}

TEST(TableTool, CountsReadWell) {
    TempDir dir;
    // One entry with one code point, so that each count in the output is 1 and has to be followed
    // by a singular word.
    const Result one = tool({"check", dir.write("one.bin", test::image({{0x41, 1, 0x01}}))});
    EXPECT_NE(one.out.find("bit 0x01 alphanumeric: 1 code point in 1 range\n"), std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find("layout: fixed 3-byte entries (start 1 byte, length 1 byte, props 1 "
                           "byte)\n"),
              std::string::npos)
        << one.out;
    const Result tiny = tool({"check", dir.write("tiny.bin", Bytes{'O'})});
    EXPECT_NE(tiny.err.find("the file is 1 byte long"), std::string::npos) << tiny.err;
    // A header that announces 128 entries and has none behind it. The message gives both numbers,
    // the one that was promised and the one that was found.
    const Result cut = tool({"check", dir.write("cut.bin", test::header(128))});
    EXPECT_NE(cut.err.find("the count says 128 entries but the file ends after 0 entries"),
              std::string::npos)
        << cut.err;
}

} // namespace
} // namespace tavo
