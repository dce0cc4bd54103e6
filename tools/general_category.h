// General_Category and the two property bits that it decides: the one list of its values that
// both UCD readers accept, and the one mapping from a value to bits 0x01 and 0x02; the names and
// numbers of its values in tables of values; and the names of the UCD's properties. (The
// whitespace controls, whitespace whatever their category, are added once, by buildTable.)
#ifndef TAVO_GENERAL_CATEGORY_H
#define TAVO_GENERAL_CATEGORY_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavo {
namespace tools {

// isCategoryValue reports whether value is one of the 30 short General_Category values (Lu, Ll,
// ..., Cn), as UnicodeData.txt and DerivedGeneralCategory.txt write them.
bool isCategoryValue(std::string_view value) noexcept;

// categoryProps returns the property bits of a General_Category value: alphanumeric (0x01) for
// Lu, Ll, Lt, Lm, Lo and Nd, whitespace (0x02) for Zs, Zl and Zp, none for the others.
std::uint8_t categoryProps(std::string_view value) noexcept;

// ValueNames are the long and short names of a property value.
struct ValueNames {
    std::string_view longName;
    std::string_view shortName;
};

// categoryNames names the 30 General_Category values in the order that tables of values number
// them (tavo::GeneralCategory): Unassigned (Cn) is 0.
extern const ValueNames categoryNames[30];

// categoryNumber returns the number of the General_Category value that value names, by its short
// or long name, loosely; or -1.
int categoryNumber(std::string_view value) noexcept;

// propertyLongName returns the long name of the UCD property that name names, by its short or
// long name, loosely ("gc" and "general category" give "General_Category"), or an empty view for
// a name that the UCD's PropertyAliases.txt does not list.
std::string_view propertyLongName(std::string_view name) noexcept;

// valueAliasLines are the data lines of PropertyValueAliases.txt of Unicode 16.0 for the
// properties that are not binary ("bc ; L ; Left_To_Right", "ccc ; 0 ; NR ; Not_Reordered"),
// valueAliasLineCount of them: build knows a value by each of its names from them.
extern const std::string_view valueAliasLines[];
extern const std::size_t valueAliasLineCount;

// sameProperty reports whether a and b name one property: they match loosely, or are aliases.
bool sameProperty(std::string_view a, std::string_view b) noexcept;

} // namespace tools
} // namespace tavo

#endif // TAVO_GENERAL_CATEGORY_H
