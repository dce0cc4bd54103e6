// An in-memory file with a path, so that fuzz inputs reach the code that opens files by name.
#ifndef TAVO_FUZZ_MEMORY_FILE_H
#define TAVO_FUZZ_MEMORY_FILE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("tavo-fuzz", 0)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    // set replaces the file's content with size bytes at data.
    void set(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0 ||
            (size != 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))) {
            std::perror("memory file");
            std::abort();
        }
    }

    const char* path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

// require stops the fuzzer with a message when a property it checks does not hold.
inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

#endif
