// The table of builtinProperties: out/props.bin compiled into the library, from out/props.inc,
// which this command writes (a test holds the two equal):
//
//   tavo-table embed out/props.bin tavoBuiltinProperties > out/props.inc
//
// A file of its own, so that a static build that never calls builtinProperties links none of it.
#include "tavo.h"

namespace {
#include "../out/props.inc"
} // namespace

namespace tavo {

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
