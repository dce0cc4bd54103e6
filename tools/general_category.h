// General_Category and the two property bits that it decides: the one list of its values that
// both UCD readers accept, and the one mapping from a value to bits 0x01 and 0x02. (The
// whitespace controls, whitespace whatever their category, are added once, by buildTable.)
#ifndef TAVO_GENERAL_CATEGORY_H
#define TAVO_GENERAL_CATEGORY_H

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

} // namespace tools
} // namespace tavo

#endif // TAVO_GENERAL_CATEGORY_H
