// The table of builtinGraphemes: out/grapheme.bin compiled into the library, from
// out/grapheme.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/grapheme.bin tavoBuiltinGraphemes > out/grapheme.inc
//
// A file of its own, so that a static build that never calls builtinGraphemes links none of it.
//
// spanGrapheme without a table lives here too: it reads this table's block at addresses fixed when
// the program links, which the suite holds to what a load of the table finds (builtinGraphemes).
#include "builtin_images.h"
#include "grapheme_rules.h"
#include "segment_batch.h"
#include "tavo.h"

namespace {
#include "../out/grapheme.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinGraphemes, sizeof tavoBuiltinGraphemes);

// The parts of its block of paged bytes, where the block's header places them.
constexpr const unsigned char* block = tavoBuiltinGraphemes + described.shape.entriesEnd;
static_assert(described.size != 0 && block[7] == tavo::image::pagedByteLeaves,
              "the built-in grapheme classes have a block of paged bytes");
constexpr tavo::image::BlockLayout layout = tavo::image::byteBlockLayout(
    tavo::image::readLE32(block + 12), tavo::image::readLE32(block + 16),
    tavo::image::readLE32(block + 20), true);
// As PropTable::Facts holds them: the plane index from plane 1's page.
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

// What a load finds in the table, as constant data. A static program that never calls
// builtinGraphemes links none of it; a load of bytes equal to the table takes these findings
// (PropTable::validateImage).
const image::BuiltinImage image::builtinGraphemesImage = described;

const PropTable& builtinGraphemes() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinGraphemes, sizeof tavoBuiltinGraphemes);
        return t;
    }();
    return table;
}

std::size_t detail::grapheme(const char* s, std::size_t n) noexcept {
    return rules::cluster(classes, s, n);
}

std::size_t detail::grapheme(const char16_t* s, std::size_t n) noexcept {
    return rules::cluster(classes, s, n);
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
