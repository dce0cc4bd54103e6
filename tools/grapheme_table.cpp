#include "build_inputs.h"

#include "grapheme_classes.h"
#include "table_parts.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace tavo {
namespace tools {
namespace {

// checkAsciiClasses refuses an ASCII code point of a class other than Other, CR, LF and Control
// (image::graphemeClasses 0 to 3): spanGrapheme takes ASCII without reading its class, and no
// Unicode version gives ASCII another. The message names the first line that lists it.
bool checkAsciiClasses(const std::vector<Input>& inputs, const std::vector<std::uint8_t>& numbers,
                       std::string& error) {
    for (std::uint32_t cp = 0; cp < 0x80; ++cp) {
        if (numbers[cp] <= 3) {
            continue;
        }
        std::string where;
        for (const Input& input : inputs) {
            for (const auto* lines : {&input.file.lines, &input.file.valued, &input.file.missing}) {
                for (const PropertyLine& l : *lines) {
                    if (where.empty() && l.first <= cp && cp <= l.last) {
                        where = input.source->path + ":" + std::to_string(l.line) + ": ";
                    }
                }
            }
        }
        error = where + codepointText(cp) + " is of the grapheme class " +
                std::string(image::graphemeClasses[numbers[cp]].longName) +
                ": an ASCII code point is Other, CR, LF or Control in every Unicode version, "
                "which spanGrapheme relies on";
        return false;
    }
    return true;
}

// checkGraphemeInputs refuses a version whose rules are not those that --graphemes builds, and an
// input that gives none of the three properties.
bool checkGraphemeInputs(const std::vector<Input>& inputs, const std::string& version,
                         std::string& error) {
    if (!version.empty() && versionBefore(version, 11, 0)) {
        error = "the grapheme cluster rules of Unicode " + version +
                " are not those of 11.0 and later, which --graphemes builds";
        return false;
    }
    for (const Input& input : inputs) {
        if (!input.aliases &&
            (input.unicodeData || (!givesValues(input, "Grapheme_Cluster_Break") &&
                                   !givesValues(input, "Indic_Conjunct_Break") &&
                                   !namesProperty(input.file, "Extended_Pictographic")))) {
            error = input.source->path +
                    ": gives none of Grapheme_Cluster_Break, Extended_Pictographic and "
                    "Indic_Conjunct_Break";
            return false;
        }
    }
    return true;
}

// breakValues gives each code point the rules' Grapheme_Cluster_Break value; without an
// @missing line, the code points that no line lists are Other.
bool breakValues(const std::vector<Input>& inputs, std::vector<image::GraphemeBreak>& breakOf,
                 std::string& error) {
    PropertyValues gcb;
    if (!readValues(inputs, "Grapheme_Cluster_Break", gcb, error, false)) {
        error += " (give GraphemeBreakProperty.txt)";
        return false;
    }
    std::vector<image::GraphemeBreak> valueOf; // of each of the inputs' values
    for (const auto& names : gcb.names) {
        const std::string& longName = names.first; // a lambda cannot take a structured binding
        if (longName.empty()) {
            valueOf.push_back(image::GraphemeBreak::other);
            continue;
        }
        const auto* known =
            std::find_if(std::begin(image::graphemeBreakNames), std::end(image::graphemeBreakNames),
                         [&](const image::ValueName& n) {
                             return image::looseEqual(n.longName, longName) ||
                                    image::looseEqual(n.shortName, longName);
                         });
        if (known == std::end(image::graphemeBreakNames)) {
            error = "Grapheme_Cluster_Break " + quoted(longName) +
                    " is not a value that the grapheme cluster rules of Unicode 11.0 and later use";
            return false;
        }
        valueOf.push_back(
            static_cast<image::GraphemeBreak>(known - std::begin(image::graphemeBreakNames)));
    }
    breakOf.resize(codepointLimit);
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        breakOf[cp] = valueOf[gcb.numbers[cp]];
    }
    return true;
}

// conjunctValues gives each code point its Indic_Conjunct_Break value, None where no input gives
// one, which a version from 15.1 on must.
bool conjunctValues(const std::vector<Input>& inputs, const std::string& version,
                    std::vector<image::ConjunctBreak>& conjunctOf, std::string& error) {
    conjunctOf.assign(codepointLimit, image::ConjunctBreak::none);
    if (std::none_of(inputs.begin(), inputs.end(), [](const Input& input) {
            return givesValues(input, "Indic_Conjunct_Break");
        })) {
        if (!version.empty() && !versionBefore(version, 15, 1)) {
            error = "no input gives Indic_Conjunct_Break, which Unicode " + version +
                    " has (from 15.1 on): give its DerivedCoreProperties.txt";
            return false;
        }
        return true;
    }
    PropertyValues incb;
    if (!readValues(inputs, "Indic_Conjunct_Break", incb, error, false)) {
        return false;
    }
    std::vector<image::ConjunctBreak> valueOf;
    for (const auto& names : incb.names) {
        const std::string& longName = names.first;
        if (longName.empty()) {
            valueOf.push_back(image::ConjunctBreak::none);
            continue;
        }
        const auto* known =
            std::find_if(std::begin(image::conjunctBreakNames), std::end(image::conjunctBreakNames),
                         [&](std::string_view n) { return image::looseEqual(n, longName); });
        if (known == std::end(image::conjunctBreakNames)) {
            error = "Indic_Conjunct_Break " + quoted(longName) +
                    " is not a value that the grapheme cluster rules use (None, Consonant, "
                    "Extend, Linker)";
            return false;
        }
        valueOf.push_back(
            static_cast<image::ConjunctBreak>(known - std::begin(image::conjunctBreakNames)));
    }
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        conjunctOf[cp] = valueOf[incb.numbers[cp]];
    }
    return true;
}

// pictographicCodePoints marks the code points that the inputs give Extended_Pictographic.
bool pictographicCodePoints(const std::vector<Input>& inputs, std::vector<bool>& isPictographic,
                            std::string& error) {
    std::vector<CodeRange> pictographic;
    for (const Input& input : inputs) {
        if (!input.aliases && !input.unicodeData &&
            namesProperty(input.file, "Extended_Pictographic")) {
            appendPropertyRanges(input.file, "Extended_Pictographic", 1, pictographic);
        }
    }
    if (pictographic.empty()) {
        error = "no input gives the binary property Extended_Pictographic (give emoji-data.txt)";
        return false;
    }
    isPictographic.assign(codepointLimit, false);
    for (const CodeRange& r : pictographic) {
        std::fill(isPictographic.begin() + static_cast<std::ptrdiff_t>(r.first),
                  isPictographic.begin() + static_cast<std::ptrdiff_t>(r.last) + 1, true);
    }
    return true;
}

// graphemeNumbers gives each code point its class of the extended grapheme cluster rules
// (image::graphemeClasses) from the inputs' Grapheme_Cluster_Break, Extended_Pictographic and
// Indic_Conjunct_Break (which Unicode has from 15.1 on). It returns false with a message in error
// for a version before 11.0, a property that no input gives, a Grapheme_Cluster_Break value that
// the rules of 11.0 on do not use, a code point whose three values no class combines, and an
// ASCII code point of a class that spanGrapheme does not read (checkAsciiClasses).
bool graphemeNumbers(const std::vector<Input>& inputs, const std::string& version,
                     std::vector<std::uint8_t>& numbers, std::string& error) {
    std::vector<image::GraphemeBreak> breakOf;
    std::vector<image::ConjunctBreak> conjunctOf;
    std::vector<bool> isPictographic;
    if (!checkGraphemeInputs(inputs, version, error) || !breakValues(inputs, breakOf, error) ||
        !conjunctValues(inputs, version, conjunctOf, error) ||
        !pictographicCodePoints(inputs, isPictographic, error)) {
        return false;
    }
    numbers.assign(codepointLimit, 0);
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        const image::GraphemeBreak b = breakOf[cp];
        const auto* c =
            std::find_if(std::begin(image::graphemeClasses), std::end(image::graphemeClasses),
                         [&](const image::GraphemeClass& g) {
                             return g.gcb == b && g.pictographic == isPictographic[cp] &&
                                    g.incb == conjunctOf[cp];
                         });
        if (c == std::end(image::graphemeClasses)) {
            error = codepointText(cp) + " has Grapheme_Cluster_Break=" +
                    std::string(image::graphemeBreakNames[static_cast<unsigned>(b)].longName) +
                    (isPictographic[cp] ? ", Extended_Pictographic" : "") +
                    " and Indic_Conjunct_Break=" +
                    std::string(image::conjunctBreakNames[static_cast<unsigned>(conjunctOf[cp])]) +
                    ", which no class of the grapheme cluster rules combines";
            return false;
        }
        numbers[cp] = static_cast<std::uint8_t>(c - std::begin(image::graphemeClasses));
    }
    return checkAsciiClasses(inputs, numbers, error);
}

} // namespace

bool buildGraphemeTable(const BuildInputs& in, const BuildRequest& request,
                        std::vector<unsigned char>& table, std::string& error) {
    std::vector<std::uint8_t> numbers;
    if (!graphemeNumbers(in.inputs, in.version, numbers, error)) {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> names;
    for (const image::GraphemeClass& c : image::graphemeClasses) {
        names.emplace_back(c.longName, c.shortName);
    }
    const std::vector<image::Range> entries = collectRanges(numbers);
    table = encodeTable(entries, request.encoding);
    // spanGrapheme reads the classes of a text's code points, whose loads do not wait for
    // one another: a paged BMP costs it little and saves a third of the table.
    if (request.accelerator) {
        appendValueAccelerator(table, entries, true);
    }
    appendValuesDescription(table, in.version, image::graphemeProperty, names);
    return true;
}

} // namespace tools
} // namespace tavo
