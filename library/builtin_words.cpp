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
#include "builtin_table.h"
#include "segment_batch.h"

#include "../out/word.inc"

TAVO_BUILTIN_TABLE(builtinWords, tavoBuiltinWords)

namespace tavo {
namespace {

static_assert(builtinWordsDescribed.size != 0 &&
                  tavoBuiltinWords[builtinWordsDescribed.shape.entriesEnd + 7] ==
                      image::pagedByteLeaves,
              "the built-in word classes have a block of paged bytes");

// The block's parts, placed as a load places them.
constexpr detail::TableData placed() noexcept {
    detail::TableData d;
    image::placeValues(d, tavoBuiltinWords + builtinWordsDescribed.shape.entriesEnd);
    return d;
}
constexpr detail::TableData parts = placed();
constexpr rules::PagedClasses classes{parts, detail::bmpPageAt(parts)};

} // namespace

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
