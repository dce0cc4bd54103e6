// The classes of code points that the word boundary rules tell apart, as a table of word classes
// holds them: one value of the property Word_Break_Class per code point, which combines
// Word_Break, Extended_Pictographic and, for the code points of Word_Break Other, Alphabetic
// (the letters that the rules leave to WB999: ideographs, kana, the letters of Thai, Lao, Khmer and
// Myanmar), which makes a segment word-like. The values are numbered in the order of wordClasses,
// the same in every table and every Unicode version (tavo-table build --words writes them;
// spanWord reads them). A later class would be added at the end. Internal to the library and the
// tool.
#ifndef TAVO_WORD_CLASSES_H
#define TAVO_WORD_CLASSES_H

#include "grapheme_classes.h"

#include <cstdint>
#include <string_view>

namespace tavo {
namespace image {

inline constexpr std::string_view wordProperty = "Word_Break_Class";

// WordBreak is a value of Word_Break, in the order of wordBreakNames.
enum class WordBreak : std::uint8_t {
    other,
    cr,
    lf,
    newline,
    extend,
    zwj,
    regionalIndicator,
    format,
    katakana,
    hebrewLetter,
    aLetter,
    singleQuote,
    doubleQuote,
    midNumLet,
    midLetter,
    midNum,
    numeric,
    extendNumLet,
    wSegSpace,
};

// The names of the values of Word_Break that the rules of Unicode 11.0 on use, as
// PropertyValueAliases.txt gives them.
inline constexpr ValueName wordBreakNames[] = {
    {"Other", "XX"},
    {"CR", "CR"},
    {"LF", "LF"},
    {"Newline", "NL"},
    {"Extend", "Extend"},
    {"ZWJ", "ZWJ"},
    {"Regional_Indicator", "RI"},
    {"Format", "FO"},
    {"Katakana", "KA"},
    {"Hebrew_Letter", "HL"},
    {"ALetter", "LE"},
    {"Single_Quote", "SQ"},
    {"Double_Quote", "DQ"},
    {"MidNumLet", "MB"},
    {"MidLetter", "ML"},
    {"MidNum", "MN"},
    {"Numeric", "NU"},
    {"ExtendNumLet", "EX"},
    {"WSegSpace", "WSegSpace"},
};
inline constexpr unsigned wordBreakCount = sizeof wordBreakNames / sizeof wordBreakNames[0];

// WordClass is one value of Word_Break_Class: its names (a short name only where it differs
// from the long one) and what it combines.
struct WordClass {
    std::string_view longName;
    std::string_view shortName;
    WordBreak wb;
    bool pictographic;
    bool alphabetic; // counted only with Word_Break Other
};

// Classes 0 to 18 are the values of Word_Break, then the combinations that the data has.
inline constexpr WordClass wordClasses[] = {
    {"Other", "XX", WordBreak::other, false, false},
    {"CR", "", WordBreak::cr, false, false},
    {"LF", "", WordBreak::lf, false, false},
    {"Newline", "NL", WordBreak::newline, false, false},
    {"Extend", "", WordBreak::extend, false, false},
    {"ZWJ", "", WordBreak::zwj, false, false},
    {"Regional_Indicator", "RI", WordBreak::regionalIndicator, false, false},
    {"Format", "FO", WordBreak::format, false, false},
    {"Katakana", "KA", WordBreak::katakana, false, false},
    {"Hebrew_Letter", "HL", WordBreak::hebrewLetter, false, false},
    {"ALetter", "LE", WordBreak::aLetter, false, false},
    {"Single_Quote", "SQ", WordBreak::singleQuote, false, false},
    {"Double_Quote", "DQ", WordBreak::doubleQuote, false, false},
    {"MidNumLet", "MB", WordBreak::midNumLet, false, false},
    {"MidLetter", "ML", WordBreak::midLetter, false, false},
    {"MidNum", "MN", WordBreak::midNum, false, false},
    {"Numeric", "NU", WordBreak::numeric, false, false},
    {"ExtendNumLet", "EX", WordBreak::extendNumLet, false, false},
    {"WSegSpace", "", WordBreak::wSegSpace, false, false},
    {"Alphabetic_Other", "XX_Alpha", WordBreak::other, false, true},
    {"Extended_Pictographic", "ExtPict", WordBreak::other, true, false},
    {"ALetter_Extended_Pictographic", "LE_ExtPict", WordBreak::aLetter, true, false},
};
inline constexpr unsigned wordClassCount = sizeof wordClasses / sizeof wordClasses[0];
// A table of word classes names at most wordValueLimit values: the classes, and any that a later
// version adds after them, which spanWord takes as Other.
inline constexpr unsigned wordValueLimit = 32;

} // namespace image
} // namespace tavo

#endif // TAVO_WORD_CLASSES_H
