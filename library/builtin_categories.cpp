// builtinCategories: out/category.bin compiled into the library, from out/category.inc, which this
// command writes (a test holds the two equal):
//
//   tavo-table embed out/category.bin tavoBuiltinCategories > out/category.inc
#include "builtin_table.h"

#include "../out/category.inc"

TAVO_BUILTIN_TABLE(builtinCategories, tavoBuiltinCategories)
