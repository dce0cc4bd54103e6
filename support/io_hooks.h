// Replacements of the C library's read and write for the process they are linked into: read can
// end a file early or fail, for tests of what a table does with a file that does not read whole,
// and counts what it reads; write and rename can raise a signal, for tests of what the tool leaves
// behind when it is interrupted. While no hook is armed, both behave as the system's.
#ifndef TAVO_TEST_IO_HOOKS_H
#define TAVO_TEST_IO_HOOKS_H

#include <atomic>
#include <cstddef>

namespace tavo {
namespace test {

struct IoHooks {
    // budget, when not negative, is how many more bytes reads deliver before they report the end
    // of the file.
    std::atomic<long long> budget{-1};
    // failWith, when not 0, makes every read fail with this errno.
    std::atomic<int> failWith{0};
    // bytesRead counts every byte that reads delivered.
    std::atomic<long long> bytesRead{0};
    // raiseOnWrite, when not 0, is the signal that a write to a descriptor above 2 raises first.
    std::atomic<int> raiseOnWrite{0};
    // raiseAfterRename, when not 0, is the signal that rename raises once it has renamed.
    std::atomic<int> raiseAfterRename{0};
};

IoHooks& ioHooks();

// ScopedReadHook arms the hooks for its lifetime and disarms them when it ends.
class ScopedReadHook {
public:
    ScopedReadHook(long long budget, int failWith) {
        ioHooks().budget = budget;
        ioHooks().failWith = failWith;
    }
    ~ScopedReadHook() {
        ioHooks().budget = -1;
        ioHooks().failWith = 0;
    }
    ScopedReadHook(const ScopedReadHook&) = delete;
    ScopedReadHook& operator=(const ScopedReadHook&) = delete;
};

} // namespace test
} // namespace tavo

#endif
