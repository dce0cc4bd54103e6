// Counting replacements of the global array new and delete, for tests that watch what a table
// allocates and releases, and make an allocation fail on purpose; the scalar new and delete are
// replaced too, so that any allocation can be made to fail.
#ifndef TAVO_TEST_ALLOC_HOOKS_H
#define TAVO_TEST_ALLOC_HOOKS_H

#include <atomic>
#include <cstddef>

namespace tavo {
namespace test {

struct ArrayAllocations {
    std::atomic<long> calls{0};    // successful array allocations
    std::atomic<long> releases{0}; // array releases of non-null pointers
    std::atomic<long long> liveBytes{0};
    std::atomic<std::size_t> lastSize{0};
    std::atomic<long> failNext{0}; // this many next array allocations throw std::bad_alloc
    // failAfter, when not negative, lets that many more allocations of any kind (scalar or
    // array new) succeed, then makes the next one throw std::bad_alloc, and turns itself off.
    std::atomic<long> failAfter{-1};
    std::atomic<long> anyCalls{0}; // allocations of any kind while failAfter counted
};

ArrayAllocations& arrayAllocations();

} // namespace test
} // namespace tavo

#endif
