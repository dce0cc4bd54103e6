// The tables compiled into the library (builtin_*.cpp, each defined by TAVO_BUILTIN_TABLE of
// builtin_table.h), and what a load of each finds, worked out while the library compiles. A load
// that is given bytes equal to one of them takes its findings instead of checking it again.
// Internal to the library.
#ifndef TAVO_BUILTIN_IMAGES_H
#define TAVO_BUILTIN_IMAGES_H

#include "accelerator.h"
#include "table_format.h"

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace image {

// BuiltinImage is a table compiled into the library: its bytes, and what validateImage needs
// beyond them, the entries' shape and the entries that the block leaves to the search (the first
// of them, its start, and how many there are from it on).
struct BuiltinImage {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    TableShape shape;
    std::size_t tailOffset = 0;
    std::size_t tailCount = 0;
    std::uint32_t tailStart = 0;
};

// describeBuiltinImage works out what a load finds in a built-in table, in constant evaluation:
// checkTable's verdict, and the entries past the block's limit. The tests hold the block to the
// whole check and these findings to checkAccelerator's. Bytes that are not a table whose entries
// are followed by a block of this version give size 0, which no image matches.
constexpr BuiltinImage describeBuiltinImage(const unsigned char* bytes, std::size_t size) noexcept {
    BuiltinImage b;
    b.shape = checkTable(bytes, size);
    const TableShape& shape = b.shape;
    if (!shape.ok()) {
        return BuiltinImage{};
    }
    const unsigned char* block = bytes + shape.entriesEnd;
    if (shape.entriesEnd + acceleratorHeaderSize > size || block[0] != acceleratorSignature[0] ||
        block[1] != acceleratorSignature[1] || block[2] != acceleratorSignature[2] ||
        block[3] != acceleratorSignature[3] || block[4] != acceleratorVersion) {
        return BuiltinImage{};
    }
    const std::uint32_t limit = loadLE<std::uint32_t>(block + 8);
    b.tailOffset = shape.entriesEnd;
    EntryReader reader(bytes, shape);
    Entry e;
    for (std::uint32_t i = 0; reader.next(e); ++i) {
        if (std::uint64_t{e.start} + e.length > limit) {
            b.tailOffset = e.offset;
            b.tailCount = shape.count - i;
            b.tailStart = e.start;
            break;
        }
    }
    b.bytes = bytes;
    b.size = size;
    return b;
}

// TAVO_BUILTIN_TABLES(X) applies X to the name of each built-in table's function, one a line: a
// new built-in table is a line here, a builtin_*.cpp of TAVO_BUILTIN_TABLE, and its declaration
// in tavo.h.
#define TAVO_BUILTIN_TABLES(X)                                                                     \
    X(builtinProperties)                                                                           \
    X(builtinIdentifiers)                                                                          \
    X(builtinCategories)                                                                           \
    X(builtinScripts)                                                                              \
    X(builtinGraphemes)                                                                            \
    X(builtinWords)                                                                                \
    X(builtinWidths)

// Where weak references exist (ELF), the load refers to the built-in tables weakly: a static
// program links a table only when it calls its builtin function (builtinProperties, ...), and
// otherwise the reference is null. Elsewhere the load knows no built-in table.
#if defined(__ELF__) && defined(__GNUC__)
#define TAVO_KNOWS_BUILTIN_IMAGES 1
#define TAVO_DECLARE_BUILTIN_IMAGE(function)                                                       \
    extern const BuiltinImage function##Image __attribute__((weak));
#else
#define TAVO_KNOWS_BUILTIN_IMAGES 0
#define TAVO_DECLARE_BUILTIN_IMAGE(function) extern const BuiltinImage function##Image;
#endif
TAVO_BUILTIN_TABLES(TAVO_DECLARE_BUILTIN_IMAGE)
#undef TAVO_DECLARE_BUILTIN_IMAGE
// The library reads them only where TAVO_KNOWS_BUILTIN_IMAGES is 1.

} // namespace image
} // namespace tavo

#endif // TAVO_BUILTIN_IMAGES_H
