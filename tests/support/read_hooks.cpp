#include "read_hooks.h"

#include <algorithm>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavo {
namespace test {

ReadHooks& readHooks() {
    static ReadHooks hooks;
    return hooks;
}

} // namespace test
} // namespace tavo

// Defined in the executable, this read is the one that every caller in the process reaches.
extern "C" ssize_t read(int fd, void* buffer, std::size_t n) {
    auto& hooks = tavo::test::readHooks();
    if (const int error = hooks.failWith.load(); error != 0) {
        errno = error;
        return -1;
    }
    long long budget = hooks.budget.load();
    if (budget >= 0) {
        n = std::min(n, static_cast<std::size_t>(budget));
        if (n == 0) {
            return 0;
        }
    }
    const long got = syscall(SYS_read, fd, buffer, n);
    if (got > 0 && budget >= 0) {
        hooks.budget -= got;
    }
    return got;
}
