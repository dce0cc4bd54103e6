// builtinProperties: out/props.bin compiled into the library, from out/props.inc, which this
// command writes (a test holds the two equal):
//
//   tavo-table embed out/props.bin tavoBuiltinProperties > out/props.inc
#include "builtin_table.h"

#include "../out/props.inc"

TAVO_BUILTIN_TABLE(builtinProperties, tavoBuiltinProperties)
