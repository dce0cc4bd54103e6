/*
 * Judges whether a name can be given to a global array in C++ source, and if not, says why. The
 * one entry point outside the unnamed namespace runs a chain of tests and returns at the first
 * that fails, so a name with several problems gets one reason. Spelling is tested first, since the
 * later steps index the first character and need a name that isn't empty. Exact lists come next
 * and pattern rules last, which gives a listed macro the plainer message. The tables are constant
 * and the functions keep no state, so calls don't affect each other.
 */
#include "tablekit.h"

#include <algorithm>
#include <iterator>

namespace tavo {
namespace tools {
namespace {

// These words pass the spelling test, so they need a list of their own. It includes the
// alternative operator tokens such as "and" and "xor_eq", which C++ reserves like other keywords.
// Words that are special only in context, such as "final" and "override", are absent and remain
// usable as names. The search is linear, so the order of entries has no effect on the result.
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

// The prefixes that the C standard reserves for macros of its headers, each followed by a digit or
// a capital letter (errno's E..., SIG..., LC_..., FE_..., FP_...) or by anything (INT..._MAX and
// the like are listed through their prefixes).
constexpr std::string_view reservedMacroPrefixes[] = {
    "E", "SIG", "LC_", "FE_", "FP_", "FLT_", "DBL_", "LDBL_", "ATOMIC_", "PRI", "SCN"};

// Takes a pointer range so that one function serves arrays of different lengths. The match is on
// the whole name and case-sensitive: "null" doesn't match "NULL".
bool contains(const std::string_view* first, const std::string_view* last, std::string_view name) {
    return std::find(first, last, name) != last;
}

// Compares against ASCII ranges instead of calling isupper, so the answer doesn't depend on the
// locale or on whether char is signed.
bool isUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// isLimitMacro reports whether name is one of <stdint.h>'s INTn_MAX, UINT_LEAST16_C and the like.
bool isLimitMacro(std::string_view name) {
    // With a start position of 0, rfind can match only at the front, which makes it a prefix test.
    // Both prefixes are needed because "UINT8_MAX" doesn't begin with "INT".
    const bool integer = name.rfind("INT", 0) == 0 || name.rfind("UINT", 0) == 0;
    const auto endsWith = [&](std::string_view s) {
        // The size test must come before the subtraction: for a name shorter than the suffix, the
        // unsigned difference would wrap and compare would throw std::out_of_range.
        return name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    // What stands between prefix and suffix isn't looked at. "INT32_MAX" and "UINT_FAST8_MAX"
    // match, and so does "INTEGER_MAX", while "INT32" has no listed suffix and passes.
    return integer && (endsWith("_MAX") || endsWith("_MIN") || endsWith("_C"));
}

} // namespace

// Returns an empty string for a usable name, otherwise a phrase that starts with "is", so that it
// reads as a sentence after the name.
std::string arrayNameProblem(std::string_view name) {
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    // The order of the operands matters: the empty test guards name[0]. Digits are accepted by the
    // second test but not by the first, so "t1" passes and "1t" fails. Bytes outside ASCII match
    // neither, which rejects names in other scripts even where a compiler would take them.
    if (name.empty() || !letter(name[0]) || !std::all_of(name.begin(), name.end(), [&](char c) {
            return letter(c) || (c >= '0' && c <= '9');
        })) {
        return "is not a C++ identifier";
    }
    if (contains(std::begin(keywords), std::end(keywords), name)) {
        return "is a C++ keyword";
    }
    // Not a keyword, but C++ forbids a variable called main at global scope.
    if (name == "main") {
        return "is the name of the program's entry point";
    }
    // The double underscore counts at any position, the single one only at the front: "a__b" and
    // "_a" are refused, "a_b" and "a_" pass.
    if (name.find("__") != std::string_view::npos || name[0] == '_') {
        return "is reserved to the implementation (a name with \"__\", or a global name that "
               "begins with '_')";
    }
    if (contains(std::begin(predefinedMacros), std::end(predefinedMacros), name)) {
        return "is a macro that GCC and Clang predefine";
    }
    // Runs before the prefix loop, which some of these names would also match: "EXIT_FAILURE" is
    // reported here as a macro, not below as a reserved E name.
    if (contains(std::begin(libraryMacros), std::end(libraryMacros), name) || isLimitMacro(name)) {
        return "is a macro of the C or C++ standard library";
    }
    for (std::string_view prefix : reservedMacroPrefixes) {
        // A name equal to the prefix is skipped too, so "E" alone passes and the read of the
        // character after the prefix stays in range.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // E, SIG: then a capital or a digit; PRI, SCN: then a small letter or X; the others:
        // anything.
        const char next = name[prefix.size()];
        const bool format = prefix == "PRI" || prefix == "SCN";
        // The kind of prefix picks the rule. "LC_x" is reserved whatever follows the underscore;
        // "PRId32" and "PRIX64" are reserved but "PRIME" isn't, as M is neither a small letter nor
        // X; "ERANGE" is reserved but "Entries" isn't.
        const bool reserved = prefix.back() == '_' ? true
                              : format             ? (next >= 'a' && next <= 'z') || next == 'X'
                                                   : isUpperOrDigit(next);
        if (reserved) {
            // The message repeats the same three-way choice, so a change to the rule above needs
            // the matching change here. For "SIGMA" it ends with "begin with SIG and a capital or
            // a digit)". The prefix is turned into a std::string because a literal and a
            // string_view can't be joined with +.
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

} // namespace tools
} // namespace tavo
