// The table of builtinCategories: out/category.bin compiled into the library, from
// out/category.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/category.bin tavoBuiltinCategories > out/category.inc
//
// A file of its own, so that a static build that never calls builtinCategories links none of it.
#include "builtin_images.h"
#include "tavo.h"

namespace {
#include "../out/category.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinCategories, sizeof tavoBuiltinCategories);
} // namespace

namespace tavo {

// What a load finds in the table, as constant data. A static program that never calls
// builtinCategories links none of it; a load of bytes equal to the table takes these findings
// (PropTable::validateImage).
const image::BuiltinImage image::builtinCategoriesImage = described;

const PropTable& builtinCategories() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinCategories, sizeof tavoBuiltinCategories);
        return t;
    }();
    return table;
}

} // namespace tavo
