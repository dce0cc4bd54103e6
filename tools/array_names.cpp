/*
 * Decides whether a name can be used for a global array in C++ source, and says why not if it
 * cannot. arrayNameProblem is the way in: it first checks that the name is an identifier at all,
 * then holds it against fixed tables of names and a few patterns, and the first check that matches
 * gives the answer. An empty answer means that no check objected. The order matters in two ways:
 * the later checks read the first or last character and so rely on the name not being empty, and
 * exact names come before the broad prefixes so that the reason given is the more precise one.
 * There is no state beyond the constant tables.
 */
#include "tablekit.h"

#include <algorithm>
#include <iterator>

namespace tavo {
namespace tools {
namespace {

// Matched whole and with case, so "Class" and "classes" pass. The operator words, such as "and"
// and "xor", belong here too, because C++ reads them as tokens and not as names. The C++20
// additions, such as "concept" and "char8_t", are refused whatever the standard in use, so that an
// accepted name also compiles under a later one.
constexpr std::string_view keywords[] = {"alignas",       "alignof",     "and",
                                         "and_eq",        "asm",         "auto",
                                         "bitand",        "bitor",       "bool",
                                         "break",         "case",        "catch",
                                         "char",          "char8_t",     "char16_t",
                                         "char32_t",      "class",       "compl",
                                         "concept",       "const",       "consteval",
                                         "constexpr",     "constinit",   "const_cast",
                                         "continue",      "co_await",    "co_return",
                                         "co_yield",      "decltype",    "default",
                                         "delete",        "do",          "double",
                                         "dynamic_cast",  "else",        "enum",
                                         "explicit",      "export",      "extern",
                                         "false",         "float",       "for",
                                         "friend",        "goto",        "if",
                                         "inline",        "int",         "long",
                                         "mutable",       "namespace",   "new",
                                         "noexcept",      "not",         "not_eq",
                                         "nullptr",       "operator",    "or",
                                         "or_eq",         "private",     "protected",
                                         "public",        "register",    "reinterpret_cast",
                                         "requires",      "return",      "short",
                                         "signed",        "sizeof",      "static",
                                         "static_assert", "static_cast", "struct",
                                         "switch",        "template",    "this",
                                         "thread_local",  "throw",       "true",
                                         "try",           "typedef",     "typeid",
                                         "typename",      "union",       "unsigned",
                                         "using",         "virtual",     "void",
                                         "volatile",      "wchar_t",     "while",
                                         "xor",           "xor_eq"};

// Names that GCC and Clang predefine as macros in their GNU dialects (CMake's default) on the
// systems they target: a global array of such a name does not compile.
constexpr std::string_view predefinedMacros[] = {"i386", "linux", "mips", "sparc",
                                                 "sun",  "unix",  "vax"};

// Names that the C and C++ standard libraries define as macros.
constexpr std::string_view libraryMacros[] = {"assert",
                                              "errno",
                                              "stdin",
                                              "stdout",
                                              "stderr",
                                              "EOF",
                                              "NULL",
                                              "BUFSIZ",
                                              "FILENAME_MAX",
                                              "FOPEN_MAX",
                                              "L_tmpnam",
                                              "TMP_MAX",
                                              "SEEK_SET",
                                              "SEEK_CUR",
                                              "SEEK_END",
                                              "EXIT_SUCCESS",
                                              "EXIT_FAILURE",
                                              "RAND_MAX",
                                              "MB_CUR_MAX",
                                              "MB_LEN_MAX",
                                              "CHAR_BIT",
                                              "CHAR_MIN",
                                              "CHAR_MAX",
                                              "SCHAR_MIN",
                                              "SCHAR_MAX",
                                              "UCHAR_MAX",
                                              "SHRT_MIN",
                                              "SHRT_MAX",
                                              "USHRT_MAX",
                                              "INT_MIN",
                                              "INT_MAX",
                                              "UINT_MAX",
                                              "LONG_MIN",
                                              "LONG_MAX",
                                              "ULONG_MAX",
                                              "LLONG_MIN",
                                              "LLONG_MAX",
                                              "ULLONG_MAX",
                                              "SIZE_MAX",
                                              "PTRDIFF_MIN",
                                              "PTRDIFF_MAX",
                                              "WCHAR_MIN",
                                              "WCHAR_MAX",
                                              "WINT_MIN",
                                              "WINT_MAX",
                                              "WEOF",
                                              "offsetof",
                                              "setjmp",
                                              "va_arg",
                                              "va_copy",
                                              "va_end",
                                              "va_start",
                                              "CLOCKS_PER_SEC",
                                              "TIME_UTC",
                                              "HUGE_VAL",
                                              "HUGE_VALF",
                                              "HUGE_VALL",
                                              "INFINITY",
                                              "NAN",
                                              "MATH_ERRNO",
                                              "MATH_ERREXCEPT",
                                              "math_errhandling",
                                              "DECIMAL_DIG",
                                              "I",
                                              "complex",
                                              "imaginary",
                                              "noreturn",
                                              "ONCE_FLAG_INIT",
                                              "TSS_DTOR_ITERATIONS",
                                              "kill_dependency"};

// The names that the C library's headers, as the C++ standard library includes them, declare in
// the global namespace: its types and functions (the math functions apart).
constexpr std::string_view libraryNames[] = {
    "isalnum",
    "isalpha",
    "isblank",
    "iscntrl",
    "isdigit",
    "isgraph",
    "islower",
    "isprint",
    "ispunct",
    "isspace",
    "isupper",
    "isxdigit",
    "tolower",
    "toupper",
    "fenv_t",
    "fexcept_t",
    "feclearexcept",
    "fegetexceptflag",
    "feraiseexcept",
    "fesetexceptflag",
    "fetestexcept",
    "fegetround",
    "fesetround",
    "fegetenv",
    "feholdexcept",
    "fesetenv",
    "feupdateenv",
    "imaxdiv_t",
    "imaxabs",
    "imaxdiv",
    "strtoimax",
    "strtoumax",
    "wcstoimax",
    "wcstoumax",
    "lconv",
    "setlocale",
    "localeconv",
    "float_t",
    "double_t",
    "fpclassify",
    "isfinite",
    "isinf",
    "isnan",
    "isnormal",
    "signbit",
    "isgreater",
    "isgreaterequal",
    "isless",
    "islessequal",
    "islessgreater",
    "isunordered",
    "jmp_buf",
    "longjmp",
    "sig_atomic_t",
    "signal",
    "raise",
    "va_list",
    "ptrdiff_t",
    "size_t",
    "max_align_t",
    "nullptr_t",
    "FILE",
    "fpos_t",
    "remove",
    "rename",
    "tmpfile",
    "tmpnam",
    "fclose",
    "fflush",
    "fopen",
    "freopen",
    "setbuf",
    "setvbuf",
    "fprintf",
    "fscanf",
    "printf",
    "scanf",
    "snprintf",
    "sprintf",
    "sscanf",
    "vfprintf",
    "vfscanf",
    "vprintf",
    "vscanf",
    "vsnprintf",
    "vsprintf",
    "vsscanf",
    "fgetc",
    "fgets",
    "fputc",
    "fputs",
    "getc",
    "getchar",
    "gets",
    "putc",
    "putchar",
    "puts",
    "ungetc",
    "fread",
    "fwrite",
    "fgetpos",
    "fseek",
    "fsetpos",
    "ftell",
    "rewind",
    "clearerr",
    "feof",
    "ferror",
    "perror",
    "div_t",
    "ldiv_t",
    "lldiv_t",
    "atof",
    "atoi",
    "atol",
    "atoll",
    "strtod",
    "strtof",
    "strtold",
    "strtol",
    "strtoll",
    "strtoul",
    "strtoull",
    "rand",
    "srand",
    "aligned_alloc",
    "calloc",
    "free",
    "malloc",
    "realloc",
    "abort",
    "atexit",
    "at_quick_exit",
    "exit",
    "getenv",
    "quick_exit",
    "system",
    "bsearch",
    "qsort",
    "abs",
    "labs",
    "llabs",
    "div",
    "ldiv",
    "lldiv",
    "mblen",
    "mbtowc",
    "wctomb",
    "mbstowcs",
    "wcstombs",
    "memcpy",
    "memmove",
    "strcpy",
    "strncpy",
    "strcat",
    "strncat",
    "memcmp",
    "strcmp",
    "strcoll",
    "strncmp",
    "strxfrm",
    "memchr",
    "strchr",
    "strcspn",
    "strpbrk",
    "strrchr",
    "strspn",
    "strstr",
    "strtok",
    "memset",
    "strerror",
    "strlen",
    "clock_t",
    "time_t",
    "tm",
    "timespec",
    "clock",
    "difftime",
    "mktime",
    "time",
    "timespec_get",
    "asctime",
    "ctime",
    "gmtime",
    "localtime",
    "strftime",
    "mbstate_t",
    "mbrtoc16",
    "c16rtomb",
    "mbrtoc32",
    "c32rtomb",
    "wint_t",
    "fwprintf",
    "fwscanf",
    "swprintf",
    "swscanf",
    "vfwprintf",
    "vfwscanf",
    "vswprintf",
    "vswscanf",
    "vwprintf",
    "vwscanf",
    "wprintf",
    "wscanf",
    "fgetwc",
    "fgetws",
    "fputwc",
    "fputws",
    "fwide",
    "getwc",
    "getwchar",
    "putwc",
    "putwchar",
    "ungetwc",
    "wcstod",
    "wcstof",
    "wcstold",
    "wcstol",
    "wcstoll",
    "wcstoul",
    "wcstoull",
    "wcscpy",
    "wcsncpy",
    "wmemcpy",
    "wmemmove",
    "wcscat",
    "wcsncat",
    "wcscmp",
    "wcscoll",
    "wcsncmp",
    "wcsxfrm",
    "wmemcmp",
    "wcschr",
    "wcscspn",
    "wcspbrk",
    "wcsrchr",
    "wcsspn",
    "wcsstr",
    "wcstok",
    "wmemchr",
    "wcslen",
    "wmemset",
    "wcsftime",
    "btowc",
    "wctob",
    "mbsinit",
    "mbrlen",
    "mbrtowc",
    "wcrtomb",
    "mbsrtowcs",
    "wcsrtombs",
    "wctrans_t",
    "wctype_t",
    "iswalnum",
    "iswalpha",
    "iswblank",
    "iswcntrl",
    "iswdigit",
    "iswgraph",
    "iswlower",
    "iswprint",
    "iswpunct",
    "iswspace",
    "iswupper",
    "iswxdigit",
    "iswctype",
    "wctype",
    "towlower",
    "towupper",
    "towctrans",
    "wctrans",
};

// The functions of <cmath>, each also with the suffix f and l (sinf, sinl).
constexpr std::string_view mathFunctions[] = {
    "acos",   "asin",     "atan",    "atan2",     "cos",        "sin",   "tan",       "acosh",
    "asinh",  "atanh",    "cosh",    "sinh",      "tanh",       "exp",   "exp2",      "expm1",
    "frexp",  "ilogb",    "ldexp",   "log",       "log10",      "log1p", "log2",      "logb",
    "modf",   "scalbn",   "scalbln", "cbrt",      "fabs",       "hypot", "pow",       "sqrt",
    "erf",    "erfc",     "lgamma",  "tgamma",    "ceil",       "floor", "nearbyint", "rint",
    "lrint",  "llrint",   "round",   "lround",    "llround",    "trunc", "fmod",      "remainder",
    "remquo", "copysign", "nan",     "nextafter", "nexttoward", "fdim",  "fmax",      "fmin",
    "fma",
};

// The prefixes that the C standard reserves for macros of its headers, each followed by a digit or
// a capital letter (errno's E..., SIG..., LC_..., FE_..., FP_...) or by anything (INT..._MAX and
// the like are listed through their prefixes).
constexpr std::string_view reservedMacroPrefixes[] = {
    "E", "SIG", "LC_", "FE_", "FP_", "FLT_", "DBL_", "LDBL_", "ATOMIC_", "PRI", "SCN"};

// A plain search from first up to, but not including, last. The tables therefore need no sorting,
// and a new name can go anywhere in its table. The comparison is of whole names: "print" is not
// found through "printf".
bool contains(const std::string_view* first, const std::string_view* last, std::string_view name) {
    return std::find(first, last, name) != last;
}

// isLibraryName reports whether the C or C++ standard library or tavo.h declares name in the
// global namespace (a function, a type, a namespace) or defines it as a macro.
bool isLibraryName(std::string_view name) {
    // The math functions are looked up whole before a suffix is taken off, since several of them
    // end in f or l themselves: "modf", "erf" and "ceil" are found here.
    if (contains(std::begin(libraryNames), std::end(libraryNames), name) ||
        contains(std::begin(mathFunctions), std::end(mathFunctions), name)) {
        return true;
    }
    // Needs a name that is not empty; arrayNameProblem has refused the empty one by the time it
    // calls this.
    const char last = name.back();
    // Covers the float and long double forms without listing them. "sinf" ends in f, and without
    // it "sin" is in the table; "cosl" gives "cos" in the same way. "half" also ends in f, but
    // "hal" is no function, so it passes.
    if ((last == 'f' || last == 'l') && contains(std::begin(mathFunctions), std::end(mathFunctions),
                                                 name.substr(0, name.size() - 1))) {
        return true;
    }
    // <cstdint>'s int8_t, uint_least16_t, intptr_t and the like.
    const bool integer = name.rfind("int", 0) == 0 || name.rfind("uint", 0) == 0;
    // What stands between the prefix and "_t" is not looked at. "uint_least16_t" matches as meant,
    // and so does a name like "int_pairs_t"; "integers" has the prefix but not the ending, and
    // passes.
    return integer && name.size() > 2 && name.compare(name.size() - 2, 2, "_t") == 0;
}

// Compares ASCII ranges, so the result does not depend on the locale. An underscore is neither,
// which matters to reservedPrefixProblem: "E_TABLE" does not match there through the prefix E.
bool isUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// isLimitMacro reports whether name is one of <stdint.h>'s INTn_MAX, UINT_LEAST16_C and the like.
bool isLimitMacro(std::string_view name) {
    // The prefix alone is not enough: "INTERVALS" begins with INT but has none of the endings, and
    // passes. "UINT_LEAST16_C" has both and is caught. The table libraryMacros lists just a few
    // names of this shape, such as INT_MAX; the forms with a width in them are caught here.
    const bool integer = name.rfind("INT", 0) == 0 || name.rfind("UINT", 0) == 0;
    const auto endsWith = [&](std::string_view s) {
        // The size is compared first so that the subtraction cannot wrap around for a name shorter
        // than the ending. A name that is nothing but the ending does not count.
        return name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    return integer && (endsWith("_MAX") || endsWith("_MIN") || endsWith("_C"));
}

} // namespace

namespace {

// reservedPrefixProblem returns why name is reserved for the C library's macros by its prefix
// (reservedMacroPrefixes), or "".
std::string reservedPrefixProblem(std::string_view name) {
    // No prefix in the table is the beginning of another, so a name can match one at most and the
    // order of the table has no effect on the answer.
    for (std::string_view prefix : reservedMacroPrefixes) {
        // A name must be longer than the prefix, so "E" or "SIG" alone is not caught here. This
        // also makes sure that there is a character at name[prefix.size()] for the test below.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // E, SIG: then a capital or a digit; PRI, SCN: then a small letter or X; the others:
        // anything.
        const char next = name[prefix.size()];
        // These two begin the format macros of <cinttypes>, such as PRId64 and SCNx32, which go on
        // with a small letter or X and not with just any capital.
        const bool format = prefix == "PRI" || prefix == "SCN";
        // An underscore at the end of the prefix settles it: "FLT_table" is reserved whatever
        // follows. "EMOJI" is reserved because M is a capital after E, while "Emoji" passes.
        // "PRIx" is reserved, but "PRIME" is not, since M is neither a small letter nor X.
        const bool reserved = prefix.back() == '_' ? true
                              : format             ? (next >= 'a' && next <= 'z') || next == 'X'
                                                   : isUpperOrDigit(next);
        if (reserved) {
            // The end of the message follows the same three kinds as the test above. A change to
            // one has to be made in the other, or the reason given will not fit the rule applied.
            return "is reserved for the macros of the C standard library (names that begin "
                   "with " +
                   std::string(prefix) +
                   (prefix.back() == '_' ? ""
                    : format             ? " and a small letter or X"
                                         : " and a capital or a digit") +
                   ")";
        }
    }
    return "";
}

} // namespace

// Returns the rest of a sentence whose subject is the name ("is a C++ keyword"), so the caller
// puts the name in front of it. An empty string means that the name can be used: "width_table"
// goes through all the checks and comes back with "". A name that several checks would refuse gets
// the reason of the first.
std::string arrayNameProblem(std::string_view name) {
    // Written out instead of calling isalpha, whose answer depends on the locale and which must
    // not be given a negative char. Bytes outside ASCII are not letters here, so a name with an
    // accented letter in UTF-8 is refused even where a compiler would take it.
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    // The test for an empty name has to come first, since name[0] is read right after it. The
    // first character may not be a digit but the later ones may: "2d" is refused and "d2" passes.
    // From here on the name has at least one character, and the checks below count on that.
    if (name.empty() || !letter(name[0]) || !std::all_of(name.begin(), name.end(), [&](char c) {
            return letter(c) || (c >= '0' && c <= '9');
        })) {
        return "is not a C++ identifier";
    }
    if (contains(std::begin(keywords), std::end(keywords), name)) {
        return "is a C++ keyword";
    }
    // Not a keyword, so the table above does not have it, but C++ keeps this name in the global
    // namespace for the function that starts the program.
    if (name == "main") {
        return "is the name of the program's entry point";
    }
    // Two underscores are refused wherever they stand, as in "a__b"; one alone is refused at the
    // start and nowhere else. This also takes care of predefined macros such as __linux__, which
    // is why predefinedMacros lists just the forms without underscores.
    if (name.find("__") != std::string_view::npos || name[0] == '_') {
        return "is reserved to the implementation (a name with \"__\", or a global name that "
               "begins with '_')";
    }
    // A variable cannot share its name with a namespace in the same scope, so this name and the
    // next would clash with headers that declare them.
    if (name == "std") {
        return "is the name of the standard library's namespace";
    }
    if (name == "tavo") {
        return "is the name of tavo.h's namespace";
    }
    // A test for a prefix, with case: "TAVO_WIDTHS" is refused, while "TAVO" and "tavo_widths"
    // pass.
    if (name.rfind("TAVO_", 0) == 0) {
        return "is reserved for the macros of tavo.h (names that begin with TAVO_)";
    }
    // Listed apart because the standard library tests this macro and does not define it. A build
    // that sets it, as release builds often do, would replace the array's name with the macro's
    // value.
    if (name == "NDEBUG") {
        return "is the macro that turns assert off";
    }
    // Comes before the checks on macros, so a name that is both a function and a macro in some C
    // library is reported as declared by the library.
    if (isLibraryName(name)) {
        return "is a name that the C or C++ standard library declares";
    }
    if (contains(std::begin(predefinedMacros), std::end(predefinedMacros), name)) {
        return "is a macro that GCC and Clang predefine";
    }
    // The table has the macros with names of their own, and isLimitMacro the family that is
    // spelled by a pattern: "EOF" is found in the first, "INT8_MAX" by the second.
    if (contains(std::begin(libraryMacros), std::end(libraryMacros), name) || isLimitMacro(name)) {
        return "is a macro of the C or C++ standard library";
    }
    // Left to the end because it is the broadest check. "EOF" and "EXIT_SUCCESS" also begin with E
    // and a capital, but the table above has already named them as macros of the library. What
    // gets this far is refused for its prefix or, with an empty string, accepted.
    return reservedPrefixProblem(name);
}

} // namespace tools
} // namespace tavo
