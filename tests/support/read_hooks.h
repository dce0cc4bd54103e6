// A replacement of the C library's read for the process it is linked into, which can end a file
// early or fail, for tests of what a table does with a file that does not read whole. While no
// hook is armed, read behaves as the system's.
#ifndef TAVO_TEST_READ_HOOKS_H
#define TAVO_TEST_READ_HOOKS_H

#include <atomic>
#include <cstddef>

namespace tavo {
namespace test {

struct ReadHooks {
    // budget, when not negative, is how many more bytes reads deliver before they report the end
    // of the file.
    std::atomic<long long> budget{-1};
    // failWith, when not 0, makes every read fail with this errno.
    std::atomic<int> failWith{0};
};

ReadHooks& readHooks();

// ScopedReadHook arms the hooks for its lifetime and disarms them when it ends.
class ScopedReadHook {
public:
    ScopedReadHook(long long budget, int failWith) {
        readHooks().budget = budget;
        readHooks().failWith = failWith;
    }
    ~ScopedReadHook() {
        readHooks().budget = -1;
        readHooks().failWith = 0;
    }
    ScopedReadHook(const ScopedReadHook&) = delete;
    ScopedReadHook& operator=(const ScopedReadHook&) = delete;
};

} // namespace test
} // namespace tavo

#endif
