// TAVO_BUILTIN_TABLE(function, bytes) defines a table compiled into the library: function()
// (builtinScripts, declared in tavo.h) returns the table of the array bytes, which the file that
// expands it has included from out/*.inc, and image::functionImage is what a load of it finds,
// worked out as the library compiles. Each table is a file of its own, so that a static build
// that never calls its function links none of it. Internal to the library.
#ifndef TAVO_BUILTIN_TABLE_H
#define TAVO_BUILTIN_TABLE_H

// The functions defined here create their tables on the first call: their declarations must not
// tell this source that they have no effect (TAVO_SAME_TABLE). builtin_table.h comes first in each
// source that includes it.
#define TAVO_DEFINES_BUILTIN_TABLES 1

#include "builtin_images.h"
#include "tavo.h"

// The table is created on the function's first call, never before main; loadImage neither
// allocates nor throws. A load of bytes equal to the table takes the findings
// (PropTable::validateImage).
#define TAVO_BUILTIN_TABLE(function, bytes)                                                        \
    namespace tavo {                                                                               \
    namespace {                                                                                    \
    constexpr image::BuiltinImage function##Described =                                            \
        image::describeBuiltinImage(bytes, sizeof(bytes));                                         \
    }                                                                                              \
    const image::BuiltinImage image::function##Image = function##Described;                        \
    const PropTable& function() noexcept {                                                         \
        static const PropTable table = [] {                                                        \
            PropTable t;                                                                           \
            t.loadImage(bytes, sizeof(bytes));                                                     \
            return t;                                                                              \
        }();                                                                                       \
        return table;                                                                              \
    }                                                                                              \
    }

#endif // TAVO_BUILTIN_TABLE_H
