// The classes of code points that the extended grapheme cluster rules tell apart, as a table of
// grapheme classes holds them: one value of the property Grapheme_Cluster_Class per code point,
// which combines Grapheme_Cluster_Break, Extended_Pictographic and Indic_Conjunct_Break. The
// values are numbered in the order of graphemeClasses, the same in every table and every Unicode
// version (tavo-table build --graphemes writes them; spanGrapheme reads them). A later class
// would be added at the end. Internal to the library and the tool.
#ifndef TAVO_GRAPHEME_CLASSES_H
#define TAVO_GRAPHEME_CLASSES_H

#include <cstdint>
#include <string_view>

namespace tavo {
namespace image {

inline constexpr std::string_view graphemeProperty = "Grapheme_Cluster_Class";

// GraphemeBreak is a value of Grapheme_Cluster_Break, in the order of graphemeBreakNames.
enum class GraphemeBreak : std::uint8_t {
    other,
    cr,
    lf,
    control,
    extend,
    zwj,
    regionalIndicator,
    prepend,
    spacingMark,
    l,
    v,
    t,
    lv,
    lvt,
};

// ConjunctBreak is a value of Indic_Conjunct_Break.
enum class ConjunctBreak : std::uint8_t { none, consonant, extend, linker };

// ValueName is the long and short name of a property's value.
struct ValueName {
    std::string_view longName;
    std::string_view shortName;
};

// The names of the values of Grapheme_Cluster_Break that the rules of Unicode 11.0 on use, and
// of Indic_Conjunct_Break, as PropertyValueAliases.txt gives them.
inline constexpr ValueName graphemeBreakNames[] = {
    {"Other", "XX"},
    {"CR", "CR"},
    {"LF", "LF"},
    {"Control", "CN"},
    {"Extend", "EX"},
    {"ZWJ", "ZWJ"},
    {"Regional_Indicator", "RI"},
    {"Prepend", "PP"},
    {"SpacingMark", "SM"},
    {"L", "L"},
    {"V", "V"},
    {"T", "T"},
    {"LV", "LV"},
    {"LVT", "LVT"},
};
inline constexpr std::string_view conjunctBreakNames[] = {"None", "Consonant", "Extend", "Linker"};

// GraphemeClass is one value of Grapheme_Cluster_Class: its names (a short name only where it
// differs from the long one) and what it combines.
struct GraphemeClass {
    std::string_view longName;
    std::string_view shortName;
    GraphemeBreak gcb;
    bool pictographic;
    ConjunctBreak incb;
};

inline constexpr GraphemeClass graphemeClasses[] = {
    {"Other", "XX", GraphemeBreak::other, false, ConjunctBreak::none},
    {"CR", "", GraphemeBreak::cr, false, ConjunctBreak::none},
    {"LF", "", GraphemeBreak::lf, false, ConjunctBreak::none},
    {"Control", "CN", GraphemeBreak::control, false, ConjunctBreak::none},
    {"Extend", "EX", GraphemeBreak::extend, false, ConjunctBreak::none},
    {"ZWJ", "", GraphemeBreak::zwj, false, ConjunctBreak::none},
    {"Regional_Indicator", "RI", GraphemeBreak::regionalIndicator, false, ConjunctBreak::none},
    {"Prepend", "PP", GraphemeBreak::prepend, false, ConjunctBreak::none},
    {"SpacingMark", "SM", GraphemeBreak::spacingMark, false, ConjunctBreak::none},
    {"L", "", GraphemeBreak::l, false, ConjunctBreak::none},
    {"V", "", GraphemeBreak::v, false, ConjunctBreak::none},
    {"T", "", GraphemeBreak::t, false, ConjunctBreak::none},
    {"LV", "", GraphemeBreak::lv, false, ConjunctBreak::none},
    {"LVT", "", GraphemeBreak::lvt, false, ConjunctBreak::none},
    {"Extended_Pictographic", "ExtPict", GraphemeBreak::other, true, ConjunctBreak::none},
    {"InCB_Consonant", "XX_InCB_Consonant", GraphemeBreak::other, false, ConjunctBreak::consonant},
    {"InCB_Linker", "XX_InCB_Linker", GraphemeBreak::other, false, ConjunctBreak::linker},
    {"Extend_InCB_Extend", "EX_InCB_Extend", GraphemeBreak::extend, false, ConjunctBreak::extend},
    {"Extend_InCB_Linker", "EX_InCB_Linker", GraphemeBreak::extend, false, ConjunctBreak::linker},
    {"ZWJ_InCB_Extend", "", GraphemeBreak::zwj, false, ConjunctBreak::extend},
};
inline constexpr unsigned graphemeClassCount = sizeof graphemeClasses / sizeof graphemeClasses[0];
// A table of grapheme classes names at most graphemeValueLimit values: the classes, and any that
// a later version adds after them, which spanGrapheme takes as Other.
inline constexpr unsigned graphemeValueLimit = 32;

} // namespace image
} // namespace tavo

#endif // TAVO_GRAPHEME_CLASSES_H
