#include "tablekit.h"
#include "tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace tavo {
namespace {

using test::Bytes;
using test::operator+;
using test::TempDir;

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result tool(std::vector<std::string> args) {
    args.insert(args.begin(), "tavo-table");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = tools::run(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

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

const std::string miniDump = "U+0009..U+0009 0x02 whitespace\n"
                             "U+0020..U+0020 0x02 whitespace\n"
                             "U+0030..U+0031 0x01 alphanumeric\n"
                             "U+0041..U+0041 0x01 alphanumeric\n"
                             "U+0085..U+0085 0x02 whitespace\n"
                             "U+3400..U+4DBF 0x01 alphanumeric\n"
                             "U+20000..U+2A6DF 0x01 alphanumeric\n";

TEST(TableTool, BuildsBothLayoutsThatCheckAndDumpAlike) {
    TempDir dir;
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    const std::string fixed = (dir.path() / "fixed.bin").string();
    const std::string compact = (dir.path() / "compact.bin").string();
    ASSERT_EQ(tool({"build", ucd, fixed}).status, 0);
    ASSERT_EQ(tool({"build", "--compact", ucd, compact}).status, 0);

    const Result fixedCheck = tool({"check", fixed});
    EXPECT_EQ(fixedCheck.status, 0) << fixedCheck.err;
    EXPECT_EQ(fixedCheck.out, fixed + ": a well-formed tavo table\n"
                                      "entries: 7\n"
                                      "bytes: 55 (header 6, entries 49, after the last entry 0)\n"
                                      "layout: fixed 7-byte entries (start 3 bytes, length 3 "
                                      "bytes, props 1 byte)\n"
                                      "bit 0x01 alphanumeric: 49315 code points in 4 ranges\n"
                                      "bit 0x02 whitespace: 3 code points in 3 ranges\n");
    const Result compactCheck = tool({"check", compact});
    EXPECT_EQ(compactCheck.status, 0) << compactCheck.err;
    EXPECT_NE(compactCheck.out.find("layout: variable"), std::string::npos) << compactCheck.out;
    EXPECT_LT(test::readBytes(compact).size(), test::readBytes(fixed).size());

    EXPECT_EQ(tool({"dump", fixed}).out, miniDump);
    EXPECT_EQ(tool({"dump", compact}).out, miniDump);

    // The output depends on the input alone.
    const std::string again = (dir.path() / "again.bin").string();
    ASSERT_EQ(tool({"build", ucd, again}).status, 0);
    EXPECT_EQ(test::readBytes(again), test::readBytes(fixed));
}

TEST(TableTool, LookupAcceptsEveryCodePointNotation) {
    TempDir dir;
    const std::string table =
        dir.write("t.bin", test::image({{0x41, 1, 0x03}, {0x10000, 1, 0xFC}}));
    const Result r =
        tool({"lookup", table, "U+0041", "0x41", "65", "u+10000", "0x20", "4294967295"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "U+0041 0x03 alphanumeric whitespace\n"
                     "U+0041 0x03 alphanumeric whitespace\n"
                     "U+0041 0x03 alphanumeric whitespace\n"
                     "U+10000 0xFC bit-0x04 bit-0x08 bit-0x10 bit-0x20 bit-0x40 bit-0x80\n"
                     "U+0020 0x00 none\n"
                     "U+FFFFFFFF 0x00 none\n");
    for (const char* bad : {"U+", "0x", "x41", "U+12G", "4294967296", "-1", ""}) {
        const Result e = tool({"lookup", table, bad});
        EXPECT_EQ(e.status, 2) << bad;
        EXPECT_NE(e.err.find("is not a code point"), std::string::npos) << e.err;
    }
}

TEST(TableTool, CheckNamesEveryFaultItsOwnWay) {
    TempDir dir;
    std::map<image::Fault, std::string> messages; // the first message for each kind of fault
    int serial = 0;
    for (const test::Malformed& m : test::malformedImages()) {
        const std::string path = dir.write("bad-" + std::to_string(serial++), m.bytes);
        const Result r = tool({"check", path});
        EXPECT_EQ(r.status, 1) << m.what;
        EXPECT_TRUE(r.out.empty()) << m.what;
        const std::string lead =
            "tavo-table: " + path + ": offset " + std::to_string(m.offset) + ": ";
        ASSERT_EQ(r.err.substr(0, lead.size()), lead) << m.what << ": " << r.err;
        messages.emplace(m.fault, r.err.substr(lead.size()));
        // dump and lookup refuse the same files the same way.
        EXPECT_EQ(tool({"dump", path}).err, r.err);
        EXPECT_EQ(tool({"lookup", path, "0x41"}).err, r.err);
    }
    std::set<std::string> distinct;
    for (const auto& [fault, message] : messages) {
        distinct.insert(message);
    }
    EXPECT_EQ(distinct.size(), messages.size()) << "each kind of fault has its own message";

    const Result missing = tool({"check", (dir.path() / "missing.bin").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(": cannot open: No such file or directory"), std::string::npos)
        << missing.err;
    // A sysfs file reports a page and reads a few bytes: the library refuses it, so must check.
    const std::string shortRead = "/sys/devices/system/cpu/online";
    if (std::filesystem::exists(shortRead)) {
        const Result r = tool({"check", shortRead});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("fewer than its length"), std::string::npos) << r.err;
    }
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Result pipe = tool({"check", fifo});
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(pipe.err.find("not a regular file"), std::string::npos) << pipe.err;
    const Result directory = tool({"check", dir.path().string()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("not a regular file"), std::string::npos) << directory.err;
}

TEST(TableTool, FailedBuildLeavesTheOutputAsItWas) {
    struct Case {
        const char* what;
        std::string text;
        std::string error; // what follows "tavo-table: FILE"
    };
    const std::string a = "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n";
    const Case cases[] = {
        {"empty", "", ": no code points: this is not a UnicodeData.txt"},
        {"blank lines only", "\n\n", ": no code points: this is not a UnicodeData.txt"},
        {"too few fields", a + "0042;B;Lu\n",
         ":2: 3 fields where 15 separated by ';' are expected"},
        {"too many fields", a + "0042;B;Lu;0;L;;;;;N;;;;;;\n",
         ":2: more than 15 fields separated by ';'"},
        {"bad code point", "00G1;X;Lu;0;L;;;;;N;;;;;\n",
         ":1: '00G1' is not a code point in hexadecimal"},
        {"beyond Unicode", "110000;X;Lu;0;L;;;;;N;;;;;\n", ":1: U+110000 is beyond U+10FFFF"},
        {"descending", a + "0040;AT;Po;0;ON;;;;;N;;;;;\n",
         ":2: U+0040 does not follow U+0041 (code points must ascend)"},
        {"repeated", a + a, ":2: U+0041 does not follow U+0041 (code points must ascend)"},
        {"bad category", "0041;A;L;0;L;;;;;N;;;;;\n", ":1: 'L' is not a General_Category value"},
        {"First without Last", "3400;<CJK, First>;Lo;0;L;;;;;N;;;;;\n4E00;X;Lo;0;L;;;;;N;;;;;\n",
         ":2: '<CJK, First>' at U+3400 is not followed by its Last line"},
        {"Last without First", "4DBF;<CJK, Last>;Lo;0;L;;;;;N;;;;;\n",
         ":1: '<CJK, Last>' has no First line before it"},
        {"unfinished range", a + "3400;<CJK, First>;Lo;0;L;;;;;N;;;;;\n",
         ":2: the file ends inside the range that begins at U+3400"},
    };
    TempDir dir;
    const Bytes previous = test::exampleTable();
    const std::string out = dir.write("out/props.bin", previous);
    for (const Case& c : cases) {
        const std::string ucd = dir.write("UnicodeData.txt", textBytes(c.text));
        const Result r = tool({"build", ucd, out});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "tavo-table: " + ucd + c.error + "\n") << c.what;
    }
    const Result missing = tool({"build", (dir.path() / "none.txt").string(), out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);

    // An output that cannot be written: a directory in its place, or no such directory.
    const std::string ucd = dir.write("UnicodeData.txt", textBytes(miniUcd));
    std::filesystem::create_directories(dir.path() / "taken");
    EXPECT_EQ(tool({"build", ucd, (dir.path() / "taken").string()}).status, 1);
    EXPECT_EQ(tool({"build", ucd, (dir.path() / "no/such/dir/t.bin").string()}).status, 1);

    EXPECT_EQ(test::readBytes(out), previous);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::recursive_directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 4u) << "out/, out/props.bin, UnicodeData.txt and taken/ only: no temporary "
                            "file may remain";
}

TEST(TableTool, UsageErrorsExitTwo) {
    const Result help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: tavo-table build", 0), 0u) << help.out;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"frobnicate"},
                                               {"build", "only-one"},
                                               {"build", "--fast", "a", "b"},
                                               {"check"},
                                               {"check", "a", "b"},
                                               {"dump"},
                                               {"lookup", "t.bin"}}) {
        const Result r = tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("tavo-table: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: tavo-table"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace tavo
