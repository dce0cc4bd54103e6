// builtinScripts: out/script.bin compiled into the library, from out/script.inc, which this command
// writes (a test holds the two equal):
//
//   tavo-table embed out/script.bin tavoBuiltinScripts > out/script.inc
#include "builtin_table.h"

#include "../out/script.inc"

TAVO_BUILTIN_TABLE(builtinScripts, tavoBuiltinScripts)
