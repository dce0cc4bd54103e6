// The table of builtinIdentifiers: out/identifier.bin compiled into the library, from
// out/identifier.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/identifier.bin tavoBuiltinIdentifiers > out/identifier.inc
//
// A file of its own, so that a static build that never calls builtinIdentifiers links none of it.
#include "tavo.h"

namespace {
#include "../out/identifier.inc"
} // namespace

namespace tavo {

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
