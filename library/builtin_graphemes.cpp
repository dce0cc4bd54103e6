// builtinGraphemes: out/grapheme.bin compiled into the library, from out/grapheme.inc, which this
// command writes (a test holds the two equal):
//
//   tavo-table embed out/grapheme.bin tavoBuiltinGraphemes > out/grapheme.inc
//
// graphemeLength without a table lives here too: it reads this table's block at addresses fixed
// when the program links, which the suite holds to what a load of the table finds.
#include "builtin_table.h"
#include "grapheme_rules.h"
#include "segment_batch.h"

#include "../out/grapheme.inc"

TAVO_BUILTIN_TABLE(builtinGraphemes, tavoBuiltinGraphemes)

namespace tavo {
namespace {

static_assert(builtinGraphemesDescribed.size != 0 &&
                  tavoBuiltinGraphemes[builtinGraphemesDescribed.shape.entriesEnd + 7] ==
                      image::pagedByteLeaves,
              "the built-in grapheme classes have a block of paged bytes");

// The block's parts, placed as a load places them.
constexpr detail::TableData placed() noexcept {
    detail::TableData d;
    image::placeValues(d, tavoBuiltinGraphemes + builtinGraphemesDescribed.shape.entriesEnd);
    return d;
}
constexpr detail::TableData parts = placed();
constexpr rules::PagedClasses classes{parts, detail::bmpPageAt(parts)};

} // namespace

std::size_t graphemeLength(std::string_view text) noexcept {
    return text.empty() ? 0 : rules::cluster(classes, text.data(), text.size());
}

std::size_t graphemeLength(std::u16string_view text) noexcept {
    return text.empty() ? 0 : rules::cluster(classes, text.data(), text.size());
}

// The loop tavo::graphemes without a table.
void detail::builtinGraphemeBatch(SegmentBatch<char>& b) noexcept {
    static const batch::LowClasses low(classes);
    batch::fill<batch::GraphemeRules>(classes, low.of, b);
}

void detail::builtinGraphemeBatch(SegmentBatch<char16_t>& b) noexcept {
    static const batch::LowClasses low(classes);
    batch::fill<batch::GraphemeRules>(classes, low.of, b);
}

} // namespace tavo
