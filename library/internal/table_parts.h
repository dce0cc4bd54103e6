// The parts of a table file after its entries. The accelerator block (accelerator.h) comes first,
// right after the entries, where readers of its first version look for it; then any number of
// parts, each framed as
//
//   offset  size  field
//   0       4     signature, four ASCII letters
//   4       4     payload length N, little-endian
//   8       N     payload
//
// so that a reader finds each part it knows and skips the others. The parts end exactly at the end
// of the file. A reader that ignores everything after the last entry answers the same: no part
// changes what the entries say. Internal to the library.
//
// The description part, "TVDS", says what a table holds. A table of bits has description
// version 1:
//
//   0       1     description version, 1
//   1       1     length V of the Unicode version, 0 to 15, then V bytes: X.Y.Z, three
//                 decimal numbers (isVersionText); V = 0 gives none
//   ...           8 times, for bits 0 to 7: a length L, 0 to 63, then L bytes of the bit's name
//                 (letters, digits, '_', '-' and ' '); L = 0 leaves the bit unnamed
//
// and nothing after the last name. The names keep the meaning of bits 0 and 1: bit 0 is unnamed
// or "alphanumeric", bit 1 unnamed or "whitespace", no other bit has a name that matches either
// loosely, no two bits have names that match each other loosely (looseEqual), and a bit 0 or 1
// that the description leaves unnamed is set in no entry.
//
// A table of values, whose property byte is the value of one enumerated property, has version 2:
//
//   0       1     description version, 2
//   1       1     the Unicode version, as in version 1
//   ...           length P, 1 to 63, then P bytes of the property's long name
//   ...     1     N - 1: the description names the values 0 to N - 1
//   ...           N times, for values 0 to N - 1: the long name, then the short name, each a
//                 length L, 0 to 63, then L bytes (letters, digits, '_', '-', ' ' and '.')
//
// and nothing after the last name. No entry holds a value of N or above; no two values have
// names that match loosely (a value's own two names may), and a value without a long name has no
// short name either. Value 0 is the one that a code point without an entry has.
#ifndef TAVO_TABLE_PARTS_H
#define TAVO_TABLE_PARTS_H

#include "accelerator.h"
#include "table_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavo {
namespace image {

inline constexpr std::size_t partHeaderSize = 8;
inline constexpr unsigned char descriptionSignature[4] = {'T', 'V', 'D', 'S'};
inline constexpr unsigned char descriptionVersion = 1;
inline constexpr unsigned char valuesDescriptionVersion = 2;
inline constexpr std::size_t maxVersionText = 15;
inline constexpr std::size_t maxNameText = 63;
inline constexpr unsigned namedBits = 8;

// PartsFault names what is wrong with the parts after the accelerator block.
enum class PartsFault : std::uint8_t {
    none,
    truncated,       // a part's header or payload runs past the end of the file
    unreachable,     // bytes after a damaged accelerator block, which hide where parts begin
    twoDescriptions, // a second description part
    badDescription,  // a description whose payload breaks its layout
    misnamedBits,    // a description whose names move bits 0 and 1, or name two bits alike
    misnamedValues,  // a description of values that names two alike, or fewer than the entries use
};

// isVersionText reports whether text is a Unicode version as the description holds it and the
// tool accepts it: X.Y.Z, three decimal numbers, at most maxVersionText characters ("18.0.0").
constexpr bool isVersionText(std::string_view text) noexcept {
    if (text.size() > maxVersionText) {
        return false;
    }
    unsigned numbers = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits != 0 && numbers < 2) {
            ++numbers;
            digits = 0;
        } else {
            return false;
        }
    }
    return numbers == 2 && digits != 0;
}

// isNameChar tells whether c may be in a name of a description: a letter, a digit, '_', '-' or a
// space; isValueNameChar whether in a value's name, which may hold a dot too (Age's 1.1).
constexpr bool isNameChar(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ' ';
}

constexpr bool isValueNameChar(unsigned char c) noexcept { return isNameChar(c) || c == '.'; }

// looseEqual compares two names as the UCD's rule UAX44-LM3 does: ignoring case, spaces, '-' and
// '_', and an initial "is" when something follows it. An empty name, and one longer than any that
// a description holds, matches nothing.
bool looseEqual(std::string_view a, std::string_view b) noexcept;

// binaryPropertyLongName returns the long name of the UCD's binary property that name names, by
// its short or long name, loosely ("ExtPict" and "extended pictographic" give
// "Extended_Pictographic"), or an empty view for a name that PropertyAliases.txt of Unicode 16.0
// does not list among them. findProperty finds a bit by either name through it.
std::string_view binaryPropertyLongName(std::string_view name) noexcept;

// Naming names the rule of a description's bit names that it breaks, if any.
enum class Naming : std::uint8_t {
    ok,
    renamedBit,   // bit 0 or 1 has a name other than its own ("alphanumeric", "whitespace")
    takenName,    // another bit has a name that matches one of those two loosely
    unnamedInUse, // bit 0 or 1 is unnamed, yet an entry sets it
    sameNames,    // two bits have names that match each other loosely, or name one property
    noLooseKey,   // a bit's name is all spaces, '-' and '_', which no name matches
};

// NamingFault is the verdict of checkNames: the rule broken, the bit at fault and, for
// sameNames, the bit whose name it repeats.
struct NamingFault {
    Naming rule = Naming::ok;
    unsigned bit = 0;
    unsigned other = 0;
};

// checkNames applies the rules of the names of bits 0 and 1 and of distinct names to the names
// of a description (empty for an unnamed bit), given the OR of the table's property bytes.
NamingFault checkNames(const std::string_view (&names)[namedBits], unsigned bitsUsed) noexcept;

// Parts is the verdict of checkParts and where the description's payload is (0 when none).
struct Parts {
    PartsFault fault = PartsFault::none;
    std::size_t offset = 0; // where the fault was found
    std::size_t descriptionOffset = 0;
    std::size_t descriptionSize = 0;

    bool ok() const noexcept { return fault == PartsFault::none; }
};

// checkParts walks the parts of an image that checkTable accepted (shape) after its accelerator
// block (block, the verdict of checkAccelerator), checks each part's frame against the image's
// size and the description's layout, and reads no byte at or past data + size.
Parts checkParts(const unsigned char* data, std::size_t size, const TableShape& shape,
                 const Accelerator& block) noexcept;

// textAt returns the length-prefixed text of a description at at: a length byte, then the text.
inline std::string_view textAt(const unsigned char* at) noexcept {
    return std::string_view(reinterpret_cast<const char*>(at + 1), at[0]);
}

// DescriptionReader reads a description payload that checkParts accepted.
class DescriptionReader {
public:
    DescriptionReader(const unsigned char* payload) noexcept : payload_(payload) {}

    // ofValues reports whether the description is of a table of values (version 2).
    bool ofValues() const noexcept { return payload_[0] == valuesDescriptionVersion; }
    std::string_view unicodeVersion() const noexcept { return textAt(payload_ + 1); }
    // name returns the name of bit (0 to 7), empty when the description leaves it unnamed or is
    // of a table of values.
    std::string_view name(unsigned bit) const noexcept;
    // property returns the long name of the property whose values a table of values holds, and
    // empty for a table of bits.
    std::string_view property() const noexcept;
    // valueCount returns how many values the description names (0 for a table of bits).
    unsigned valueCount() const noexcept;
    // valueName returns the long (or, with shortName, the short) name of value, empty when it
    // has none or the description names fewer values.
    std::string_view valueName(unsigned value, bool shortName) const noexcept;

private:
    // values returns where the names of value 0 begin, in a description of values.
    const unsigned char* values() const noexcept {
        const unsigned char* at = payload_ + 2 + payload_[1]; // past the Unicode version
        at += 1 + at[0];                                      // past the property
        return at + 1;                                        // past N - 1
    }

    const unsigned char* payload_;
};

} // namespace image
} // namespace tavo

#endif // TAVO_TABLE_PARTS_H
