/*
 * These definitions consult one shared set of atomic switches, then go to the kernel through
 * syscall, since calling the C library's function of the same name would come back here.
 */
#include "io_hooks.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavo {
namespace test {

IoHooks& ioHooks() {
    static IoHooks hooks;
    return hooks;
}

} // namespace test
} // namespace tavo

// Defined in the executable, these are the read and write that every caller in the process reaches.
extern "C" ssize_t read(int fd, void* buffer, std::size_t n) {
    auto& hooks = tavo::test::ioHooks();
    // Tested before the budget, so the error wins when both are armed.
    if (const int error = hooks.failWith.load(); error != 0) {
        errno = error;
        return -1;
    }
    long long budget = hooks.budget.load();
    if (budget >= 0) {
        // With a budget of 10, a read of 4096 bytes asks for 10; once those are delivered, the
        // next returns 0, the end of the file.
        n = std::min(n, static_cast<std::size_t>(budget));
        if (n == 0) {
            return 0;
        }
    }
    const long got = syscall(SYS_read, fd, buffer, n);
    if (got > 0) {
        hooks.bytesRead += got;
        if (budget >= 0) {
            hooks.budget -= got;
        }
    }
    return got;
}

extern "C" ssize_t write(int fd, const void* buffer, std::size_t n) {
    // Descriptors 0 to 2 are spared, so standard output and error still work while the signal is
    // armed.
    if (const int sig = tavo::test::ioHooks().raiseOnWrite.load(); sig != 0 && fd > 2) {
        std::raise(sig);
    }
    return syscall(SYS_write, fd, buffer, n);
}

extern "C" int rename(const char* from, const char* to) noexcept {
#if defined(SYS_renameat)
    const long done = syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to);
#else
    const long done = syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0);
#endif
    if (const int sig = tavo::test::ioHooks().raiseAfterRename.load(); sig != 0 && done == 0) {
        std::raise(sig);
    }
    return static_cast<int>(done);
}
