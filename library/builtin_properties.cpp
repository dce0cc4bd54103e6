// The table of builtinProperties: out/props.bin compiled into the library, from out/props.inc,
// which this command writes (a test holds the two equal):
//
//   tavo-table embed out/props.bin tavoBuiltinProperties > out/props.inc
//
// A file of its own, so that a static build that never calls builtinProperties links none of it.
#include "builtin_images.h"
#include "tavo.h"

namespace {
#include "../out/props.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinProperties, sizeof tavoBuiltinProperties);
} // namespace

namespace tavo {

// What a load finds in the table, as constant data. A static program that never calls
// builtinProperties links none of it; a load of bytes equal to the table takes these findings
// (PropTable::validateImage).
const image::BuiltinImage image::builtinPropertiesImage = described;

const PropTable& builtinProperties() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinProperties, sizeof tavoBuiltinProperties);
        return t;
    }();
    return table;
}

} // namespace tavo
