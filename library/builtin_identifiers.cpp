// builtinIdentifiers: out/identifier.bin compiled into the library, from out/identifier.inc, which
// this command writes (a test holds the two equal):
//
//   tavo-table embed out/identifier.bin tavoBuiltinIdentifiers > out/identifier.inc
#include "builtin_table.h"

#include "../out/identifier.inc"

TAVO_BUILTIN_TABLE(builtinIdentifiers, tavoBuiltinIdentifiers)
