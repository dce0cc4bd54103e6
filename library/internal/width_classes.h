// The classes of code points that displayWidth tells apart, as a table of display width classes
// holds them: one value of the property Display_Width_Class per code point, which combines
// East_Asian_Width, General_Category, Emoji_Presentation, Emoji_Modifier,
// Default_Ignorable_Code_Point and Regional_Indicator. The classes are as few as the rules allow,
// for a small table: an emoji of text presentation (Emoji without Emoji_Presentation) is narrow
// or ambiguous, as only an emoji variation sequence puts VS16 after a narrow code point, and one
// of emoji presentation is wide, as only one puts VS15 after a wide code point; the private use
// planes 15 and 16 (East_Asian_Width A) are narrow, and ambiguous by their range. The values are
// numbered in the order of widthClasses, the same in every table and every Unicode version
// (tavo-table build --widths writes them; codePointWidth, displayWidth and spanColumns read them).
// A later class would be added at the end. Internal to the library and the tool.
#ifndef TAVO_WIDTH_CLASSES_H
#define TAVO_WIDTH_CLASSES_H

#include <cstdint>
#include <string_view>

namespace tavo {
namespace image {

inline constexpr std::string_view widthProperty = "Display_Width_Class";

// WidthClass is a value of Display_Width_Class, in the order of widthClassNames.
enum class WidthClass : std::uint8_t {
    narrow,            // 1 column: every code point that no other class takes
    zero,              // 0: Mn, Me, Default_Ignorable_Code_Point, Hangul medial and final jamo
    wide,              // 2: East_Asian_Width W or F, and Emoji_Presentation (1 with VS15)
    ambiguous,         // 1, or 2 where ambiguous code points are wide: East_Asian_Width A
    control,           // C0, DEL and C1 (General_Category Cc): -1 alone, 0 in a text
    regionalIndicator, // 1 alone, 2 a pair
    emojiModifier,     // 2: the skin tones, Emoji_Modifier
    vs15,              // 0: U+FE0E, text presentation
    vs16,              // 0: U+FE0F, emoji presentation
    zwj,               // 0: U+200D, ZERO WIDTH JOINER
};

// The long and short names of the classes, as a table's description gives them.
struct WidthClassName {
    std::string_view longName;
    std::string_view shortName;
};
inline constexpr WidthClassName widthClassNames[] = {
    {"Narrow", "N"},
    {"Zero_Width", "Z"},
    {"Wide", "W"},
    {"Ambiguous", "A"},
    {"Control", "CC"},
    {"Regional_Indicator", "RI"},
    {"Emoji_Modifier", "EM"},
    {"VS15", ""},
    {"VS16", ""},
    {"ZWJ", ""},
};
// supplementaryPrivateUse reports whether cp is in the private use planes 15 and 16
// (U+F0000..U+FFFFD, U+100000..U+10FFFD), which East_Asian_Width gives A.
constexpr bool supplementaryPrivateUse(std::uint32_t cp) noexcept {
    return cp >= 0xF0000 && cp <= 0x10FFFD && (cp & 0xFFFE) != 0xFFFE;
}

inline constexpr unsigned widthClassCount = sizeof widthClassNames / sizeof widthClassNames[0];
// A table of display width classes names at most widthValueLimit values: the classes, and any
// that a later version adds after them, which the width functions take as narrow.
inline constexpr unsigned widthValueLimit = 32;

} // namespace image
} // namespace tavo

#endif // TAVO_WIDTH_CLASSES_H
