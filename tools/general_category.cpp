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

constexpr std::uint32_t whitespaceControls[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                                0x1C, 0x1D, 0x1E, 0x1F, 0x85};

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

void addWhitespaceControls(std::vector<std::uint8_t>& props) noexcept {
    for (std::uint32_t cp : whitespaceControls) {
        props[cp] |= image::whitespaceMask;
    }
}

} // namespace tools
} // namespace tavo
