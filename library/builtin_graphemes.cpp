// The table of builtinGraphemes: out/grapheme.bin compiled into the library, from
// out/grapheme.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/grapheme.bin tavoBuiltinGraphemes > out/grapheme.inc
//
// A file of its own, so that a static build that never calls builtinGraphemes links none of it.
#include "builtin_images.h"
#include "tavo.h"

namespace {
#include "../out/grapheme.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinGraphemes, sizeof tavoBuiltinGraphemes);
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

} // namespace tavo
