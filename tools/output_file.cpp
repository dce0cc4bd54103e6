#include "tablekit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo {
namespace tools {
namespace {

// The temporary file that a signal must remove, as a fixed buffer: a signal handler may only
// read it and pass it to unlink.
char pendingTemp[PATH_MAX + 1];
volatile std::sig_atomic_t havePendingTemp = 0;

extern "C" void removeTempAndDie(int sig) {
    if (havePendingTemp != 0) {
        ::unlink(pendingTemp);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// TempGuard removes the temporary file if SIGINT, SIGTERM or SIGHUP arrives while it exists, and
// restores the signals' handlers when it ends. (SIGKILL cannot be caught.)
class TempGuard {
public:
    explicit TempGuard(const std::string& temp) {
        const std::size_t n = std::min(temp.size(), sizeof pendingTemp - 1);
        std::memcpy(pendingTemp, temp.data(), n);
        pendingTemp[n] = '\0';
        struct sigaction action {};
        action.sa_handler = removeTempAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(signals); ++i) {
            sigaction(signals[i], &action, &saved_[i]);
        }
        havePendingTemp = temp.empty() ? 0 : 1;
    }
    ~TempGuard() {
        havePendingTemp = 0;
        for (std::size_t i = 0; i < std::size(signals); ++i) {
            sigaction(signals[i], &saved_[i], nullptr);
        }
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;
    TempGuard(TempGuard&&) = delete;
    TempGuard& operator=(TempGuard&&) = delete;

private:
    static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[std::size(signals)]{};
};

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// resolveLinks follows path through symbolic links to the file that a write should replace, which
// need not exist yet (a link may dangle). It returns false after 40 links, as the system does.
bool resolveLinks(std::string& path, std::string& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            error = errnoText("cannot read the link");
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (target.front() != '/' && slash != std::string::npos) {
            target.insert(0, path, 0, slash + 1);
        }
        path = target;
    }
    error = "too many levels of symbolic links";
    return false;
}

// tempPathFor names a temporary file beside path, within the directory's file-name limit however
// long path's own name is.
std::string tempPathFor(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    const std::string suffix = ".tmp-XXXXXX";
    const std::size_t room = (limit > 0 ? static_cast<std::size_t>(limit) : 255) - suffix.size();
    name.resize(std::min(name.size(), room));
    return dir + name + suffix;
}

} // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         std::string& error) {
    std::string target = path;
    if (!resolveLinks(target, error)) {
        return false;
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        error = "not a regular file: refusing to replace it";
        return false;
    }
    // An existing file keeps its permission bits; a new one gets what the umask leaves of 0666.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The signals wait while the temporary file is created and handed to the guard, so that no
    // moment exists in which it is there and a signal would leave it behind.
    std::string temp = tempPathFor(target);
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&block, sig);
    }
    ::sigprocmask(SIG_BLOCK, &block, &previous);
    const int fd = ::mkstemp(temp.data());
    const int createError = errno;
    const TempGuard guard(fd >= 0 ? temp : std::string());
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        errno = createError;
        error = errnoText("cannot create a file beside it");
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        if (ok) {
            done += static_cast<std::size_t>(n);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        error = errnoText("cannot write");
    }
    if (::close(fd) != 0 && ok) {
        error = errnoText("cannot write");
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        error = errnoText("cannot replace it");
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace tools
} // namespace tavo
