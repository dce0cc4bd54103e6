// The table of builtinIdentifiers: out/identifier.bin compiled into the library, from
// out/identifier.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/identifier.bin tavoBuiltinIdentifiers > out/identifier.inc
//
// A file of its own, so that a static build that never calls builtinIdentifiers links none of it.
#include "builtin_images.h"
#include "tavo.h"

namespace {
#include "../out/identifier.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinIdentifiers, sizeof tavoBuiltinIdentifiers);
} // namespace

namespace tavo {

// What a load finds in the table, as constant data. A static program that never calls
// builtinIdentifiers links none of it; a load of bytes equal to the table takes these findings
// (PropTable::validateImage).
const image::BuiltinImage image::builtinIdentifiersImage = described;

const PropTable& builtinIdentifiers() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinIdentifiers, sizeof tavoBuiltinIdentifiers);
        return t;
    }();
    return table;
}

} // namespace tavo
