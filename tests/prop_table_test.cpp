#include "accelerator.h"
#include "alloc_hooks.h"
#include "builtin_images.h"
#include "file_reading.h"
#include "io_hooks.h"
#include "reference_lookup.h"
#include "table_encoding.h"
#include "table_format.h"
#include "table_parts.h"
#include "tables.h"
#include "tavo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace tavo {
namespace {

using image::Fault;
using test::Bytes;
using test::operator+;
using test::Malformed;
using test::malformedImages;
using test::TempDir;
using test::TestEntry;

// Code points that every test of an empty table asks about.
const std::uint32_t probes[] = {0x0,    0x9,      0x20,     0x30,       0x41,      0x7F,
                                0x4E2D, 0x10FFFF, 0x110000, 0x7FFFFFFF, 0xFFFFFFFF};

test::Widths widthsOf(int round) { return static_cast<test::Widths>(round % 3); }

long long liveBytes() { return test::arrayAllocations().liveBytes.load(); }

void expectAnswersZero(const PropTable& t) {
    for (std::uint32_t cp : probes) {
        // Moved-from tables come here too: answering 0 is their contract.
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.Move)
        EXPECT_EQ(t.getProps(cp), 0) << "code point " << std::hex << cp;
    }
}

// probesOf returns the code points that a table's answers are held to: fixed ones, the edges of
// entries, random ones, and, with wholeBmp, every code point below U+11000 (the BMP and the first
// chunks above it) and 4096 random ones above the BMP. A table of varints is walked from its first
// entry for every code point, so of a large table only a sample of entries (with the first and the
// last) has its edges probed.
std::vector<std::uint32_t> probesOf(const Bytes& img, std::mt19937& rng, bool wholeBmp) {
    std::vector<std::uint32_t> cps = {0, 1, 0x7F, 0x80, 0x10FFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    auto edges = reference::decodeAll(img.data(), reference::countOf(img.data()));
    if (edges.size() > 100) {
        const auto last = edges.back();
        std::shuffle(edges.begin() + 1, edges.end() - 1, rng);
        edges.resize(100);
        edges.push_back(last);
    }
    for (const auto& r : edges) {
        const std::uint32_t last = r.start + (r.length - 1);
        cps.insert(cps.end(), {r.start - 1, r.start, r.start + 1, last - 1, last, last + 1});
    }
    std::uniform_int_distribution<std::uint32_t> any;
    for (int i = 0; i < 64; ++i) {
        cps.push_back(any(rng));
    }
    for (std::uint32_t cp = 0; wholeBmp && cp < 0x11000; ++cp) {
        cps.push_back(cp);
    }
    std::uniform_int_distribution<std::uint32_t> above(0x10000, 0x10FFFF);
    for (int i = 0; wholeBmp && i < 4096; ++i) {
        cps.push_back(above(rng));
    }
    return cps;
}

// expectAnswersAsTheEntries holds getProps, and hasProperty on every bit 0..7, to the reference
// lookup, which decodes the entries alone with its own plain decoder, at the code points cps.
void expectAnswersAsTheEntries(const PropTable& t, const Bytes& img,
                               const std::vector<std::uint32_t>& cps) {
    const auto ranges = reference::decodeAll(img.data(), reference::countOf(img.data()));
    int mismatches = 0;
    for (std::uint32_t cp : cps) {
        const unsigned want = reference::find(ranges, cp);
        const unsigned got = t.getProps(cp);
        unsigned bits = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            bits |= (t.hasProperty(cp, bit) ? 1u : 0u) << bit;
        }
        if ((got != want || bits != want) && ++mismatches <= 10) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": getProps 0x" << got
                          << ", hasProperty of bits 0..7 0x" << bits << ", the entries 0x" << want;
        }
    }
}

TEST(ReadVarint, DecodesEveryForm) {
    struct Case {
        Bytes bytes;
        std::uint32_t value;
        std::size_t advance;
    };
    const Case cases[] = {
        {{0x05}, 5, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xAC, 0x02}, 300, 2},
        {{0x80, 0xEC, 0x07}, 0x1F600, 3},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5},
        {{0xB0, 0x00}, 0x30, 2},                         // padded with one continuation byte
        {{0x80, 0x80, 0x80, 0x80, 0x00}, 0, 5},          // zero padded to five bytes
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF, 5}, // bits 4 to 6 of a fifth byte dropped
        {{0x81, 0x80, 0x80, 0x80, 0x90, 0x01}, 1, 6},    // a sixth byte adds nothing
    };
    for (const Case& c : cases) {
        Bytes buf = c.bytes;
        buf.push_back(0x55); // a byte after the field, which must not be read as part of it
        const unsigned char* p = buf.data();
        EXPECT_EQ(PropTable::readVarint(p), c.value) << "value " << c.value;
        EXPECT_EQ(static_cast<std::size_t>(p - buf.data()), c.advance) << "value " << c.value;
    }
}

TEST(PropTable, WorkedExample) {
    const Bytes img = test::exampleTable();
    EXPECT_EQ(img, (Bytes{0x4F, 0x56, 0x41, 0x54, 0x01, 0x03, 0x09, 0x05, 0x02, 0x20, 0x01, 0x02,
                          0x30, 0x0A, 0x01}));
    TempDir dir;
    const PropTable t(dir.write("props.bin", img).c_str());
    const std::pair<std::uint32_t, unsigned> cases[] = {
        {0x08, 0}, {0x09, 0x02}, {0x0D, 0x02}, {0x0E, 0},    {0x1F, 0}, {0x20, 0x02},
        {0x21, 0}, {0x2F, 0},    {0x30, 0x01}, {0x39, 0x01}, {0x3A, 0}, {0xFFFFFFFF, 0},
    };
    for (const auto& [cp, want] : cases) {
        EXPECT_EQ(t.getProps(cp), want) << "U+" << std::hex << cp;
    }
}

TEST(PropTable, CountsAtVarintBoundaries) {
    // 127 entries take a one-byte count, 128 a two-byte one, 16384 a three-byte one: entry 0
    // moves from offset 6 to 7 to 8, and the first and last entries must still be found.
    for (std::size_t n : {std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{16384}}) {
        for (std::uint8_t width : {std::uint8_t{0}, std::uint8_t{3}}) {
            std::vector<TestEntry> entries;
            for (std::size_t i = 0; i < n; ++i) {
                entries.push_back({static_cast<std::uint32_t>(10 + 4 * i), 2,
                                   static_cast<std::uint8_t>(1 + i % 200), width, width});
            }
            const Bytes img = test::image(entries);
            const std::size_t firstOffset = 5 + image::varintLength(static_cast<std::uint32_t>(n));
            const Bytes entry0 = test::varint(10, width) + test::varint(2, width) + Bytes{1};
            ASSERT_TRUE(std::equal(entry0.begin(), entry0.end(),
                                   img.begin() + static_cast<std::ptrdiff_t>(firstOffset)))
                << n << " entries";
            TempDir dir;
            const PropTable t(dir.write("t.bin", img).c_str());
            const TestEntry& last = entries.back();
            SCOPED_TRACE(std::to_string(n) + " entries, width " + std::to_string(width));
            EXPECT_EQ(t.getProps(9), 0);
            EXPECT_EQ(t.getProps(10), 1);
            EXPECT_EQ(t.getProps(11), 1);
            EXPECT_EQ(t.getProps(12), 0);
            EXPECT_EQ(t.getProps(last.start), last.props);
            EXPECT_EQ(t.getProps(last.start + 1), last.props);
            EXPECT_EQ(t.getProps(last.start + 2), 0);
        }
    }
}

TEST(PropTable, PaddedAndMinimalFieldsReadAlike) {
    // 0x30 written as B0 00, and a five-byte length whose top byte carries dropped bits.
    const Bytes img = test::header(2) + Bytes{0x09, 0x85, 0x80, 0x80, 0x80, 0x70, 0x02} +
                      Bytes{0xB0, 0x00, 0x0A, 0x01};
    TempDir dir;
    const PropTable t(dir.write("t.bin", img).c_str());
    EXPECT_EQ(t.getProps(0x09), 0x02);
    EXPECT_EQ(t.getProps(0x0D), 0x02);
    EXPECT_EQ(t.getProps(0x0E), 0);
    EXPECT_EQ(t.getProps(0x30), 0x01);
    EXPECT_EQ(t.getProps(0x39), 0x01);
    EXPECT_EQ(t.getProps(0x3A), 0);
}

TEST(PropTable, ReturnsThePropertyByteWhole) {
    TempDir dir;
    const PropTable t(
        dir.write("t.bin",
                  test::image({{0x10, 1, 0xFC}, {0x11, 1, 0xFF}, {0x12, 1, 0x80}, {0x13, 1, 0x03}}))
            .c_str());
    EXPECT_EQ(t.getProps(0x10), 0xFC);
    EXPECT_EQ(t.getProps(0x11), 0xFF);
    EXPECT_EQ(t.getProps(0x12), 0x80);
    EXPECT_EQ(t.getProps(0x13), 0x03);
}

TEST(PropTable, AcceptsEmptyTablesAndTrailingBytes) {
    TempDir dir;
    const PropTable none(dir.write("none.bin", test::header(0)).c_str());
    EXPECT_TRUE(none.isLoaded()) << "a table of 0 entries is a table";
    expectAnswersZero(none);
    const PropTable trailing(
        dir.write("trailing.bin", test::exampleTable() + Bytes{0xFF, 0xFF, 0x80}).c_str());
    EXPECT_EQ(trailing.getProps(0x20), 0x02);
    EXPECT_EQ(trailing.getProps(0x39), 0x01);
}

TEST(PropTable, MissingFileHoldsNothing) {
    const long long before = liveBytes();
    const long calls = test::arrayAllocations().calls;
    {
        PropTable t("/nonexistent/tavo/props.bin");
        EXPECT_FALSE(t.load("/nonexistent/tavo/props.bin"));
        expectAnswersZero(t);
    }
    EXPECT_EQ(test::arrayAllocations().calls, calls);
    EXPECT_EQ(liveBytes(), before);
}

TEST(PropTable, RefusedReloadEmptiesTheTableAndKeepsTheImage) {
    TempDir dir;
    const std::string good = dir.write("good.bin", test::exampleTable());
    const Bytes badImage = Bytes{'T', 'A', 'V', 'O', 1, 0};
    const std::string bad = dir.write("bad.bin", badImage);
    const long long before = liveBytes();
    {
        PropTable t(good.c_str());
        EXPECT_TRUE(t.isLoaded());
        EXPECT_EQ(t.getProps(0x20), 0x02);
        EXPECT_FALSE(t.load(bad.c_str()));
        EXPECT_FALSE(t.isLoaded());
        expectAnswersZero(t);
        // The first image is released; the refused one is held until the table goes.
        EXPECT_EQ(liveBytes() - before, static_cast<long long>(badImage.size()));
        EXPECT_TRUE(t.load(good.c_str()));
        EXPECT_TRUE(t.isLoaded());
        EXPECT_EQ(t.getProps(0x20), 0x02);
        EXPECT_EQ(liveBytes() - before, static_cast<long long>(test::exampleTable().size()));
    }
    EXPECT_EQ(liveBytes(), before);
}

TEST(PropTable, MovesTransferTheImage) {
    TempDir dir;
    const std::string example = dir.write("example.bin", test::exampleTable());
    const std::string other = dir.write("other.bin", test::image({{0x41, 26, 0x01}}));
    const long long before = liveBytes();
    {
        PropTable a(example.c_str());
        PropTable b(std::move(a));
        // The state of a moved-from table is part of its contract.
        expectAnswersZero(a);       // NOLINT(bugprone-use-after-move)
        EXPECT_FALSE(a.isLoaded()); // NOLINT(bugprone-use-after-move)
        EXPECT_TRUE(b.isLoaded());
        EXPECT_EQ(b.getProps(0x0D), 0x02);

        PropTable c(other.c_str());
        c = std::move(b);     // releases c's own image
        expectAnswersZero(b); // NOLINT(bugprone-use-after-move)
        EXPECT_FALSE(b.isLoaded());
        EXPECT_TRUE(c.isLoaded());
        EXPECT_EQ(c.getProps(0x30), 0x01);
        EXPECT_EQ(c.getProps(0x41), 0);
        EXPECT_EQ(liveBytes() - before, static_cast<long long>(test::exampleTable().size()));

        PropTable& self = c;
        c = std::move(self);
        EXPECT_EQ(c.getProps(0x30), 0x01);

        // A moved-from table can be loaded again and assigned to.
        EXPECT_TRUE(a.load(other.c_str()));
        EXPECT_EQ(a.getProps(0x41), 0x01);
        b = std::move(a);
        EXPECT_EQ(b.getProps(0x5A), 0x01);
    }
    EXPECT_EQ(liveBytes(), before);
}

TEST(LoadImage, SearchesTheCallersBytesInPlace) {
    const Bytes img = test::exampleTable();
    const Bytes copy = img; // NOLINT(performance-unnecessary-copy-initialization): the witness
    TempDir dir;
    const std::string other = dir.write("other.bin", test::image({{0x41, 26, 0x01}}));
    const long calls = test::arrayAllocations().calls;
    const long releases = test::arrayAllocations().releases;
    {
        PropTable t(nullptr);
        EXPECT_FALSE(t.isLoaded()) << "never loaded";
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        EXPECT_TRUE(t.isLoaded());
        EXPECT_EQ(t.getProps(0x0D), 0x02);
        EXPECT_EQ(t.getProps(0x39), 0x01);
        EXPECT_EQ(t.getProps(0x3A), 0);
        EXPECT_EQ(test::arrayAllocations().calls, calls) << "the image is searched, not copied";
        // Moving, loading a file over it and destroying free nothing of the caller's.
        PropTable moved(std::move(t));
        EXPECT_EQ(moved.getProps(0x20), 0x02);
        ASSERT_TRUE(moved.load(other.c_str()));
        ASSERT_TRUE(moved.loadImage(img.data(), img.size()));
    }
    EXPECT_EQ(test::arrayAllocations().releases - releases, 1) << "only the file's image";
    EXPECT_EQ(img, copy);
}

TEST(LoadImage, RefusesWhatLoadRefusesAndHoldsNothing) {
    TempDir dir;
    const std::string example = dir.write("example.bin", test::exampleTable());
    const Bytes valid = test::exampleTable();
    struct Case {
        std::string what;
        const unsigned char* bytes;
        std::size_t size;
    };
    std::vector<Case> cases = {
        {"null image", nullptr, valid.size()},
        {"five bytes of a table", valid.data(), 5},
        // Refused by its size alone: reading it would run far past the caller's bytes.
        {"longer than 0x7FFFFFFF", valid.data(), std::size_t{0x80000000}},
        {"cut inside an entry", valid.data(), valid.size() - 1},
    };
    const std::vector<Malformed> malformed = malformedImages();
    for (const Malformed& m : malformed) {
        cases.push_back({m.what, m.bytes.data(), m.bytes.size()});
    }
    const long long before = liveBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropTable t(example.c_str());
        ASSERT_TRUE(t.isLoaded());
        EXPECT_FALSE(t.loadImage(c.bytes, c.size));
        EXPECT_FALSE(t.isLoaded());
        expectAnswersZero(t);
        EXPECT_EQ(liveBytes(), before) << "the file's image is released, nothing is held";
    }
    PropTable empty(nullptr);
    const Bytes none = test::header(0);
    EXPECT_TRUE(empty.loadImage(none.data(), none.size()));
    EXPECT_TRUE(empty.isLoaded());
    expectAnswersZero(empty);
}

// shippedFile is the path of a table in out/, beside the shipped props.bin.
std::string shippedFile(const char* name) {
    const std::string props = test::shippedTable();
    return props.substr(0, props.rfind('/') + 1) + name;
}

// judgedBlock returns checkAccelerator's verdict on img.
image::Accelerator judgedBlock(const Bytes& img, const image::TableShape& shape) {
    return image::checkAccelerator(img.data(), img.size(), shape);
}

TEST(Accelerator, AnswersAsTheEntriesOnRandomTables) {
    std::mt19937 rng(18);
    for (int round = 0; round < 36; ++round) {
        // Property bytes of bits 0..1, 0..3 or 0..7 in turn, which give blocks of 2, 4 and 8
        // planes; entries in the BMP always, dense or sparse, and sometimes beyond it.
        const unsigned planes = 2u << (round % 3);
        std::vector<TestEntry> entries =
            test::randomEntries(rng, 1 + static_cast<std::size_t>(round) * 13, widthsOf(round));
        std::uint32_t next = static_cast<std::uint32_t>(rng() % 300);
        const auto width = static_cast<std::uint8_t>(round % 4 == 0 ? 3 : 0);
        const std::uint32_t gaps = round % 2 == 0 ? 200 : 3000;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            TestEntry& e = entries[i];
            if (round % 4 == 3 && i >= entries.size() / 2) {
                break; // the rest as randomEntries drew them, spread over all 32 bits
            }
            e.start = next;
            e.length = 1 + static_cast<std::uint32_t>(rng() % 300);
            e.startWidth = width;
            e.lengthWidth = width;
            e.dirtyTop = false;
            next = e.start + e.length + static_cast<std::uint32_t>(rng() % gaps);
        }
        if (round % 4 == 3) {
            // Keep the drawn entries that lie past the packed ones, in order.
            std::vector<TestEntry> kept;
            for (const TestEntry& e : entries) {
                if (kept.empty() || e.start > kept.back().start + (kept.back().length - 1)) {
                    kept.push_back(e);
                }
            }
            entries = kept;
        }
        // The highest bit of the block's planes in one BMP entry at least, so that the block has
        // exactly `planes` planes; then every byte within them.
        for (TestEntry& e : entries) {
            e.props = static_cast<std::uint8_t>(1 + rng() % ((1u << planes) - 1));
        }
        entries.front().props = static_cast<std::uint8_t>(1u << (planes - 1));
        const Bytes img = test::acceleratedImage(entries);
        const image::TableShape shape = image::checkTable(img.data(), img.size());
        ASSERT_TRUE(shape.ok());
        const image::Accelerator block = judgedBlock(img, shape);
        ASSERT_TRUE(block.ok()) << "round " << round << ": fault " << static_cast<int>(block.fault)
                                << " at " << block.offset;
        EXPECT_EQ(block.planes, planes) << "round " << round;
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        SCOPED_TRACE("round " + std::to_string(round));
        expectAnswersAsTheEntries(t, img, probesOf(img, rng, true));
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

// The shipped tables have 2, 4 and 8 planes (the tables of values a byte per code point): every
// bit of every code point, bits their block has no plane for included, as the entries give it.
TEST(Accelerator, ShippedTablesAnswerEveryBitAsTheirEntries) {
    // Both stay small: the entries as varints, the block over planes 0 to 3, the description.
    const std::pair<std::string, std::size_t> tables[] = {{test::shippedTable(), 11000},
                                                          {test::identifierTable(), 16000},
                                                          {shippedFile("category.bin"), 40000},
                                                          {shippedFile("script.bin"), 32000}};
    for (const auto& [path, most] : tables) {
        SCOPED_TRACE(path);
        const Bytes img = test::readBytes(path);
        EXPECT_LE(img.size(), most);
        const PropTable t(path.c_str());
        ASSERT_TRUE(t.isLoaded());
        std::vector<std::uint32_t> cps;
        for (std::uint32_t cp = 0; cp <= 0x110000; ++cp) {
            cps.push_back(cp);
        }
        expectAnswersAsTheEntries(t, img, cps);
    }
}

// The tables compiled into the library pass every check, and what a load of one takes without
// checking it again is what the checks find.
TEST(Accelerator, TheBuiltInTablesPassEveryCheckAndLoadsTakeWhatItFinds) {
    // The library refers to them weakly; these calls link them into this program.
    ASSERT_TRUE(builtinProperties().isLoaded() && builtinIdentifiers().isLoaded() &&
                builtinCategories().isLoaded() && builtinScripts().isLoaded());
    const std::pair<const image::BuiltinImage*, std::string> tables[] = {
        {&image::builtinPropertiesImage, test::shippedTable()},
        {&image::builtinIdentifiersImage, test::identifierTable()},
        {&image::builtinCategoriesImage, shippedFile("category.bin")},
        {&image::builtinScriptsImage, shippedFile("script.bin")}};
    for (const auto& [known, path] : tables) {
        SCOPED_TRACE(path);
        ASSERT_NE(known, nullptr);
        const Bytes file = test::readBytes(path);
        ASSERT_EQ(Bytes(known->bytes, known->bytes + known->size), file);
        const image::TableShape shape = image::checkTable(file.data(), file.size());
        ASSERT_TRUE(shape.ok());
        const image::Accelerator walk = judgedBlock(file, shape);
        ASSERT_TRUE(walk.ok()) << "fault " << static_cast<int>(walk.fault) << " at U+" << std::hex
                               << walk.codepoint;
        EXPECT_EQ(known->shape.count, shape.count);
        EXPECT_EQ(known->shape.entriesEnd, shape.entriesEnd);
        EXPECT_EQ(known->shape.layout.entriesOffset, shape.layout.entriesOffset);
        EXPECT_EQ(known->shape.layout.startWidth, shape.layout.startWidth);
        EXPECT_EQ(known->shape.layout.lengthWidth, shape.layout.lengthWidth);
        EXPECT_EQ(known->shape.layout.lastCodepoint, shape.layout.lastCodepoint);
        EXPECT_EQ(known->tailOffset, walk.tailOffset);
        EXPECT_EQ(known->tailCount, walk.tailCount);
        EXPECT_EQ(known->tailStart, walk.tailStart);
    }
    // identifier.bin leaves U+E0100..U+E01EF to the search; props.bin leaves nothing.
    EXPECT_EQ(image::builtinPropertiesImage.tailCount, 0u);
    EXPECT_EQ(image::builtinIdentifiersImage.tailStart, 0xE0100u);
}

// Only bytes equal to a built-in table are taken as checked: a copy of one with any byte changed,
// in the block or in the entries, is judged again, and its block, which now disagrees with the
// entries, is ignored.
TEST(Accelerator, ABuiltInTableWithOneByteChangedIsCheckedAgain) {
    const Bytes good = test::readBytes(test::shippedTable());
    const image::TableShape shape = image::checkTable(good.data(), good.size());
    const image::Accelerator block = image::checkAccelerator(good.data(), good.size(), shape);
    ASSERT_TRUE(block.ok());
    std::vector<std::uint32_t> bmp;
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
        bmp.push_back(cp);
    }
    // The first set bit of the BMP's leaves, the property byte of the entry of U+0030..U+0039,
    // and the last byte of a leaf.
    std::size_t setByte = block.leavesOffset;
    while (good[setByte] == 0) {
        ++setByte;
    }
    const std::size_t digits = shape.layout.entriesOffset + std::size_t{2} * 3 + 2;
    ASSERT_EQ(good[digits - 2], 0x30);
    const std::size_t changes[] = {setByte, digits, block.upperLeavesOffset - 1};
    for (const std::size_t at : changes) {
        SCOPED_TRACE(at);
        Bytes changed = good;
        changed[at] ^= 0x01;
        const image::Accelerator judged =
            image::checkAccelerator(changed.data(), changed.size(), shape);
        EXPECT_EQ(judged.fault, image::AcceleratorFault::mismatch);
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(changed.data(), changed.size()));
        expectAnswersAsTheEntries(t, changed, bmp);
        // And from a file.
        const TempDir dir;
        const std::string path = dir.write("changed.bin", changed);
        const PropTable fromFile(path.c_str());
        expectAnswersAsTheEntries(fromFile, changed, bmp);
    }
}

// A table of many ranges needs more leaves than one-byte index entries name: its block has
// two-byte ones, and still covers the whole BMP and the planes above.
TEST(Accelerator, ManyRangesTakeWideIndexEntries) {
    std::mt19937 rng(50);
    const Bytes img = test::acceleratedImage(test::manyShortRanges(rng, 0x30000));
    const image::TableShape shape = image::checkTable(img.data(), img.size());
    const image::Accelerator block = judgedBlock(img, shape);
    ASSERT_TRUE(block.ok()) << static_cast<int>(block.fault) << " at " << block.offset;
    EXPECT_EQ(block.width, 2);
    EXPECT_GT(block.bmpLeaves, 256u);
    EXPECT_GT(block.upperLeaves, 256u);
    EXPECT_EQ(block.limit, 0x30000u);
    PropTable t(nullptr);
    ASSERT_TRUE(t.loadImage(img.data(), img.size()));
    std::vector<std::uint32_t> cps;
    for (std::uint32_t cp = 0; cp < 0x31000; ++cp) {
        cps.push_back(cp);
    }
    expectAnswersAsTheEntries(t, img, cps);
}

// The entries past a block's limit answer for themselves: a table with entries past a stretch of
// a plane or more without any, as identifier.bin's U+E0100..U+E01EF, in either encoding.
TEST(Accelerator, EntriesPastTheLimitAnswerPastIt) {
    const std::vector<TestEntry> entries = {{0x41, 26, 0x01},        {0x10400, 0x50, 0x01},
                                            {0x20000, 0xA6E0, 0x01}, {0xE0100, 0xF0, 0x08},
                                            {0xF0000, 0xFFFE, 0x04}, {0x7FFFFFF0, 5, 0x80}};
    for (const std::uint8_t width : {std::uint8_t{0}, std::uint8_t{5}}) {
        std::vector<TestEntry> e = entries;
        for (TestEntry& x : e) {
            x.startWidth = width;
            x.lengthWidth = width;
        }
        const Bytes img = test::acceleratedImage(e);
        const image::TableShape shape = image::checkTable(img.data(), img.size());
        const image::Accelerator block = judgedBlock(img, shape);
        ASSERT_TRUE(block.ok());
        EXPECT_EQ(block.limit, 0x2A700u);
        EXPECT_EQ(block.planes, 2) << "the bits past the limit need no plane";
        EXPECT_EQ(block.tailCount, 3u);
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        std::mt19937 rng(7);
        std::vector<std::uint32_t> cps = probesOf(img, rng, true);
        cps.insert(cps.end(),
                   {0x2A6FF, 0x2A700, 0xDFFFF, 0xE0100, 0xE01EF, 0xE01F0, 0x10FFFD, 0x10FFFE});
        expectAnswersAsTheEntries(t, img, cps);
    }
}

TEST(Accelerator, ABlockThatFailsAnyCheckIsIgnored) {
    // Bit 0x04 at U+0041 gives the block four planes; U+4E00.. lies in a leaf of its own; above
    // the BMP a run of Deseret-like letters, and chunks wholly inside a CJK-like run; past the
    // limit an entry that the block does not cover.
    const std::vector<TestEntry> entries = {
        {0x09, 5, 0x02},     {0x20, 1, 0x02},     {0x30, 10, 0x01},        {0x41, 26, 0x05},
        {0x4E00, 500, 0x01}, {0x10400, 40, 0x01}, {0x20000, 0x1000, 0x01}, {0xE0100, 240, 0x08}};
    const Bytes good = test::acceleratedImage(entries);
    const image::TableShape shape = image::checkTable(good.data(), good.size());
    const image::Accelerator block = judgedBlock(good, shape);
    ASSERT_TRUE(block.ok());
    ASSERT_EQ(block.planes, 4);
    ASSERT_EQ(block.width, 1);
    ASSERT_EQ(block.limit, 0x21000u);
    const std::size_t at = shape.entriesEnd;
    const auto patched = [&](std::size_t offset, unsigned char value) {
        Bytes b = good;
        b[offset] = value;
        return b;
    };
    // The leaves are stored plane by plane, a 32-bit word each: U+0041 is bit 1 of plane 0's
    // word of leaf 2, the leaf of U+0040..U+005F.
    const std::size_t byteOf41 = block.leavesOffset + std::size_t{4} * 2;
    // The leaf of U+4E00..U+4E1F, which has bits, and that of the 32 code points before it, which
    // has none.
    const std::size_t blockOf4E00 = block.indexOffset + (0x4E00 >> 5);
    const std::size_t emptyBmpLeafByte =
        block.leavesOffset + std::size_t{4} * good[blockOf4E00 - 1];
    ASSERT_NE(good[blockOf4E00], good[blockOf4E00 - 1]);
    // The leaf of U+10400..U+1041F: chunk 4's middle, its first entry.
    const std::size_t middleOf10400 = good[block.chunkIndexOffset + 4];
    const std::size_t leafOf10400 = good[block.middlesOffset + middleOf10400 * 8];
    const std::size_t byteOf10400 = block.upperLeavesOffset + 4 * leafOf10400;
    // The last byte of the block: the top plane's word of the last leaf above the BMP.
    const std::size_t lastLeafByte = good.size() - 1;
    // Chunk 0x100 (U+20000..U+200FF) taking the middle of the chunk before it, which has no bits.
    const std::size_t cjkChunk = block.chunkIndexOffset + 0x100;
    const std::size_t emptyMiddle = good[cjkChunk - 1];
    const std::size_t emptyLeafByte =
        block.upperLeavesOffset + std::size_t{4} * good[block.middlesOffset + emptyMiddle * 8];
    // The chunk index's last entry, which answers from the limit on, taking the CJK run's middle.
    const std::size_t pastLimit = block.chunkIndexOffset + ((block.limit - 0x10000) >> 8);
    const std::size_t cjkLeafByte =
        block.upperLeavesOffset +
        std::size_t{4} * good[block.middlesOffset + std::size_t{good[cjkChunk]} * 8];
    std::vector<TestEntry> noBit = entries;
    noBit[3].props = 0x01;
    Bytes lost = test::image(entries);
    const Bytes other = test::acceleratedImage(noBit);
    const image::TableShape otherShape = image::checkTable(other.data(), other.size());
    lost.insert(lost.end(), other.begin() + static_cast<std::ptrdiff_t>(otherShape.entriesEnd),
                other.end());
    // A bit past the block's planes on U+4E00..U+51F3, a run of whole leaves.
    std::vector<TestEntry> runBit = entries;
    runBit[4].props = 0x11;
    const Bytes lostInRun =
        test::image(runBit) +
        Bytes(good.begin() + static_cast<std::ptrdiff_t>(shape.entriesEnd), good.end());
    const auto setLE32 = [&](std::size_t offset, std::uint32_t value) {
        Bytes b = good;
        for (std::size_t i = 0; i < 4; ++i) {
            b[offset + i] = static_cast<unsigned char>(value >> (8 * i));
        }
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        image::AcceleratorFault fault;
        std::size_t offset;
    };
    using F = image::AcceleratorFault;
    const Case cases[] = {
        {"no block", test::image(entries), F::absent, at},
        {"bytes that are not a block", test::image(entries) + Bytes{'T', 'V', 'A', 'Y', 1},
         F::notABlock, at},
        {"a cut-off header",
         Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at + 20)), F::truncated,
         at + 20},
        {"a cut-off block", Bytes(good.begin(), good.end() - 1), F::truncated, good.size() - 1},
        {"version 4", patched(at + 4, 4), F::badVersion, at + 4},
        {"one plane", patched(at + 5, 1), F::badPlanes, at + 5},
        {"nine planes", patched(at + 5, 9), F::badPlanes, at + 5},
        {"three planes", patched(at + 5, 3), F::badPlanes, at + 5},
        {"index entries of 3 bytes", patched(at + 6, 3), F::badWidth, at + 6},
        {"an unknown kind of leaves", patched(at + 7, 3), F::badWidth, at + 6},
        {"leaves of bytes in a block of two planes", patched(at + 7, 1), F::badPlanes, at + 5},
        {"paged leaves of bytes in a block of two planes", patched(at + 7, 2), F::badPlanes,
         at + 5},
        {"a limit off a chunk boundary", setLE32(at + 8, 0x21080), F::badLimit, at + 8},
        {"a limit past U+10FFFF", setLE32(at + 8, 0x110100), F::badLimit, at + 8},
        {"a limit inside the BMP", setLE32(at + 8, 0xFF00), F::badLimit, at + 8},
        {"no BMP leaves", setLE32(at + 12, 0), F::badLeafCount, at + 12},
        {"more BMP leaves than the BMP has blocks", setLE32(at + 12, 2049), F::badLeafCount,
         at + 12},
        {"no middles for the chunks", setLE32(at + 16, 0), F::badLeafCount, at + 16},
        {"no leaves for the middles", setLE32(at + 20, 0), F::badLeafCount, at + 20},
        {"an ASCII byte that differs", patched(block.asciiOffset + 0x41, 0x01), F::mismatch,
         block.asciiOffset + 0x41},
        {"a BMP index entry past the leaves", patched(block.indexOffset + 300, 200), F::badIndex,
         block.indexOffset + 300},
        {"a chunk index entry past the middles", patched(block.chunkIndexOffset + 2, 200),
         F::badIndex, block.chunkIndexOffset + 2},
        {"no middle past the limit", patched(pastLimit, 200), F::badIndex, pastLimit},
        {"a middle with bits past the limit", patched(pastLimit, good[cjkChunk]), F::mismatch,
         cjkLeafByte},
        {"a middle's entry past the leaves", patched(block.middlesOffset + 5, 200), F::badIndex,
         block.middlesOffset + 5},
        {"a leaf that differs", patched(byteOf41, good[byteOf41] ^ 0x02), F::mismatch, byteOf41},
        {"a leaf above the BMP that differs", patched(byteOf10400, good[byteOf10400] ^ 0x01),
         F::mismatch, byteOf10400},
        {"a leaf that differs in its last byte", patched(lastLeafByte, good[lastLeafByte] ^ 0x80),
         F::mismatch, lastLeafByte},
        {"a block that takes the leaf of the block before it",
         patched(blockOf4E00, good[blockOf4E00 - 1]), F::mismatch, emptyBmpLeafByte},
        {"a chunk that takes the middle of the chunk before it",
         patched(cjkChunk, static_cast<unsigned char>(emptyMiddle)), F::mismatch, emptyLeafByte},
        {"a plane too few", lost, F::lostBits, block.indexOffset + (0x41 >> 5)},
        {"a plane too few in a run of whole leaves", lostInRun, F::lostBits,
         block.indexOffset + (0x4E00 >> 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const image::TableShape cs = image::checkTable(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(cs.ok()) << "the entries stay valid";
        const image::Accelerator a = judgedBlock(c.bytes, cs);
        EXPECT_EQ(a.fault, c.fault);
        EXPECT_EQ(a.offset, c.offset);
        // The table loads, ignores the block and answers from its entries.
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(c.bytes.data(), c.bytes.size()));
        std::mt19937 rng(5);
        expectAnswersAsTheEntries(t, c.bytes, probesOf(c.bytes, rng, true));
        TempDir dir;
        const PropTable fromFile(dir.write("t.bin", c.bytes).c_str());
        EXPECT_TRUE(fromFile.isLoaded());
        EXPECT_EQ(fromFile.getProps(0x41), 0x05);
        EXPECT_EQ(fromFile.getProps(0x20000), 0x01);
        EXPECT_EQ(fromFile.getProps(0xE0100), 0x08);
    }
}

// expectFlipsCaughtOrHarmless flips every bit of good's block, one at a time, from the entries'
// end on, but in the bytes that skip names: the check refuses each flip, or the table so damaged
// loads and answers as its entries on covered. Fewer than 64 flips may pass the check.
template <typename Skip>
void expectFlipsCaughtOrHarmless(const Bytes& good, const image::TableShape& shape,
                                 const std::vector<std::uint32_t>& covered, Skip skip) {
    int accepted = 0;
    for (std::size_t at = shape.entriesEnd; at < good.size(); ++at) {
        if (skip(at)) {
            continue;
        }
        for (unsigned bit = 0; bit < 8; ++bit) {
            Bytes b = good;
            b[at] = static_cast<unsigned char>(b[at] ^ (1u << bit));
            if (!judgedBlock(b, shape).ok()) {
                continue;
            }
            SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
            ++accepted;
            PropTable t(nullptr);
            ASSERT_TRUE(t.loadImage(b.data(), b.size()));
            expectAnswersAsTheEntries(t, b, covered);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
    EXPECT_LT(accepted, 64);
}

// Every single bit flipped in a block, one at a time: the check refuses the block, or the flip
// changed no answer (an index entry that now names another leaf of the same bits), and a table so
// damaged answers as its entries. Tables of 2, 4 and 8 planes, with mixed and uniform leaves in
// the BMP, a mixed chunk above it and chunks inside a run.
TEST(Accelerator, EveryBitFlipOfABlockIsCaughtOrChangesNoAnswer) {
    const std::vector<TestEntry> entries = {
        {0x09, 5, 0x02},     {0x20, 1, 0x02},     {0x30, 10, 0x01},   {0x41, 26, 0x05},
        {0x4E00, 300, 0x01}, {0x10400, 40, 0x81}, {0x10428, 3, 0x09}, {0x20000, 0x800, 0x01}};
    for (const std::uint8_t top : {std::uint8_t{0x02}, std::uint8_t{0x08}, std::uint8_t{0x80}}) {
        std::vector<TestEntry> e = entries;
        for (TestEntry& x : e) {
            x.props = static_cast<std::uint8_t>(x.props & (2 * top - 1));
        }
        e[3].props = static_cast<std::uint8_t>(e[3].props | top);
        const Bytes good = test::acceleratedImage(e);
        const image::TableShape shape = image::checkTable(good.data(), good.size());
        const image::Accelerator block = judgedBlock(good, shape);
        ASSERT_TRUE(block.ok());
        SCOPED_TRACE("planes up to bit " + std::to_string(top));
        std::vector<std::uint32_t> covered;
        for (std::uint32_t cp = 0; cp < block.limit; ++cp) {
            covered.push_back(cp);
        }
        expectFlipsCaughtOrHarmless(good, shape, covered, [](std::size_t) { return false; });
        if (::testing::Test::HasFailure()) {
            return;
        }
        std::mt19937 rng(7);
        Bytes b = good;
        b[good.size() - 1] ^= 0x80; // the last bit of the last leaf
        EXPECT_EQ(judgedBlock(b, shape).fault, image::AcceleratorFault::mismatch);
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(b.data(), b.size()));
        expectAnswersAsTheEntries(t, b, probesOf(b, rng, true));
    }
}

// valueImage encodes ranges and appends the block of a table of values, as build --value does.
Bytes valueImage(const std::vector<image::Range>& ranges, bool pagedBmp = false) {
    Bytes img = tools::encodeTable(ranges, tools::Encoding::fixed);
    tools::appendValueAccelerator(img, ranges, pagedBmp);
    return img;
}

// A block of bytes with a BMP index, and one whose BMP is paged.
class BlockOfBytes : public ::testing::TestWithParam<bool> {};

TEST_P(BlockOfBytes, AnswersAsItsEntriesAndItsFlipsAreCaught) {
    // Values in the BMP, above it and past the limit (searched), all 8 bits in use.
    const std::vector<image::Range> ranges = {
        {0x09, 5, 0x0F},     {0x41, 26, 0x01},     {0x61, 26, 0x02},    {0x0300, 0x70, 0x06},
        {0x4E00, 300, 0x05}, {0xFFF0, 0x20, 0x80}, {0x10400, 40, 0xFF}, {0x20000, 0x800, 0x05},
        {0xE0001, 1, 0x10},  {0x10FFFD, 1, 0x11}};
    const Bytes good = valueImage(ranges, GetParam());
    const image::TableShape shape = image::checkTable(good.data(), good.size());
    const image::Accelerator block = judgedBlock(good, shape);
    ASSERT_TRUE(block.ok());
    ASSERT_TRUE(block.bytes);
    EXPECT_EQ(block.paged, GetParam());
    std::vector<std::uint32_t> covered;
    for (std::uint32_t cp = 0; cp < block.limit + 0x100; ++cp) {
        covered.push_back(cp);
    }
    for (std::uint32_t cp :
         {0xE0000u, 0xE0001u, 0xE0002u, 0x10FFFDu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) {
        covered.push_back(cp);
    }
    PropTable t(nullptr);
    ASSERT_TRUE(t.loadImage(good.data(), good.size()));
    expectAnswersAsTheEntries(t, good, covered);
    // Flipped bits: caught, or harmless. Every byte but the BMP index's, which is sampled.
    const std::size_t index = block.paged ? good.size() : block.indexOffset;
    expectFlipsCaughtOrHarmless(good, shape, covered, [&](std::size_t at) {
        return at >= index && at < index + 2 * image::byteIndexEntries && (at - index) % 37 != 0;
    });
    if (::testing::Test::HasFailure()) {
        return;
    }
    // More middles than a byte numbers: the block of bits answers instead.
    std::vector<image::Range> many;
    for (std::uint32_t c = 0; c < 300; ++c) {
        many.push_back(
            {0x10000 + 256 * c + (c % 16) * 16, 1 + c % 7, static_cast<std::uint8_t>(1 + c % 200)});
    }
    const Bytes wide = valueImage(many, GetParam());
    const image::TableShape wideShape = image::checkTable(wide.data(), wide.size());
    const image::Accelerator bits = judgedBlock(wide, wideShape);
    EXPECT_TRUE(bits.ok());
    EXPECT_FALSE(bits.bytes);
    EXPECT_EQ(bits.planes, 8);
}

INSTANTIATE_TEST_SUITE_P(Accelerator, BlockOfBytes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& paged) {
                             return paged.param ? "PagedBmp" : "BmpIndex";
                         });

// A block of a version that this library does not read is ignored, whatever its bytes: the
// entries answer, and nothing after the block (its end unknown) is read.
TEST(Accelerator, BlocksOfOtherVersionsArePassedOver) {
    const std::vector<TestEntry> entries = {{0x09, 5, 0x02}, {0x30, 10, 0x01}, {0x10400, 8, 0x01}};
    for (const unsigned version : {0u, 1u, 2u, 4u, 255u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        Bytes img = test::acceleratedImage(entries);
        const image::TableShape shape = image::checkTable(img.data(), img.size());
        const std::size_t at = shape.entriesEnd;
        img[at + 4] = static_cast<unsigned char>(version);
        tools::appendDescription(img, "18.0.0", {"alphanumeric", "whitespace"});
        const image::Accelerator block = judgedBlock(img, shape);
        EXPECT_EQ(block.fault, image::AcceleratorFault::badVersion);
        EXPECT_EQ(block.offset, at + 4);
        PropTable t;
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        EXPECT_EQ(t.unicodeVersion(), "");
        std::mt19937 rng(1);
        expectAnswersAsTheEntries(t, img, probesOf(img, rng, true));
        EXPECT_EQ(spanWith(t, std::string_view("\t\n\r09a"), whitespaceBit), 3u);
    }
}

// describedImage is a table of entries, optionally with an accelerator block, and a description
// with version and names, as tavo-table writes it.
Bytes describedImage(const std::vector<TestEntry>& entries, bool block, std::string_view version,
                     std::vector<std::string_view> names) {
    Bytes img = block ? test::acceleratedImage(entries) : test::image(entries);
    std::string_view all[image::namedBits] = {};
    for (std::size_t i = 0; i < names.size() && i < image::namedBits; ++i) {
        all[i] = names[i];
    }
    tools::appendDescription(img, version, all);
    return img;
}

TEST(Description, NamesTheBitsAndTheUnicodeVersion) {
    const std::vector<TestEntry> entries = {{0x41, 26, 0x05}, {0x4E00, 500, 0x01}};
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "after a block" : "right after the entries");
        const Bytes img = describedImage(
            entries, block, "18.0.0",
            {"alphanumeric", "whitespace", "XID_Start", "", "", "", "", "Other Property"});
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        EXPECT_EQ(t.unicodeVersion(), "18.0.0");
        EXPECT_EQ(t.propertyName(2), "XID_Start");
        EXPECT_EQ(t.propertyName(3), "");
        EXPECT_EQ(t.propertyName(8), "");
        // UAX44-LM3: case, spaces, '-', '_' and an initial "is" do not matter.
        for (std::string_view name : {"XID_Start", "xid_start", "xidstart", "XID-START",
                                      "isXIDStart", " x i d s t a r t "}) {
            EXPECT_EQ(t.findProperty(name), xidStartBit) << name;
        }
        EXPECT_EQ(t.findProperty("other_property"), 7u);
        EXPECT_EQ(t.findProperty("XID_Continue"), noProperty);
        EXPECT_EQ(t.findProperty(""), noProperty);
        EXPECT_EQ(t.findProperty("is"), noProperty);
        EXPECT_FALSE(t.hasProperty(0x41, t.findProperty("XID_Continue")));
        EXPECT_TRUE(t.hasProperty(0x41, t.findProperty("XID_Start")));
        EXPECT_EQ(t.getProps(0x41), 0x05);
    }
}

TEST(Description, TablesWithoutOneStillNameTheirFirstTwoBits) {
    PropTable t(nullptr);
    const Bytes img = test::acceleratedImage({{0x41, 26, 0x01}});
    ASSERT_TRUE(t.loadImage(img.data(), img.size()));
    EXPECT_EQ(t.unicodeVersion(), "");
    EXPECT_EQ(t.propertyName(0), "");
    EXPECT_EQ(t.findProperty("Alphanumeric"), alphanumericBit);
    EXPECT_EQ(t.findProperty("White_Space"), whitespaceBit);
    EXPECT_EQ(t.findProperty("XID_Start"), noProperty);
}

TEST(Description, ATableThatHoldsNothingNamesNothing) {
    // A start-up check by name must not pass on a table that failed to load.
    const test::TempDir dir;
    const std::string directory = dir.path().string();
    const Bytes refused = {'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'b', 'l', 'e'};
    PropTable fromRefused(nullptr);
    EXPECT_FALSE(fromRefused.loadImage(refused.data(), refused.size()));
    PropTable movedFrom(test::shippedTable().c_str());
    ASSERT_TRUE(movedFrom.isLoaded());
    const PropTable movedTo(std::move(movedFrom));
    const PropTable none(nullptr);
    const PropTable missing((directory + "/missing.bin").c_str());
    const PropTable ofADirectory(directory.c_str());
    // What a moved-from table answers.
    const PropTable* movedAway = &movedFrom; // NOLINT(bugprone-use-after-move)
    for (const PropTable* t : std::initializer_list<const PropTable*>{
             &none, &missing, &ofADirectory, &fromRefused, movedAway}) {
        for (const char* name : {"alphanumeric", "whitespace", "White_Space", "XID_Start"}) {
            EXPECT_EQ(t->findProperty(name), noProperty) << name;
        }
        EXPECT_EQ(t->unicodeVersion(), "");
    }
    EXPECT_EQ(movedTo.findProperty("whitespace"), whitespaceBit);
}

TEST(Description, ABitIsFoundByItsPropertysLongNameAndShortAlias) {
    // Whichever of the two names the description gives it, loosely.
    const std::vector<TestEntry> entries = {{0x41, 26, 0x15}};
    for (const char* stored : {"Extended_Pictographic", "ExtPict"}) {
        const Bytes img =
            describedImage(entries, true, "18.0.0", {"alphanumeric", "", stored, "", "XIDS"});
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        ASSERT_EQ(t.unicodeVersion(), "18.0.0") << stored;
        for (const char* name :
             {"Extended_Pictographic", "ExtPict", "extended pictographic", "EXTPICT"}) {
            EXPECT_EQ(t.findProperty(name), 2u) << stored << " " << name;
        }
        EXPECT_EQ(t.findProperty("XID_Start"), 4u);
        EXPECT_EQ(t.findProperty("xids"), 4u);
        EXPECT_EQ(t.findProperty("XID_Continue"), noProperty);
        EXPECT_EQ(t.findProperty("Emoji"), noProperty);
    }
}

TEST(Description, ADamagedOneIsIgnoredAndTheTableAnswersAlike) {
    const std::vector<TestEntry> entries = {{0x41, 26, 0x05}, {0x4E00, 500, 0x01}};
    const Bytes good = describedImage(entries, true, "18.0.0", {"alphanumeric", "", "XID_Start"});
    const Bytes plain = test::acceleratedImage(entries);
    const std::size_t part = plain.size(); // where the description's frame begins
    const std::size_t payload = part + 8;  // its version byte
    const auto patched = [&](std::size_t at, unsigned char value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"a payload cut off", Bytes(good.begin(), good.end() - 1)},
        {"a length past the end",
         patched(part + 4, static_cast<unsigned char>(good[part + 4] + 1))},
        {"description version 2", patched(payload, 2)},
        {"a version of letters", patched(payload + 2, 'x')},
        {"a name with a control character", patched(payload + 1 + 7 + 1 + 1, '\n')},
        {"a name that runs past the payload", patched(payload + 8, 200)},
        {"bytes after the parts", good + Bytes{1, 2, 3}},
        {"a second description",
         good + Bytes(good.begin() + static_cast<std::ptrdiff_t>(part), good.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(t.unicodeVersion(), "");
        EXPECT_EQ(t.findProperty("XID_Start"), noProperty);
        std::mt19937 rng(7);
        expectAnswersAsTheEntries(t, c.bytes, probesOf(c.bytes, rng, true));
    }
    // Unknown parts are skipped, before the description or after it.
    Bytes other = plain;
    tools::appendPart(other, {'T', 'V', 'Z', 'Z'}, {9, 9, 9});
    Bytes both = other;
    std::string_view names[image::namedBits] = {"alphanumeric"};
    tools::appendDescription(both, "17.0.0", names);
    tools::appendPart(both, {'T', 'V', 'Z', 'Z'}, {});
    PropTable t(nullptr);
    ASSERT_TRUE(t.loadImage(both.data(), both.size()));
    EXPECT_EQ(t.unicodeVersion(), "17.0.0");
}

TEST(Description, OneThatMovesBitsZeroAndOneIsIgnored) {
    // Bits 0 and 1 are alphanumeric and whitespace, named so or unnamed and empty; no other bit
    // takes their names, and no two bits have names that match loosely. A description against
    // these rules is ignored, so that the two bits keep their meaning.
    const std::vector<TestEntry> entries = {{0x20, 1, 0x02}, {0x41, 26, 0x05}};
    const std::vector<std::vector<std::string_view>> refused = {
        {"whitespace", "alphanumeric"},
        {"alphanumeric", "whitespace", "", "", "", "alphanumeric"},
        {"", "", "", "", "", "Alphanumeric"},
        {"alphanumeric", "whitespace", "White_Space"},
        {"alphanumeric", "whitespace", "Foo", "foo"},
        {"alphanumeric", "whitespace", "Foo", "", "", "", "", "is_foo"},
        {"Alphanumeric", "whitespace"},
        {"", "whitespace", "XID_Start"},     // bit 0 is set by an entry
        {"alphanumeric", "", "XID_Start"},   // and so is bit 1
        {"alphanumeric", "whitespace", "_"}, // names that no name matches
        {"alphanumeric", "whitespace", "XID_Start", "-"},
        {"alphanumeric", "whitespace", "", "", " "},
        {"alphanumeric", "whitespace", "XID_Start", "XIDS"}, // one property twice
    };
    for (const auto& names : refused) {
        SCOPED_TRACE(testing::PrintToString(names));
        const Bytes img = describedImage(entries, true, "18.0.0", names);
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        EXPECT_EQ(t.unicodeVersion(), "");
        EXPECT_EQ(t.findProperty("alphanumeric"), alphanumericBit);
        EXPECT_EQ(t.findProperty("whitespace"), whitespaceBit);
        EXPECT_EQ(t.findProperty("foo"), noProperty);
        EXPECT_TRUE(t.hasProperty(0x41, alphanumericBit));
        EXPECT_TRUE(t.hasProperty(0x20, whitespaceBit));
    }
    // Left unnamed, bits 0 and 1 are empty, and their names find nothing.
    const Bytes unnamed = describedImage({{0x41, 26, 0x04}}, true, "18.0.0", {"", "", "XID_Start"});
    PropTable t(nullptr);
    ASSERT_TRUE(t.loadImage(unnamed.data(), unnamed.size()));
    EXPECT_EQ(t.unicodeVersion(), "18.0.0");
    EXPECT_EQ(t.findProperty("alphanumeric"), noProperty);
    EXPECT_EQ(t.findProperty("whitespace"), noProperty);
    EXPECT_EQ(t.findProperty("XID_Start"), xidStartBit);
}

TEST(Description, TheUnicodeVersionIsThreeNumbers) {
    for (const std::string_view version : {"18.0.0", "1.1.5", "100.20.3", ""}) {
        EXPECT_TRUE(version.empty() || image::isVersionText(version)) << version;
        const Bytes img = describedImage({{0x41, 26, 0x01}}, false, version, {"alphanumeric"});
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        EXPECT_EQ(t.unicodeVersion(), version);
        EXPECT_EQ(t.propertyName(0), "alphanumeric") << version;
    }
    for (const std::string_view version :
         {"...", "1..2", "18.0", "18", "18.0.0.1", ".18.0.0", "18.0.0.", "1.2.", "18.0.x"}) {
        EXPECT_FALSE(image::isVersionText(version)) << version;
        const Bytes img = describedImage({{0x41, 26, 0x01}}, false, version, {"alphanumeric"});
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img.data(), img.size()));
        EXPECT_EQ(t.unicodeVersion(), "") << version;
        EXPECT_EQ(t.propertyName(0), "") << version;
    }
}

TEST(Values, TheBuiltInCategoriesAreGeneralCategoryInItsFixedOrder) {
    const PropTable& t = builtinCategories();
    ASSERT_TRUE(t.isLoaded());
    EXPECT_EQ(t.valueProperty(), "General_Category");
    EXPECT_EQ(t.unicodeVersion(), TAVO_UNICODE_VERSION);
    // The values' names from the Unicode data files, not from the tool's list: every gc line of
    // PropertyValueAliases.txt but the groups (one letter, and LC).
    std::map<std::string, std::string> longOf;
    {
        std::ifstream in(test::sourcePath("data/ucd-16.0.0/PropertyValueAliases.txt"));
        ASSERT_TRUE(in) << "the vendored PropertyValueAliases.txt";
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            for (std::size_t at = 0; at <= line.size() && line[0] != '#';) {
                const std::size_t end = std::min(line.find(';', at), line.size());
                std::string f = line.substr(at, end - at);
                f.erase(0, f.find_first_not_of(' '));
                f.erase(f.find_last_not_of(' ') + 1);
                fields.push_back(f);
                at = end + 1;
            }
            if (fields.size() >= 3 && fields[0] == "gc" && fields[1].size() == 2 &&
                fields[1] != "LC") {
                longOf[fields[1]] = fields[2];
            }
        }
    }
    ASSERT_EQ(longOf.size(), 30u);
    EXPECT_EQ(t.valueShortName(0), "Cn") << "value 0 is Unassigned";
    std::set<std::string> seen;
    for (unsigned v = 0; v < 30; ++v) {
        const std::string shortName(t.valueShortName(v));
        ASSERT_EQ(longOf.count(shortName), 1u) << v << " " << shortName;
        EXPECT_TRUE(seen.insert(shortName).second) << shortName << " twice";
        EXPECT_EQ(t.valueName(v), longOf[shortName]) << v;
        EXPECT_EQ(t.findValue(longOf[shortName]), v);
        EXPECT_EQ(t.findValue(shortName), v);
    }
    EXPECT_EQ(t.valueName(30), "");
    EXPECT_EQ(t.findValue("uppercase letter"), 1u);
    EXPECT_EQ(t.findValue("isLu"), 1u);
    // Groups are not values, nor is an empty name; nor are bits named in a table of values.
    for (std::string_view none : {"L", "LC", "M", "N", "P", "S", "Z", "C", "", "alphanumeric"}) {
        EXPECT_EQ(t.findValue(none), noValue) << none;
    }
    EXPECT_EQ(t.findProperty("alphanumeric"), noProperty);
    EXPECT_EQ(t.findProperty("whitespace"), noProperty);
    EXPECT_EQ(t.propertyName(0), "");
    using G = GeneralCategory;
    // Each value's code points, its name as the data files give it.
    struct Case {
        std::uint32_t cp;
        G category;
        const char* shortName;
    };
    const Case cases[] = {
        {0x41, G::uppercaseLetter, "Lu"},   {0x61, G::lowercaseLetter, "Ll"},
        {0x01C5, G::titlecaseLetter, "Lt"}, {0x02B0, G::modifierLetter, "Lm"},
        {0x4E00, G::otherLetter, "Lo"},     {0x0301, G::nonspacingMark, "Mn"},
        {0x0903, G::spacingMark, "Mc"},     {0x20DD, G::enclosingMark, "Me"},
        {0x0660, G::decimalNumber, "Nd"},   {0x2160, G::letterNumber, "Nl"},
        {0x00B2, G::otherNumber, "No"},     {0x20, G::spaceSeparator, "Zs"},
        {0x2028, G::lineSeparator, "Zl"},   {0x2029, G::paragraphSeparator, "Zp"},
        {0x09, G::control, "Cc"},           {0x200B, G::format, "Cf"},
        {0xE000, G::privateUse, "Co"},      {0xD800, G::surrogate, "Cs"},
        {0x2D, G::dashPunctuation, "Pd"},   {0x28, G::openPunctuation, "Ps"},
        {0x29, G::closePunctuation, "Pe"},  {0x5F, G::connectorPunctuation, "Pc"},
        {0x21, G::otherPunctuation, "Po"},  {0x2B, G::mathSymbol, "Sm"},
        {0x24, G::currencySymbol, "Sc"},    {0x5E, G::modifierSymbol, "Sk"},
        {0x1F600, G::otherSymbol, "So"},    {0xAB, G::initialPunctuation, "Pi"},
        {0xBB, G::finalPunctuation, "Pf"},  {0x0378, G::unassigned, "Cn"},
        {0x10FFFF, G::unassigned, "Cn"},    {0x100000, G::privateUse, "Co"},
        {0x110000, G::unassigned, "Cn"},    {0xFFFFFFFF, G::unassigned, "Cn"},
        {0x3134A, G::otherLetter, "Lo"},
    };
    for (const auto& [cp, category, shortName] : cases) {
        EXPECT_EQ(generalCategory(cp), category) << std::hex << cp;
        EXPECT_EQ(t.getProps(cp), static_cast<unsigned>(category)) << std::hex << cp;
        EXPECT_EQ(t.valueShortName(t.getProps(cp)), shortName) << std::hex << cp;
    }
}

// generalCategory reads builtinCategoriesData, placed when the library compiled, not the loaded
// table: the two must lie at the same bytes and give every value alike.
TEST(Values, GeneralCategoryReadsTheBlockThatALoadOfTheBuiltInTableFinds) {
    const PropTable& t = builtinCategories();
    ASSERT_TRUE(t.isLoaded());
    const detail::TableData& loaded = detail::Access::of(t);
    const detail::TableData& constant = builtinCategoriesData;
    EXPECT_EQ(constant.values, 1);
    EXPECT_EQ(constant.values, loaded.values);
    EXPECT_EQ(constant.planeIndex, loaded.planeIndex);
    EXPECT_EQ(constant.valueMiddles, loaded.valueMiddles);
    EXPECT_EQ(constant.valueLeaves, loaded.valueLeaves);
    for (std::uint32_t cp = 0; cp <= 0x110000; ++cp) {
        ASSERT_EQ(static_cast<unsigned>(generalCategory(cp)), t.getProps(cp)) << std::hex << cp;
    }
    for (std::uint32_t cp : {0x110001u, 0x1FFFFFu, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        EXPECT_EQ(generalCategory(cp), GeneralCategory::unassigned) << std::hex << cp;
        EXPECT_EQ(t.getProps(cp), 0) << std::hex << cp;
    }
}

TEST(Values, TheBuiltInScriptsAreFoundByName) {
    const PropTable& t = builtinScripts();
    ASSERT_TRUE(t.isLoaded());
    EXPECT_EQ(t.valueProperty(), "Script");
    EXPECT_EQ(t.valueName(0), "Unknown");
    EXPECT_EQ(t.valueShortName(0), "Zzzz");
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0x41, "Latin"},    {0x4E00, "Han"},       {0x0915, "Devanagari"}, {0x0301, "Inherited"},
        {0x30, "Common"},   {0x0378, "Unknown"},   {0x1E900, "Adlam"},     {0x20000, "Han"},
        {0xAC00, "Hangul"}, {0x110000, "Unknown"}, {0x0391, "Greek"},      {0x0410, "Cyrillic"},
    };
    for (const auto& [cp, script] : cases) {
        EXPECT_EQ(t.valueName(t.getProps(cp)), script) << std::hex << cp;
        EXPECT_EQ(t.getProps(cp), t.findValue(script)) << script;
    }
    EXPECT_EQ(t.findValue("Latn"), t.findValue("latin"));
    EXPECT_EQ(t.valueShortName(t.findValue("Latin")), "Latn");
    EXPECT_EQ(t.findValue("Klingon"), noValue);
    // A table of bits has no values.
    EXPECT_EQ(builtinProperties().valueProperty(), "");
    EXPECT_EQ(builtinProperties().findValue("Latin"), noValue);
    EXPECT_EQ(builtinProperties().valueName(0), "");
}

TEST(Values, ADescriptionOfValuesThatFailsItsCheckIsIgnored) {
    const std::vector<TestEntry> entries = {{0x41, 26, 0x01}, {0x61, 26, 0x02}};
    const auto described = [&](std::string_view version, std::string_view property,
                               const std::vector<std::pair<std::string, std::string>>& values) {
        Bytes img = test::acceleratedImage(entries);
        tools::appendValuesDescription(img, version, property, values);
        return img;
    };
    const Bytes good = described("18.0.0", "Case", {{"None", ""}, {"Upper", "U"}, {"Lower", "L"}});
    PropTable ok(nullptr);
    ASSERT_TRUE(ok.loadImage(good.data(), good.size()));
    EXPECT_EQ(ok.valueProperty(), "Case");
    EXPECT_EQ(ok.findValue("l"), 2u);
    EXPECT_EQ(ok.valueShortName(0), "");
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"fewer values than the entries use",
         described("18.0.0", "Case", {{"None", ""}, {"Upper", "U"}})},
        {"two values alike",
         described("18.0.0", "Case", {{"None", ""}, {"Upper", "U"}, {"u", ""}})},
        {"a short name without a long one",
         described("18.0.0", "Case", {{"None", ""}, {"", "U"}, {"Lower", "L"}})},
        {"no property", described("18.0.0", "", {{"None", ""}, {"Upper", "U"}, {"Lower", "L"}})},
        {"a version that is not X.Y.Z",
         described("18.0", "Case", {{"None", ""}, {"Upper", "U"}, {"Lower", "L"}})},
        {"a name with a control character",
         described("18.0.0", "Case", {{"None", ""}, {"Up\nper", "U"}, {"Lower", "L"}})},
        {"a cut-off payload", Bytes(good.begin(), good.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(t.valueProperty(), "");
        EXPECT_EQ(t.findValue("Upper"), noValue);
        EXPECT_EQ(t.getProps(0x41), 0x01);
        EXPECT_EQ(t.getProps(0x62), 0x02);
    }
}

TEST(Description, TheShippedAndBuiltInTablesAreOfTheBuildsUnicodeVersion) {
    const PropTable props(test::shippedTable().c_str());
    const PropTable ids(test::identifierTable().c_str());
    for (const PropTable* t : {&props, &ids, &builtinProperties(), &builtinIdentifiers()}) {
        EXPECT_TRUE(t->isLoaded());
        EXPECT_EQ(t->unicodeVersion(), TAVO_UNICODE_VERSION);
        EXPECT_EQ(t->propertyName(alphanumericBit), "alphanumeric");
        EXPECT_EQ(t->propertyName(whitespaceBit), "whitespace");
    }
    EXPECT_EQ(ids.findProperty("XID_Start"), xidStartBit);
    EXPECT_EQ(ids.findProperty("XID_Continue"), xidContinueBit);
    EXPECT_EQ(props.findProperty("XID_Start"), noProperty);
    // The built-in tables answer as the files, every code point.
    for (std::uint32_t cp = 0; cp <= 0x110000; ++cp) {
        if (builtinProperties().getProps(cp) != props.getProps(cp) ||
            builtinIdentifiers().getProps(cp) != ids.getProps(cp)) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": a built-in table differs from its file";
            break;
        }
    }
    EXPECT_EQ(&builtinProperties(), &builtinProperties()) << "one table, created once";
}

// isIdentifier reports whether s is a UAX #31 identifier: XID_Start or '_', then XID_Continue.
bool isIdentifier(const tavo::PropTable& ids, std::u32string_view s) {
    const auto start = [&](char32_t c) { return c == U'_' || ids.hasProperty(c, xidStartBit); };
    const auto next = [&](char32_t c) { return ids.hasProperty(c, xidContinueBit); };
    return !s.empty() && start(s[0]) && std::all_of(s.begin() + 1, s.end(), next);
}

TEST(IdentifierTable, AcceptsTheIdentifiersOfTheWorld) {
    const PropTable ids(test::identifierTable().c_str());
    ASSERT_TRUE(ids.isLoaded());
    for (std::u32string_view id : {U"naïve", U"नमस्ते", U"変数", U"_tmp", U"x1", U"Ωmega"}) {
        EXPECT_TRUE(isIdentifier(ids, id)) << id.size() << " code points";
    }
    for (std::u32string_view bad : {U"9lives", U"a-b", U"", U"a b", U"\u0301x"}) {
        EXPECT_FALSE(isIdentifier(ids, bad)) << bad.size() << " code points";
    }
    // The identifier table keeps the two bits of props.bin.
    const PropTable props(test::shippedTable().c_str());
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        if ((ids.getProps(cp) & 0x03) != props.getProps(cp)) {
            ADD_FAILURE() << "U+" << std::hex << cp << " differs in bits 0x03";
            break;
        }
    }
}

TEST(CheckTable, NamesEachFaultAndWhere) {
    for (const Malformed& m : malformedImages()) {
        const image::TableShape shape = image::checkTable(m.bytes.data(), m.bytes.size());
        EXPECT_EQ(shape.fault, m.fault) << m.what;
        EXPECT_EQ(shape.offset, m.offset) << m.what;
    }
}

TEST(CheckTable, ReadsNothingPastTheImage) {
    // Every prefix of a valid table is judged from its own bytes only; under AddressSanitizer an
    // exact-size heap copy turns any read past the end into a failure.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        const Bytes img = test::image(
            test::randomEntries(rng, 1 + static_cast<std::size_t>(round) * 7, widthsOf(round)));
        for (std::size_t n = 0; n <= img.size(); ++n) {
            std::unique_ptr<unsigned char[]> copy(new unsigned char[n == 0 ? 1 : n]);
            std::copy(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(n), copy.get());
            const image::TableShape shape = image::checkTable(copy.get(), n);
            EXPECT_EQ(shape.ok(), n == img.size()) << "prefix of " << n << " bytes";
        }
    }
}

TEST(PropTable, RefusesMalformedImagesAndKeepsThem) {
    TempDir dir;
    const std::string example = dir.write("example.bin", test::exampleTable());
    for (const Malformed& m : malformedImages()) {
        SCOPED_TRACE(m.what);
        const std::string path = dir.write("bad.bin", m.bytes);
        const long long before = liveBytes();
        {
            PropTable t(example.c_str());
            EXPECT_FALSE(t.load(path.c_str()));
            EXPECT_FALSE(t.isLoaded());
            expectAnswersZero(t);
            // An image that was read (at least 6 bytes) is kept until the table goes.
            const long long held = m.bytes.size() >= 6 ? static_cast<long long>(m.bytes.size()) : 0;
            EXPECT_EQ(liveBytes() - before, held);
        }
        EXPECT_EQ(liveBytes(), before);
    }
}

TEST(PropTable, RefusesFilesThatAreNotTables) {
    // None of these may allocate: a directory or device has no length to trust, and a sparse
    // file beyond 0x7FFFFFFF bytes (4 GiB + 10 bytes among them, which a 32-bit length would read
    // as 10 bytes) is refused from its length alone.
    TempDir dir;
    const std::string big = (dir.path() / "big.bin").string();
    const std::string huge = (dir.path() / "huge.bin").string();
    for (const auto& [path, length] :
         {std::pair{big, 0x80000000ll}, std::pair{huge, 0x10000000All}}) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const Bytes start = test::exampleTable();
        ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
        ::close(fd);
    }
    const std::string empty = dir.write("empty.bin", {});
    // A FIFO that no one writes to: opening it must not wait for a writer.
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A Unix socket cannot be opened at all (ENXIO): it is still not a regular file.
    const std::string socketPath = (dir.path() / "socket").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A directory has a length of its own (so it would be read if it were not refused for what it
    // is), and a /proc file reports a length of 0 whatever it holds.
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    ASSERT_GE(st.st_size, 6);
    const std::string plain = dir.write("plain", test::exampleTable());
    const long calls = test::arrayAllocations().calls;
    // Each refusal with its reason.
    const std::pair<std::string, LoadError> cases[] = {
        {dir.path().string(), LoadError::notRegularFile},
        {"/dev/null", LoadError::notRegularFile},
        {fifo, LoadError::notRegularFile},
        {socketPath, LoadError::notRegularFile},
        {"/proc/self/status", LoadError::unreadable},
        {big, LoadError::tooLong},
        {huge, LoadError::tooLong},
        {empty, LoadError::tooShort},
        {(dir.path() / "no-such-file").string(), LoadError::missing},
        {plain + "/below-a-file", LoadError::missing},
    };
    for (const auto& [path, error] : cases) {
        PropTable t(path.c_str());
        EXPECT_EQ(t.loadError(), error) << path;
        EXPECT_FALSE(t.load(path.c_str())) << path;
        EXPECT_EQ(t.loadError(), error) << path;
        EXPECT_FALSE(t.isLoaded()) << path;
        expectAnswersZero(t);
    }
    // A null path is a file that cannot be opened.
    PropTable none(nullptr);
    EXPECT_FALSE(none.load(nullptr));
    EXPECT_FALSE(none.isLoaded());
    EXPECT_EQ(none.loadError(), LoadError::missing);
    expectAnswersZero(none);
    EXPECT_EQ(test::arrayAllocations().calls, calls);
    ::close(listener);
}

TEST(PropTable, LoadErrorFollowsTheLastLoad) {
    TempDir dir;
    const std::string good = dir.write("good.bin", test::exampleTable());
    Bytes bad = test::exampleTable();
    bad[4] = 2;
    const std::string refused = dir.write("bad.bin", bad);
    PropTable t(good.c_str());
    EXPECT_EQ(t.loadError(), LoadError::none);
    EXPECT_FALSE(t.load(refused.c_str()));
    EXPECT_EQ(t.loadError(), LoadError::malformed);
    EXPECT_TRUE(t.load(good.c_str()));
    EXPECT_EQ(t.loadError(), LoadError::none);
    EXPECT_FALSE(t.load(refused.c_str()));
    // A move takes the error along, and leaves the table moved from without one.
    PropTable moved(std::move(t));
    EXPECT_EQ(moved.loadError(), LoadError::malformed);
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): its contract
    EXPECT_EQ(t.loadError(), LoadError::none);
    // loadImage: the same reasons for bytes in memory.
    const Bytes example = test::exampleTable();
    const Bytes shortImage(example.begin(), example.begin() + 5);
    PropTable image(nullptr);
    EXPECT_FALSE(image.loadImage(nullptr, 15));
    EXPECT_EQ(image.loadError(), LoadError::missing);
    EXPECT_FALSE(image.loadImage(shortImage.data(), shortImage.size()));
    EXPECT_EQ(image.loadError(), LoadError::tooShort);
    EXPECT_FALSE(image.loadImage(example.data(), std::size_t{0x80000000}));
    EXPECT_EQ(image.loadError(), LoadError::tooLong);
    EXPECT_FALSE(image.loadImage(bad.data(), bad.size()));
    EXPECT_EQ(image.loadError(), LoadError::malformed);
    EXPECT_TRUE(image.loadImage(example.data(), example.size()));
    EXPECT_EQ(image.loadError(), LoadError::none);
}

TEST(PropTable, FileThatDoesNotReadWholeIsRefusedAndTheImageKept) {
    // A valid table whose reads end 3 bytes early (as sysfs files end before the length they
    // report), or fail: the part that was read would be a table of its own, but is refused.
    TempDir dir;
    const Bytes img = test::exampleTable() + test::exampleTable();
    const std::string path = dir.write("t.bin", img);
    const auto size = static_cast<long long>(img.size());
    for (const auto& [budget, error] : {std::pair{size - 3, 0}, std::pair{-1LL, EIO}}) {
        SCOPED_TRACE("budget " + std::to_string(budget) + ", errno " + std::to_string(error));
        const long long before = liveBytes();
        {
            PropTable t(path.c_str());
            ASSERT_TRUE(t.isLoaded());
            bool loaded = true;
            {
                const test::ScopedReadHook hook(budget, error);
                loaded = t.load(path.c_str());
            }
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(t.isLoaded());
            EXPECT_EQ(t.loadError(), LoadError::unreadable);
            expectAnswersZero(t);
            EXPECT_EQ(liveBytes() - before, size) << "the image that was read is kept";
        }
        EXPECT_EQ(liveBytes(), before);
    }
}

TEST(PropTable, RefusesAFileItCannotRead) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads files without read permission";
    }
    TempDir dir;
    const std::string path = dir.write("locked.bin", test::exampleTable());
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const long calls = test::arrayAllocations().calls;
    PropTable t(path.c_str());
    EXPECT_EQ(t.loadError(), LoadError::unreadable); // EACCES
    expectAnswersZero(t);
    EXPECT_EQ(test::arrayAllocations().calls, calls);
}

TEST(PropTable, AllocationFailurePropagatesAndHoldsNothing) {
    TempDir dir;
    const std::string path = dir.write("t.bin", test::exampleTable());
    const auto openDescriptors = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator("/proc/self/fd")) {
            ++n;
        }
        return n;
    };
    PropTable t(path.c_str());
    const long long before = liveBytes();
    const std::size_t fds = openDescriptors();
    for (int i = 0; i < 10000; ++i) {
        test::arrayAllocations().failNext = 1;
        EXPECT_THROW(t.load(path.c_str()), std::bad_alloc);
        // The table holds no image, and says why.
        EXPECT_FALSE(t.isLoaded());
        EXPECT_EQ(t.loadError(), LoadError::unreadable);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(openDescriptors(), fds) << "the file must be closed on every failed load";
    EXPECT_EQ(liveBytes(), before - static_cast<long long>(test::exampleTable().size()));
    expectAnswersZero(t);
    test::arrayAllocations().failNext = 1;
    EXPECT_THROW(PropTable{path.c_str()}, std::bad_alloc);
    EXPECT_TRUE(t.load(path.c_str()));
    EXPECT_EQ(t.getProps(0x20), 0x02);
}

TEST(PropTable, AllocatesOneArrayOfTheFileSizeAndLookupsNone) {
    // A table of one size of entries, searched, with and without a block; and one of varints.
    std::mt19937 rng(3);
    const struct {
        const char* what;
        Bytes bytes;
    } tables[] = {
        {"entries alone", test::image(test::randomEntries(rng, 500, test::Widths::fixed))},
        {"entries and a block",
         test::acceleratedImage({{0x41, 26, 0x01}, {0x3000, 1, 0x02}, {0x20000, 100, 0x01}})},
        {"varints", test::image(test::randomEntries(rng, 500, test::Widths::mixed))},
    };
    for (const auto& table : tables) {
        SCOPED_TRACE(table.what);
        TempDir dir;
        const std::string path = dir.write("t.bin", table.bytes);
        const long calls = test::arrayAllocations().calls;
        const PropTable t(path.c_str());
        EXPECT_EQ(test::arrayAllocations().calls, calls + 1);
        EXPECT_EQ(test::arrayAllocations().lastSize, table.bytes.size());
        for (std::uint32_t cp = 0; cp < 5000; ++cp) {
            t.getProps(cp * 7919u);
            t.hasProperty(cp * 7919u, cp & 7u);
        }
        EXPECT_EQ(test::arrayAllocations().calls, calls + 1) << "a lookup must not allocate";
    }
}

TEST(PropTable, AgreesWithThePlainLookupOnRandomTables) {
    TempDir dir;
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> sizes(0, 400);
    for (int round = 0; round < 300; ++round) {
        // Minimal, mixed and fixed widths in turn (fixed is what the tool writes by default),
        // with bytes after the last entry sometimes, and the sizes where the count's varint or
        // the front window change.
        const test::Widths widths = widthsOf(round);
        std::size_t n = static_cast<std::size_t>(sizes(rng));
        const std::size_t special[] = {1, 2, 8, 9, 127, 128, 16384};
        if (round < 3 * static_cast<int>(std::size(special))) {
            n = special[round / 3];
        }
        const std::vector<TestEntry> entries = test::randomEntries(rng, n, widths);
        Bytes img = test::image(entries);
        if (round % 4 == 1) {
            img = img + Bytes{0xFF, 0x80, 0x00};
        }
        const std::string path = dir.write("t.bin", img);
        const PropTable t(path.c_str());
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(entries.size()) +
                     " entries, widths " + std::to_string(static_cast<int>(widths)));
        ASSERT_TRUE(image::checkTable(img.data(), img.size()).ok());
        const std::vector<std::uint32_t> cps = probesOf(img, rng, false);
        expectAnswersAsTheEntries(t, img, cps);
        PropTable inPlace(nullptr);
        ASSERT_TRUE(inPlace.loadImage(img.data(), img.size()));
        expectAnswersAsTheEntries(inPlace, img, cps);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

TEST(PropTable, WritesNothingToStandardStreams) {
    TempDir dir;
    const std::string capture = (dir.path() / "capture.txt").string();
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    const int fd = ::open(capture.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    {
        PropTable t("/nonexistent/props.bin");
        for (const Malformed& m : malformedImages()) {
            t.load(dir.write("bad.bin", m.bytes).c_str());
            t.getProps(0x41);
        }
        t.load(dir.write("good.bin", test::exampleTable()).c_str());
        t.getProps(0x41);
        t.load(dir.path().c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(fd);
    EXPECT_TRUE(test::readBytes(capture).empty());
}

} // namespace
} // namespace tavo
