#include "file_reading.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tavo {
namespace image {
namespace {

#if defined(_WIN32)
using FileStat = struct _stat64;
int openFile(const char* path) noexcept { return ::_open(path, _O_RDONLY | _O_BINARY); }
int statFile(int fd, FileStat& st) noexcept { return ::_fstat64(fd, &st); }
int statPath(const char* path, FileStat& st) noexcept { return ::_stat64(path, &st); }
bool isRegular(const FileStat& st) noexcept { return (st.st_mode & _S_IFMT) == _S_IFREG; }
long long readSome(int fd, unsigned char* into, std::size_t n) noexcept {
    return ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(n, 0x40000000)));
}
void closeFile(int fd) noexcept { ::_close(fd); }
#else
using FileStat = struct stat;
// Opened without waiting: opening a FIFO that no process writes to would block forever, and such
// a file is refused right after as not a regular file. Reads of a regular file never wait.
int openFile(const char* path) noexcept { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
int statFile(int fd, FileStat& st) noexcept { return ::fstat(fd, &st); }
int statPath(const char* path, FileStat& st) noexcept { return ::stat(path, &st); }
bool isRegular(const FileStat& st) noexcept { return S_ISREG(st.st_mode); }
long long readSome(int fd, unsigned char* into, std::size_t n) noexcept {
    // Linux reads at most 0x7FFFF000 bytes at once; the caller loops.
    return ::read(fd, into, std::min<std::size_t>(n, 0x40000000));
}
void closeFile(int fd) noexcept { ::close(fd); }
#endif

// Descriptor closes a file descriptor on every way out, an exception's included.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            closeFile(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

// readAll reads up to n bytes into buffer, as many reads as it takes, and returns how many it
// read, or -1 with errno set when a read fails.
long long readAll(int fd, unsigned char* buffer, std::size_t n) noexcept {
    std::size_t got = 0;
    while (got < n) {
        const long long r = readSome(fd, buffer + got, n - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return -1;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

// measure takes the length of the open file fd and checks it against the bounds: ok when the
// file is to be read whole.
ReadStatus measure(int fd, std::uint64_t minLength, std::uint64_t maxLength,
                   std::uint64_t& length) {
    FileStat st{};
    if (statFile(fd, st) != 0 || !isRegular(st) || st.st_size < 0) {
        return ReadStatus::notRegularFile;
    }
    // The length in the platform's full width: a file of 4 GiB + 10 bytes is that long.
    length = static_cast<std::uint64_t>(st.st_size);
    if (length == 0) {
        // Files of /proc report no length whatever they hold.
        unsigned char probe = 0;
        if (readAll(fd, &probe, 1) == 1) {
            return ReadStatus::unknownLength;
        }
    }
    if (length < minLength) {
        return ReadStatus::tooShort;
    }
    if (length > maxLength ||
        static_cast<std::uint64_t>(static_cast<std::size_t>(length)) != length) {
        return ReadStatus::tooLarge;
    }
    return ReadStatus::ok;
}

} // namespace

ReadResult readFile(const char* path, std::uint64_t minLength, std::uint64_t maxLength,
                    FileImage& out) {
    out = FileImage{};
    ReadResult result;
    if (path == nullptr) {
        result.status = ReadStatus::cannotOpen;
        result.error = ENOENT;
        return result;
    }
    const Descriptor file(openFile(path));
    if (file.get() < 0) {
        result.error = errno;
        // A socket cannot be opened at all (ENXIO), nor a device whose driver is absent: what
        // is there is still not a regular file, and says so.
        FileStat st{};
        result.status = statPath(path, st) == 0 && !isRegular(st) ? ReadStatus::notRegularFile
                                                                  : ReadStatus::cannotOpen;
        return result;
    }
    result.status = measure(file.get(), minLength, maxLength, result.length);
    if (result.status != ReadStatus::ok) {
        return result;
    }
    // A failed allocation propagates from here; the file closes as it unwinds.
    const auto size = static_cast<std::size_t>(result.length);
    if (size == 0) {
        return result; // an empty file, asked for: nothing to allocate
    }
    out.bytes.reset(new unsigned char[size]);
    out.size = size;
    const long long got = readAll(file.get(), out.bytes.get(), size);
    if (got < 0) {
        result.status = ReadStatus::readError;
        result.error = errno;
        return result;
    }
    result.got = static_cast<std::size_t>(got);
    if (result.got != size) {
        result.status = ReadStatus::shortRead;
    }
    return result;
}

} // namespace image
} // namespace tavo
