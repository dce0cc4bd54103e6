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
    // The signal is blocked while its handler runs: it ends the process once the handler returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Once the file is renamed into place the command has done what it was asked, and the process
// ends with status 0 whatever signal comes.
extern "C" void endReplaced(int) { ::_exit(0); }

// The signals that come from outside and end a process by default. SIGKILL and SIGSTOP cannot be
// caught; faults (SIGSEGV, SIGABRT, ...) are a crash, not a request to stop.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr std::size_t signalCount = std::size(endingSignals);

// The dispositions that a replaced file's signals had before, for restoreSignals.
struct sigaction replacedSaved[signalCount];
bool replacedChanged[signalCount];

// blockEndingSignals blocks every signal of endingSignals and stores the mask it replaced.
void blockEndingSignals(sigset_t& previous) noexcept {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : endingSignals) {
        sigaddset(&block, sig);
    }
    ::sigprocmask(SIG_BLOCK, &block, &previous);
}

// TempFile creates and owns the temporary file that a table is written to. From the moment it
// exists until the TempFile ends or keep() is called, any of endingSignals removes it before the
// process dies (a signal the process inherited as ignored stays ignored), and the TempFile's end
// closes and removes it: nothing between creating the file and owning it can fail. SIGXFSZ is
// ignored meanwhile, so that a write past the file size limit fails with EFBIG and is reported.
class TempFile {
public:
    // templ is a mkstemp template; the name it is given is copied into a fixed buffer.
    explicit TempFile(char* templ) noexcept {
        // The signals wait while the file is created and its name recorded.
        sigset_t previous;
        blockEndingSignals(previous);
        fd_ = ::mkstemp(templ);
        error_ = errno;
        if (fd_ >= 0) {
            const std::size_t n = std::min(std::strlen(templ), sizeof pendingTemp - 1);
            std::memcpy(pendingTemp, templ, n);
            pendingTemp[n] = '\0';
            havePendingTemp = 1;
            for (std::size_t i = 0; i < signalCount; ++i) {
                struct sigaction action {};
                sigemptyset(&action.sa_mask);
                action.sa_handler = endingSignals[i] == SIGXFSZ ? SIG_IGN : removeTempAndDie;
                sigaction(endingSignals[i], nullptr, &saved_[i]);
                installed_[i] = saved_[i].sa_handler != SIG_IGN;
                if (installed_[i]) {
                    sigaction(endingSignals[i], &action, nullptr);
                }
            }
        }
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (havePendingTemp != 0) {
            ::unlink(pendingTemp);
        }
        release();
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&&) = delete;
    TempFile& operator=(TempFile&&) = delete;

    int fd() const noexcept { return fd_; }
    // error is errno of a failed creation.
    int error() const noexcept { return error_; }
    // close closes the file and reports whether that succeeded.
    bool close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // keep hands the file, now renamed into place, over: nothing removes it any more, and until
    // restoreSignals a signal that would end the process ends it with status 0, except SIGPIPE,
    // which is ignored, so that writing to a closed pipe fails (EPIPE) and is reported. The
    // caller blocks the signals from before the rename until keep returns.
    void keep() noexcept {
        havePendingTemp = 0;
        for (std::size_t i = 0; i < signalCount; ++i) {
            if (!installed_[i]) {
                continue;
            }
            struct sigaction action {};
            sigemptyset(&action.sa_mask);
            action.sa_handler =
                endingSignals[i] == SIGPIPE || endingSignals[i] == SIGXFSZ ? SIG_IGN : endReplaced;
            sigaction(endingSignals[i], &action, nullptr);
            if (!replacedChanged[i]) {
                replacedSaved[i] = saved_[i];
                replacedChanged[i] = true;
            }
            installed_[i] = false;
        }
    }

private:
    // release stops the signals from removing the file and gives them back their handlers; a
    // second call finds nothing to give back.
    void release() noexcept {
        havePendingTemp = 0;
        for (std::size_t i = 0; i < signalCount; ++i) {
            if (installed_[i]) {
                sigaction(endingSignals[i], &saved_[i], nullptr);
                installed_[i] = false;
            }
        }
    }

    int fd_ = -1;
    int error_ = 0;
    struct sigaction saved_[signalCount] {};
    bool installed_[signalCount]{};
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

namespace {

// newFileMode returns the permission bits of the file that replaces existing (null when there is
// none): an existing file keeps its own; a new one gets what the umask leaves of 0666.
mode_t newFileMode(const struct stat* existing) {
    if (existing != nullptr) {
        return existing->st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// writeAll writes bytes to fd, resuming after a signal; it returns false with errno set.
bool writeAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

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
    mode_t mode = newFileMode(exists ? &existing : nullptr);

    std::string temp = tempPathFor(target);
    TempFile file(temp.data());
    if (file.fd() < 0) {
        errno = file.error();
        error = errnoText("cannot create a file beside it");
        return false;
    }
    // Replacing a file as root keeps its owner and group, which fchown sets before fchmod (a
    // change of owner clears the setuid bit). Where the owner cannot be kept, neither can the
    // setuid and setgid bits, as cp and install do.
    if (exists && ::fchown(file.fd(), existing.st_uid, existing.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    bool ok =
        ::fchmod(file.fd(), mode) == 0 && writeAll(file.fd(), bytes) && ::fsync(file.fd()) == 0;
    if (!ok) {
        error = errnoText("cannot write");
    }
    if (!file.close() && ok) {
        error = errnoText("cannot write");
        ok = false;
    }
    // From the rename until keep has switched the signals over, they wait: one that came in
    // between would end the process with a failure after the file was replaced.
    sigset_t previous;
    blockEndingSignals(previous);
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        error = errnoText("cannot replace it");
        ok = false;
    }
    if (ok) {
        file.keep();
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

void restoreSignals() noexcept {
    for (std::size_t i = 0; i < signalCount; ++i) {
        if (replacedChanged[i]) {
            sigaction(endingSignals[i], &replacedSaved[i], nullptr);
            replacedChanged[i] = false;
        }
    }
}

} // namespace tools
} // namespace tavo
