/*
 * Answers questions about General_Category values from fixed lists. Membership and property bits
 * are decided by exact, case-sensitive comparison with the short names, while the lookup of a
 * value's number also takes long names and loose spellings. The lists are constants, so the
 * functions share no changing state.
 */
#include "general_category.h"

#include "table_format.h"
#include "table_parts.h"

#include <algorithm>
#include <iterator>

namespace tavo {
namespace tools {
namespace {

constexpr std::string_view categoryValues[] = {
    "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
    "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};

constexpr std::string_view alphanumericValues[] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Nd"};
constexpr std::string_view whitespaceValues[] = {"Zs", "Zl", "Zp"};

// N is deduced from the array, so a list can grow without a count to update here.
template <std::size_t N>
bool contains(const std::string_view (&values)[N], std::string_view value) noexcept {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

} // namespace

// The position is the number: Cn is 0, Lu is 1 and Cs is 18. Reordering entries renumbers values.
const ValueNames categoryNames[30] = {
    {"Unassigned", "Cn"},
    {"Uppercase_Letter", "Lu"},
    {"Lowercase_Letter", "Ll"},
    {"Titlecase_Letter", "Lt"},
    {"Modifier_Letter", "Lm"},
    {"Other_Letter", "Lo"},
    {"Nonspacing_Mark", "Mn"},
    {"Spacing_Mark", "Mc"},
    {"Enclosing_Mark", "Me"},
    {"Decimal_Number", "Nd"},
    {"Letter_Number", "Nl"},
    {"Other_Number", "No"},
    {"Space_Separator", "Zs"},
    {"Line_Separator", "Zl"},
    {"Paragraph_Separator", "Zp"},
    {"Control", "Cc"},
    {"Format", "Cf"},
    {"Private_Use", "Co"},
    {"Surrogate", "Cs"},
    {"Dash_Punctuation", "Pd"},
    {"Open_Punctuation", "Ps"},
    {"Close_Punctuation", "Pe"},
    {"Connector_Punctuation", "Pc"},
    {"Other_Punctuation", "Po"},
    {"Math_Symbol", "Sm"},
    {"Currency_Symbol", "Sc"},
    {"Modifier_Symbol", "Sk"},
    {"Other_Symbol", "So"},
    {"Initial_Punctuation", "Pi"},
    {"Final_Punctuation", "Pf"},
};

// Scans categoryNames and returns the matching index, so "Lu" and "Uppercase_Letter" both give 1.
int categoryNumber(std::string_view value) noexcept {
    for (int i = 0; i < 30; ++i) {
        if (image::looseEqual(value, categoryNames[i].shortName) ||
            image::looseEqual(value, categoryNames[i].longName)) {
            return i;
        }
    }
    return -1;
}

bool isCategoryValue(std::string_view value) noexcept { return contains(categoryValues, value); }

// The two lists share no value, so at most one bit comes back. Nl is in neither and gives 0, which
// categoryRanges skips.
std::uint8_t categoryProps(std::string_view value) noexcept {
    if (contains(alphanumericValues, value)) {
        return image::alphanumericMask;
    }
    if (contains(whitespaceValues, value)) {
        return image::whitespaceMask;
    }
    return 0;
}

} // namespace tools
} // namespace tavo
