// The life cycle of the two classification functions' tables. Each function keeps its table for
// the life of the process, so every test here must run in a process of its own: CTest runs them
// one by one, and main refuses to run more than one.
#include "alloc_hooks.h"
#include "tables.h"
#include "tavo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

namespace tavo {
namespace {

using test::Bytes;
using test::operator+;

// Workspace is a directory with out/ and run/ beside it; the test works in run/, so that
// "../out/props.bin" names out/props.bin.
class Workspace {
public:
    Workspace() {
        std::filesystem::create_directories(dir_.path() / "run");
        std::filesystem::create_directories(dir_.path() / "out");
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path() / "run");
    }
    ~Workspace() { std::filesystem::current_path(saved_); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    Workspace(Workspace&&) = delete;
    Workspace& operator=(Workspace&&) = delete;
    void setTable(const Bytes& img) const { dir_.write("out/props.bin", img); }
    void removeTable() const { std::filesystem::remove(dir_.path() / "out" / "props.bin"); }

private:
    test::TempDir dir_;
    std::filesystem::path saved_;
};

long calls() { return test::arrayAllocations().calls.load(); }

// Table A: U+0041 is alphanumeric and whitespace, U+0042 has only meaningless bits, and a range
// beyond U+10FFFF is both.
const Bytes tableA =
    test::image({{0x20, 1, 0x02}, {0x41, 1, 0x03}, {0x42, 1, 0xFC}, {0x110000, 1, 0x03}});
// Table B: nothing at U+0041; U+0030 alphanumeric.
const Bytes tableB = test::image({{0x30, 10, 0x01}});

TEST(Lifecycle, EachFunctionLoadsItsOwnTableOnItsFirstCall) {
    Workspace ws;
    ws.setTable(tableA);
    long before = calls();
    EXPECT_TRUE(isWhitespace(0x41));
    EXPECT_EQ(calls(), before + 1) << "only the whitespace table is loaded";
    EXPECT_EQ(test::arrayAllocations().lastSize, tableA.size());

    // The alphanumeric table does not exist yet: it is created from the file as it is now.
    ws.setTable(tableB);
    before = calls();
    EXPECT_FALSE(isAlphanumeric(0x41));
    EXPECT_TRUE(isAlphanumeric(0x30));
    EXPECT_EQ(calls(), before + 1);
    EXPECT_EQ(test::arrayAllocations().lastSize, tableB.size());

    // Neither reads the file again, whatever happens to it.
    ws.removeTable();
    before = calls();
    EXPECT_TRUE(isWhitespace(0x41));
    EXPECT_TRUE(isWhitespace(0x20));
    EXPECT_FALSE(isWhitespace(0x30));
    EXPECT_TRUE(isAlphanumeric(0x39));
    EXPECT_EQ(calls(), before);
}

TEST(Lifecycle, PropertyBitsAreReadOneEach) {
    Workspace ws;
    ws.setTable(tableA);
    EXPECT_TRUE(isAlphanumeric(0x41));
    EXPECT_TRUE(isWhitespace(0x41));
    EXPECT_FALSE(isAlphanumeric(0x42));
    EXPECT_FALSE(isWhitespace(0x42));
    EXPECT_FALSE(isAlphanumeric(0x20));
    EXPECT_TRUE(isWhitespace(0x20));
    // Above U+10FFFF a code point is looked up like any other.
    EXPECT_TRUE(isAlphanumeric(0x110000));
    EXPECT_TRUE(isWhitespace(0x110000));
    EXPECT_FALSE(isAlphanumeric(0x110001));
    EXPECT_FALSE(isWhitespace(0xFFFFFFFF));
}

TEST(Lifecycle, MissingFileAnswersFalseForever) {
    Workspace ws;
    const long before = calls();
    EXPECT_FALSE(isAlphanumeric(0x41));
    EXPECT_FALSE(isWhitespace(0x20));
    EXPECT_EQ(calls(), before);
    ws.setTable(tableA); // too late: both tables exist, empty
    EXPECT_FALSE(isAlphanumeric(0x41));
    EXPECT_FALSE(isWhitespace(0x20));
}

TEST(Lifecycle, AllocationFailurePropagatesAndTheNextCallRetries) {
    Workspace ws;
    ws.setTable(tableA);
    test::arrayAllocations().failNext = 1;
    EXPECT_THROW(isAlphanumeric(0x41), std::bad_alloc);
    EXPECT_TRUE(isAlphanumeric(0x41));
    test::arrayAllocations().failNext = 1;
    EXPECT_THROW(isWhitespace(0x20), std::bad_alloc);
    EXPECT_TRUE(isWhitespace(0x20));
}

// lateTrue counts the late calls that answered true; the exit handlers report it.
std::atomic<int> lateTrue{0};

void lateWhitespaceCall() {
    if (isWhitespace(0x20)) {
        lateTrue++;
    }
    // Registered before the table, so this runs after the table's destructor, as the last thing.
    if (lateTrue.load() != 0) {
        std::fprintf(stderr, "a call after a table was destroyed answered true\n");
        std::_Exit(1);
    }
}

// LateCaller is a static object created before the alphanumeric table, so its destructor runs
// after the table's.
struct LateCaller {
    LateCaller() = default;
    LateCaller(const LateCaller&) = delete;
    LateCaller& operator=(const LateCaller&) = delete;
    LateCaller(LateCaller&&) = delete;
    LateCaller& operator=(LateCaller&&) = delete;
    ~LateCaller() {
        if (isAlphanumeric(0x41)) {
            lateTrue++;
        }
    }
};

TEST(Lifecycle, CallsAfterTheTablesAreDestroyedAnswerFalse) {
    // At exit the tables are destroyed before these late calls run; they must find the tables
    // empty (AddressSanitizer reports any read of a released image) and answer false.
    Workspace ws;
    ws.setTable(tableA);
    ASSERT_EQ(std::atexit(lateWhitespaceCall), 0);
    static LateCaller caller;
    EXPECT_TRUE(isWhitespace(0x20));
    EXPECT_TRUE(isAlphanumeric(0x41));
}

TEST(Lifecycle, ConcurrentFirstCallsLoadEachTableOnce) {
    Workspace ws;
    ws.setTable(tableA);
    const long before = calls();
    constexpr int threads = 16;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            ready++;
            while (ready.load() < threads) {
                std::this_thread::yield();
            }
            for (int k = 0; k < 1000; ++k) {
                const bool a = (i + k) % 2 == 0 ? isAlphanumeric(0x41) : isWhitespace(0x20);
                if (!a || isAlphanumeric(0x20) || isWhitespace(0x42)) {
                    wrong++;
                }
            }
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(calls(), before + 2);
}

} // namespace
} // namespace tavo

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef GTEST_FLAG_GET
    const bool listing = GTEST_FLAG_GET(list_tests);
#else
    const bool listing = ::testing::GTEST_FLAG(list_tests);
#endif
    if (!listing && ::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        std::fprintf(stderr, "tavo_lifecycle_test: run one test per process, e.g. with "
                             "--gtest_filter=Lifecycle.MissingFileAnswersFalseForever (ctest "
                             "does)\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
