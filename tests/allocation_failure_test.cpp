// Every allocation that loading a table makes, made to fail one at a time: load must then either
// succeed or throw std::bad_alloc, never take the failure for a missing file. This binary replaces
// the C library's malloc, so it is built without the sanitizers, which replace it themselves.
#include "tables.h"
#include "tavo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

// glibc's own allocator, which its malloc calls.
extern "C" void* __libc_malloc(std::size_t n); // NOLINT(bugprone-reserved-identifier)

namespace {

// failAfter, when not negative, is how many more mallocs succeed before one fails.
std::atomic<long> failAfter{-1};
std::atomic<long> failures{0};

} // namespace

extern "C" void* malloc(std::size_t n) {
    long left = failAfter.load();
    while (left >= 0) {
        if (failAfter.compare_exchange_weak(left, left - 1)) {
            if (left == 0) {
                failures++;
                errno = ENOMEM;
                return nullptr;
            }
            break;
        }
    }
    return __libc_malloc(n);
}

namespace tavo {
namespace {

TEST(AllocationFailure, LoadSucceedsOrThrows) {
    test::TempDir dir;
    const std::string path = dir.write("props.bin", test::exampleTable());
    PropTable table(nullptr);
    for (long k = 0;; ++k) {
        ASSERT_LT(k, 100) << "loading a table never ran without a failed allocation";
        const long before = failures;
        bool threw = false;
        bool loaded = false;
        failAfter = k;
        try {
            loaded = table.load(path.c_str());
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        failAfter = -1;
        const bool failed = failures != before;
        EXPECT_TRUE(loaded || threw) << "allocation " << k << " failed and load returned false";
        if (!failed) {
            EXPECT_TRUE(loaded);
            break;
        }
    }
    EXPECT_EQ(table.getProps(0x20), 0x02);
}

} // namespace
} // namespace tavo
