// Display columns with any table: the rules (width_rules.h) over the classes that a table of
// display width classes holds, read with getProps. A table that is not one answers 0.
#include "tavo.h"
#include "width_rules.h"

namespace tavo {
namespace {

// TableWidths reads the classes of a table.
struct TableWidths {
    const PropTable& table;
    unsigned of(std::uint32_t codepoint) const noexcept { return table.getProps(codepoint); }
};

// isWidthTable reports whether t is a table of display width classes: its property, and the
// classes named in their order (a later version may add more after them).
bool isWidthTable(const PropTable& t) noexcept {
    if (t.valueProperty() != image::widthProperty) {
        return false;
    }
    for (unsigned c = 0; c < image::widthClassCount; ++c) {
        if (t.valueName(c) != image::widthClassNames[c].longName) {
            return false;
        }
    }
    return t.valueName(image::widthValueLimit).empty();
}

template <typename Unit>
std::size_t walk(const PropTable& widths, const Unit* s, std::size_t n, AmbiguousWidth ambiguous,
                 const std::size_t* limit, std::size_t& columns) noexcept {
    columns = 0;
    if (n == 0 || !isWidthTable(widths)) {
        return 0;
    }
    return widths::measure(widths::graphemeClasses(), TableWidths{widths}, s, n,
                           ambiguous == AmbiguousWidth::wide, limit, columns);
}

} // namespace

int codePointWidth(const PropTable& widths, std::uint32_t codepoint,
                   AmbiguousWidth ambiguous) noexcept {
    if (!isWidthTable(widths)) {
        return 0;
    }
    if (codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
        return -1;
    }
    return widths::pointColumns(widths::classOf(widths.getProps(codepoint)), codepoint,
                                ambiguous == AmbiguousWidth::wide);
}

std::size_t displayWidth(const PropTable& widths, std::string_view text,
                         AmbiguousWidth ambiguous) noexcept {
    std::size_t columns = 0;
    walk(widths, text.data(), text.size(), ambiguous, nullptr, columns);
    return columns;
}

std::size_t displayWidth(const PropTable& widths, std::u16string_view text,
                         AmbiguousWidth ambiguous) noexcept {
    std::size_t columns = 0;
    walk(widths, text.data(), text.size(), ambiguous, nullptr, columns);
    return columns;
}

std::size_t spanColumns(const PropTable& widths, std::string_view text, std::size_t columns,
                        AmbiguousWidth ambiguous) noexcept {
    std::size_t used = 0;
    return walk(widths, text.data(), text.size(), ambiguous, &columns, used);
}

std::size_t spanColumns(const PropTable& widths, std::u16string_view text, std::size_t columns,
                        AmbiguousWidth ambiguous) noexcept {
    std::size_t used = 0;
    return walk(widths, text.data(), text.size(), ambiguous, &columns, used);
}

} // namespace tavo
