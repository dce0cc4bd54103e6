#include "general_category.h"

#include "table_format.h"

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

template <std::size_t N>
bool contains(const std::string_view (&values)[N], std::string_view value) noexcept {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

} // namespace

bool isCategoryValue(std::string_view value) noexcept { return contains(categoryValues, value); }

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
