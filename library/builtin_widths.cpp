// The table of builtinWidths: out/width.bin compiled into the library, from out/width.inc, which
// this command writes (a test holds the two equal):
//
//   tavo-table embed out/width.bin tavoBuiltinWidths > out/width.inc
//
// A file of its own, so that a static build that never calls the width functions links none of
// it. codePointWidth, displayWidth and spanColumns without a table live here too: they read this
// table's block at addresses fixed when the program links, which the suite holds to what a load
// of the table finds (builtinWidths).
#include "builtin_table.h"
#include "width_rules.h"

#include "../out/width.inc"

TAVO_BUILTIN_TABLE(builtinWidths, tavoBuiltinWidths)

namespace {

static_assert(tavo::builtinWidthsDescribed.size != 0 &&
                  tavoBuiltinWidths[tavo::builtinWidthsDescribed.shape.entriesEnd + 7] ==
                      tavo::image::pagedByteLeaves,
              "the built-in display width classes have a block of paged bytes");

// The block's parts, placed as a load places them.
constexpr tavo::detail::TableData placed() noexcept {
    tavo::detail::TableData d;
    tavo::image::placeValues(d, tavoBuiltinWidths + tavo::builtinWidthsDescribed.shape.entriesEnd);
    return d;
}
constexpr tavo::detail::TableData parts = placed();
constexpr tavo::rules::PagedClasses classes{parts, tavo::detail::bmpPageAt(parts)};
// The columns of each class, as codePointWidth reads them inline.
constexpr bool columnsAgree() noexcept {
    for (unsigned c = 0; c < tavo::image::widthClassCount; ++c) {
        if (static_cast<int>((tavo::detail::widthColumns >> (4 * c)) & 15) - 1 !=
            tavo::widths::columnsOf[c]) {
            return false;
        }
    }
    return tavo::image::widthClassCount <= 16;
}
static_assert(columnsAgree(), "detail::widthColumns holds the columns of each class");

template <typename Unit>
std::size_t walk(const Unit* s, std::size_t n, const std::size_t* limit,
                 std::size_t& columns) noexcept {
    return tavo::widths::measure(tavo::widths::graphemeClasses(), classes, s, n, false, limit,
                                 columns);
}
} // namespace

namespace tavo {

const rules::PagedClasses& widths::graphemeClasses() noexcept {
    // The parts of the block of builtinGraphemes' table, placed as builtin_graphemes.cpp places
    // them; the call makes sure that the table is linked and loaded.
    static const rules::PagedClasses found = [] {
        static_cast<void>(builtinGraphemes());
        const image::BuiltinImage& g = image::builtinGraphemesImage;
        detail::TableData d;
        image::placeValues(d, g.bytes + g.shape.entriesEnd);
        return rules::PagedClasses{d, detail::bmpPageAt(d)};
    }();
    return found;
}

const detail::WidthBlock detail::builtinWidthBlock = {&parts, classes.bmpPage};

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
