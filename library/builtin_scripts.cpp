// The table of builtinScripts: out/script.bin compiled into the library, from
// out/script.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/script.bin tavoBuiltinScripts > out/script.inc
//
// A file of its own, so that a static build that never calls builtinScripts links none of it.
#include "builtin_images.h"
#include "tavo.h"

namespace {
#include "../out/script.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinScripts, sizeof tavoBuiltinScripts);
} // namespace

namespace tavo {

// What a load finds in the table, as constant data. A static program that never calls
// builtinScripts links none of it; a load of bytes equal to the table takes these findings
// (PropTable::validateImage).
const image::BuiltinImage image::builtinScriptsImage = described;

const PropTable& builtinScripts() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinScripts, sizeof tavoBuiltinScripts);
        return t;
    }();
    return table;
}

} // namespace tavo
