// tavo-table build --widths: the table of display width classes (width_classes.h) that
// codePointWidth, displayWidth and spanColumns read, from East_Asian_Width, General_Category,
// Emoji_Presentation, Emoji_Modifier, Default_Ignorable_Code_Point and
// Regional_Indicator.
#include "width_table.h"

#include "general_category.h"
#include "width_classes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace tavo {
namespace tools {
namespace {

using image::WidthClass;

// The binary properties that the classes read, in the order of their flags below.
constexpr std::string_view binaryNames[] = {"Emoji_Presentation", "Emoji_Modifier",
                                            "Default_Ignorable_Code_Point", "Regional_Indicator"};
constexpr unsigned presentationFlag = 1, modifierFlag = 2, ignorableFlag = 4, regionalFlag = 8;
constexpr unsigned binaryCount = sizeof binaryNames / sizeof binaryNames[0];

// The values of East_Asian_Width, by their short names.
enum class EastAsian : std::uint8_t { neutral, ambiguous, halfwidth, narrow, wide, fullwidth };
constexpr std::pair<std::string_view, EastAsian> eastAsianNames[] = {
    {"N", EastAsian::neutral},   {"Neutral", EastAsian::neutral},
    {"A", EastAsian::ambiguous}, {"Ambiguous", EastAsian::ambiguous},
    {"H", EastAsian::halfwidth}, {"Halfwidth", EastAsian::halfwidth},
    {"Na", EastAsian::narrow},   {"Narrow", EastAsian::narrow},
    {"W", EastAsian::wide},      {"Wide", EastAsian::wide},
    {"F", EastAsian::fullwidth}, {"Fullwidth", EastAsian::fullwidth},
};

bool eastAsianOf(std::string_view name, EastAsian& value) {
    for (const auto& [n, v] : eastAsianNames) {
        if (image::looseEqual(n, name)) {
            value = v;
            return true;
        }
    }
    return false;
}

bool isEastAsianFile(const PropertyFile& f) {
    return f.name == "EastAsianWidth" || f.name == "DerivedEastAsianWidth" ||
           (f.declared.size() == 1 && sameProperty(f.declared.front(), "East_Asian_Width"));
}

// The Hangul jamo that the classes place apart from their data: the leading consonants are
// wide, as terminals draw them; the medial vowels and final consonants have no width of their
// own, as they join the leading consonant before them.
bool leadingJamo(std::uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0xA960 && cp <= 0xA97F);
}
bool trailingJamo(std::uint32_t cp) {
    return (cp >= 0x1160 && cp <= 0x11FF) || (cp >= 0xD7B0 && cp <= 0xD7FF);
}

// classOf is the class of one code point from what the inputs give it, in the order of the
// rules: controls, Hangul leading jamo, the joiners and selectors, the zero-width classes, then
// the emoji and the wide.
WidthClass classOf(std::uint32_t cp, std::string_view category, EastAsian eaw, unsigned flags) {
    // The surrogates are no characters: -1 alone, as wcwidth has them, and never in a text.
    if (category == "Cc" || category == "Cs") {
        return WidthClass::control;
    }
    if (leadingJamo(cp)) {
        return WidthClass::wide;
    }
    if (cp == 0x200D) {
        return WidthClass::zwj;
    }
    if (cp == 0xFE0E) {
        return WidthClass::vs15;
    }
    if (cp == 0xFE0F) {
        return WidthClass::vs16;
    }
    if (category == "Mn" || category == "Me" || (flags & ignorableFlag) != 0 || trailingJamo(cp)) {
        return WidthClass::zero;
    }
    if ((flags & regionalFlag) != 0) {
        return WidthClass::regionalIndicator;
    }
    if ((flags & modifierFlag) != 0) {
        return WidthClass::emojiModifier;
    }
    if ((flags & presentationFlag) != 0 || eaw == EastAsian::wide || eaw == EastAsian::fullwidth) {
        return WidthClass::wide;
    }
    // The private use planes are ambiguous by their range (image::supplementaryPrivateUse).
    if (eaw == EastAsian::ambiguous && !image::supplementaryPrivateUse(cp)) {
        return WidthClass::ambiguous;
    }
    return WidthClass::narrow;
}

} // namespace

bool buildWidthTable(const std::vector<InputText>& sources, const std::string& version,
                     const BuildRequest& request, std::vector<unsigned char>& table,
                     std::string& error) {
    std::vector<std::string_view> category(codepointLimit, "Cn");
    std::vector<EastAsian> eaw(codepointLimit, EastAsian::neutral);
    std::vector<std::uint8_t> flags(codepointLimit, 0);
    bool haveCategory = false;
    bool haveEastAsian = false;
    std::array<bool, binaryCount> haveBinary{};
    // The parsed inputs live until the end: category points into their lines.
    std::vector<PropertyFile> files(sources.size());
    std::vector<std::vector<PropertyLine>> categoryLines(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const InputText& source = sources[i];
        // A PropertyValueAliases.txt gives names only, which the classes have of their own.
        if (source.text.rfind("# PropertyValueAliases", 0) == 0) {
            continue;
        }
        ParseError perr;
        PropertyFile& f = files[i];
        std::vector<CodeRange> unused;
        const bool unicodeData = isUnicodeData(source.text);
        const bool parsed = unicodeData
                                ? parseUnicodeData(source.text, unused, perr, &categoryLines[i])
                                : parsePropertyFile(source.text, f, perr);
        if (!parsed) {
            error = source.path + (perr.line != 0 ? ":" + std::to_string(perr.line) : "") + ": " +
                    perr.message;
            return false;
        }
        bool used = false;
        if (unicodeData || f.generalCategory) {
            if (haveCategory) {
                error = source.path + ": General_Category is given twice: give it once";
                return false;
            }
            haveCategory = used = true;
            for (const PropertyLine& l : unicodeData ? categoryLines[i] : f.lines) {
                std::fill(category.begin() + static_cast<std::ptrdiff_t>(l.first),
                          category.begin() + static_cast<std::ptrdiff_t>(l.last) + 1,
                          std::string_view(l.value));
            }
        } else if (isEastAsianFile(f)) {
            if (haveEastAsian) {
                error = source.path + ": East_Asian_Width is given twice: give it once";
                return false;
            }
            haveEastAsian = used = true;
            for (const std::vector<PropertyLine>* lines : {&f.missing, &f.lines}) {
                for (const PropertyLine& l : *lines) {
                    EastAsian v = EastAsian::neutral;
                    // An @missing line of three fields names the property in value.
                    const std::string& name = l.field.empty() ? l.value : l.field;
                    if (!eastAsianOf(name, v)) {
                        error = source.path + ":" + std::to_string(l.line) + ": " + quoted(name) +
                                " is not a value of East_Asian_Width (N, A, H, Na, W, F)";
                        return false;
                    }
                    std::fill(eaw.begin() + static_cast<std::ptrdiff_t>(l.first),
                              eaw.begin() + static_cast<std::ptrdiff_t>(l.last) + 1, v);
                }
            }
        } else {
            for (unsigned b = 0; b < binaryCount; ++b) {
                if (!namesProperty(f, binaryNames[b])) {
                    continue;
                }
                haveBinary[b] = used = true;
                std::vector<CodeRange> ranges;
                appendPropertyRanges(f, binaryNames[b], 1, ranges);
                for (const CodeRange& r : ranges) {
                    for (std::uint32_t cp = r.first; cp <= r.last; ++cp) {
                        flags[cp] = static_cast<std::uint8_t>(flags[cp] | (1u << b));
                    }
                }
            }
        }
        if (!used) {
            error = source.path +
                    ": gives none of General_Category, East_Asian_Width, "
                    "Emoji_Presentation, Emoji_Modifier, Default_Ignorable_Code_Point and "
                    "Regional_Indicator";
            return false;
        }
    }
    if (!haveCategory) {
        error = "no input gives General_Category (give DerivedGeneralCategory.txt)";
        return false;
    }
    if (!haveEastAsian) {
        error = "no input gives East_Asian_Width (give EastAsianWidth.txt)";
        return false;
    }
    constexpr std::string_view fileOf[] = {"emoji-data.txt", "emoji-data.txt",
                                           "DerivedCoreProperties.txt", "PropList.txt"};
    for (unsigned b = 0; b < binaryCount; ++b) {
        if (!haveBinary[b]) {
            error = "no input gives the binary property " + std::string(binaryNames[b]) +
                    " (give " + std::string(fileOf[b]) + ")";
            return false;
        }
    }

    std::vector<std::uint8_t> numbers(codepointLimit, 0);
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        numbers[cp] = static_cast<std::uint8_t>(classOf(cp, category[cp], eaw[cp], flags[cp]));
    }
    std::vector<std::pair<std::string, std::string>> names;
    for (const image::WidthClassName& n : image::widthClassNames) {
        names.emplace_back(n.longName, n.shortName);
    }
    const std::vector<image::Range> entries = collectRanges(numbers);
    table = encodeTable(entries, request.encoding);
    // displayWidth reads a class per code point as spanGrapheme does: paged, as its table is.
    if (request.accelerator) {
        appendValueAccelerator(table, entries, true);
    }
    appendValuesDescription(table, version, image::widthProperty, names);
    return true;
}

} // namespace tools
} // namespace tavo
