// The table of builtinWords: out/word.bin compiled into the library, from out/word.inc, which
// this command writes (a test holds the two equal):
//
//   tavo-table embed out/word.bin tavoBuiltinWords > out/word.inc
//
// A file of its own, so that a static build that never calls builtinWords links none of it.
//
// spanWord and isWordLike without a table live here too, and so do the loops tavo::words and
// tavo::graphemes without one: they read the tables' blocks at addresses fixed when the program
// links.
#include "builtin_images.h"
#include "segment_batch.h"
#include "tavo.h"

namespace {
#include "../out/word.inc"
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinWords, sizeof tavoBuiltinWords);

constexpr const unsigned char* block = tavoBuiltinWords + described.shape.entriesEnd;
static_assert(described.size != 0 && block[7] == tavo::image::pagedByteLeaves,
              "the built-in word classes have a block of paged bytes");
constexpr tavo::image::BlockLayout layout = tavo::image::byteBlockLayout(
    tavo::image::readLE32(block + 12), tavo::image::readLE32(block + 16),
    tavo::image::readLE32(block + 20), true);
constexpr const unsigned char* parts[7] = {nullptr,
                                           nullptr,
                                           nullptr,
                                           block + layout.chunkIndex + 1,
                                           block + layout.upperLeaves,
                                           block + layout.middles,
                                           block + layout.leaves};
constexpr tavo::rules::PagedClasses classes{parts, tavo::rules::bmpPage(parts)};
} // namespace

namespace tavo {

const image::BuiltinImage image::builtinWordsImage = described;

const PropTable& builtinWords() noexcept {
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinWords, sizeof tavoBuiltinWords);
        return t;
    }();
    return table;
}

std::size_t detail::word(const char* s, std::size_t n, bool& like) noexcept {
    return wordrules::segment(classes, s, n, like);
}

std::size_t detail::word(const char16_t* s, std::size_t n, bool& like) noexcept {
    return wordrules::segment(classes, s, n, like);
}

void detail::builtinWordBatch(SegmentBatch<char>& b) noexcept {
    static const batch::LowClasses low(classes);
    batch::fill<batch::WordRules>(classes, low.of, b);
}

void detail::builtinWordBatch(SegmentBatch<char16_t>& b) noexcept {
    static const batch::LowClasses low(classes);
    batch::fill<batch::WordRules>(classes, low.of, b);
}

} // namespace tavo
