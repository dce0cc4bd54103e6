// The table of builtinWidths: out/width.bin compiled into the library, from out/width.inc, which
// this command writes (a test holds the two equal):
//
//   tavo-table embed out/width.bin tavoBuiltinWidths > out/width.inc
//
// A file of its own, so that a static build that never calls the width functions links none of
// it. codePointWidth, displayWidth and spanColumns without a table live here too: they read this
// table's block at addresses fixed when the program links, which the suite holds to what a load
// of the table finds (builtinWidths).
#include "builtin_images.h"
#include "tavo.h"
#include "width_rules.h"

namespace {
#include "../out/width.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinWidths, sizeof tavoBuiltinWidths);

// The parts of its block of paged bytes, where the block's header places them.
constexpr const unsigned char* block = tavoBuiltinWidths + described.shape.entriesEnd;
static_assert(described.size != 0 && block[7] == tavo::image::pagedByteLeaves,
              "the built-in display width classes have a block of paged bytes");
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

template <typename Unit>
std::size_t walk(const Unit* s, std::size_t n, const std::size_t* limit,
                 std::size_t& columns) noexcept {
    return tavo::widths::measure(classes, s, n, false, limit, columns);
}
} // namespace

namespace tavo {

const PropTable& builtinWidths() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinWidths, sizeof tavoBuiltinWidths);
        return t;
    }();
    return table;
}

int codePointWidth(std::uint32_t codepoint) noexcept {
    if (codepoint < 0x80) {
        return codepoint >= 0x20 && codepoint != 0x7F ? 1 : -1;
    }
    if (codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
        return -1;
    }
    return widths::columnsOf[static_cast<unsigned>(widths::classOf(classes.of(codepoint)))];
}

std::size_t displayWidth(std::string_view text) noexcept {
    std::size_t columns = 0;
    walk(text.data(), text.size(), nullptr, columns);
    return columns;
}

std::size_t displayWidth(std::u16string_view text) noexcept {
    std::size_t columns = 0;
    walk(text.data(), text.size(), nullptr, columns);
    return columns;
}

std::size_t spanColumns(std::string_view text, std::size_t columns) noexcept {
    std::size_t used = 0;
    return walk(text.data(), text.size(), &columns, used);
}

std::size_t spanColumns(std::u16string_view text, std::size_t columns) noexcept {
    std::size_t used = 0;
    return walk(text.data(), text.size(), &columns, used);
}

} // namespace tavo
