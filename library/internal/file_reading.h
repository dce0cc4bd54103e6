// Reading a table file, or any file the tool reads, whole into one array: the only code of tavo
// that opens files, for POSIX and Windows. Internal to the library.
#ifndef TAVO_FILE_READING_H
#define TAVO_FILE_READING_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavo {
namespace image {

// ReadStatus says how reading a file ended.
enum class ReadStatus : std::uint8_t {
    ok,
    cannotOpen,     // no path, or the file cannot be opened (error holds errno)
    notRegularFile, // a directory, device, FIFO or socket
    tooShort,       // shorter than the smallest length asked for
    tooLarge,       // longer than the largest length asked for
    unknownLength,  // reports a length of 0 but reads bytes (as /proc files do)
    shortRead,      // reads fewer bytes than its length
    readError,      // a read failed (error holds errno)
};

// FileImage is a file's bytes, in one array of exactly the file's length.
struct FileImage {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

// ReadResult is how readFile ended: length is the file's length (when it could be taken), got
// the bytes that were read.
struct ReadResult {
    ReadStatus status = ReadStatus::ok;
    int error = 0;
    std::uint64_t length = 0;
    std::size_t got = 0;
};

// readFile reads the regular file at path whole into out, in one array allocation of exactly its
// length, which it takes before reading. A file that is not regular, or whose length is outside
// [minLength, maxLength], is refused before anything is allocated. It opens the file without
// waiting, so a FIFO no one writes to is refused instead of blocking, and allocates nothing but
// the image: std::bad_alloc from that allocation propagates, after the file is closed, with out
// empty. After shortRead or readError, out holds the array as far as it was read; after any
// other refusal out is empty. The file is closed on every way out.
ReadResult readFile(const char* path, std::uint64_t minLength, std::uint64_t maxLength,
                    FileImage& out);

} // namespace image
} // namespace tavo

#endif // TAVO_FILE_READING_H
