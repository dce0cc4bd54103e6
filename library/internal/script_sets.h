// The part of a table of Script_Extensions that lists its sets, "TVSX", framed as every part is
// (table_parts.h) and placed after the description:
//
//   offset  size  field
//   0       1     version, 1
//   1       1     S - 1: the sets use the script numbers 0 to S - 1 (S at most 253)
//   ...           S times, for scripts 0 to S - 1: the long name, then the short name, each a
//                 length L, 0 to 63, then L bytes: the names of the values of the table of
//                 Script values whose numbers the sets use, which a load compares with it
//   ...     1     K: the sets 1 to K that the entries' bytes name (byte 0 is a code point whose
//                 Script_Extensions is its Script alone)
//   ...           K times: a count n, 1 to S, then n script numbers, increasing, each below S
//
// and nothing after the last set. The description (version 2, property Script_Extensions) names
// exactly K + 1 values. Internal to the library and the tool.
#ifndef TAVO_SCRIPT_SETS_H
#define TAVO_SCRIPT_SETS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavo {
namespace image {

inline constexpr unsigned char scriptSetsSignature[4] = {'T', 'V', 'S', 'X'};
inline constexpr unsigned char scriptSetsVersion = 1;
// Script numbers 253 to 255 are Hanb, Jpan and Kore (tavo.h), which no Script table numbers.
inline constexpr unsigned maxSetScripts = 253;

// ScriptSets is what checkScriptSets finds in an image: ok, the scripts' count and where their
// names begin, and the sets' count and where the first begins.
struct ScriptSets {
    bool ok = false;
    unsigned scripts = 0;
    const unsigned char* names = nullptr;
    unsigned sets = 0;
    const unsigned char* firstSet = nullptr;
};

// checkScriptSets finds the one "TVSX" part of a table image that the library accepted, checks
// it against the layout above and the description's count of values, and reads no byte at or
// past data + size.
ScriptSets checkScriptSets(const unsigned char* data, std::size_t size) noexcept;

// scriptName reads the length-prefixed name at *at and moves *at past it.
inline std::string_view scriptName(const unsigned char*& at) noexcept {
    const std::string_view name(reinterpret_cast<const char*>(at + 1), at[0]);
    at += 1 + at[0];
    return name;
}

} // namespace image
} // namespace tavo

#endif // TAVO_SCRIPT_SETS_H
