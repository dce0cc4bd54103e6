// builtinCategories: out/category.bin compiled into the library, from out/category.inc, which this
// command writes (a test holds the two equal):
//
//   tavo-table embed out/category.bin tavoBuiltinCategories > out/category.inc
//
// builtinCategoriesData lives here too: the table's block placed at compile time, which
// generalCategory reads inline and the suite holds to what a load of the table finds.
#include "builtin_table.h"

#include "../out/category.inc"

TAVO_BUILTIN_TABLE(builtinCategories, tavoBuiltinCategories)

namespace tavo {
namespace {

static_assert(builtinCategoriesDescribed.size != 0 &&
                  tavoBuiltinCategories[builtinCategoriesDescribed.shape.entriesEnd + 7] ==
                      image::byteLeaves,
              "the built-in categories have a block of bytes with a BMP index");

// The block's parts, placed as a load places them.
constexpr detail::TableData placed() noexcept {
    detail::TableData d;
    image::placeValues(d, tavoBuiltinCategories + builtinCategoriesDescribed.shape.entriesEnd);
    return d;
}

static_assert(placed().values == 1, "generalCategory reads the BMP index of the block");

} // namespace

// Constant-initialised: TableData is a literal type and trivially destructible.
constexpr detail::TableData builtinCategoriesData = placed();

} // namespace tavo
