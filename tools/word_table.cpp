// The table of word classes that spanWord reads (build --words): each code point's class of the
// word boundary rules (image::wordClasses), from its Word_Break, Extended_Pictographic and, for
// Word_Break Other, Alphabetic.
#include "build_inputs.h"

#include "word_classes.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace tavo {
namespace tools {

// Works in two steps: first each distinct Word_Break name of the inputs is translated to the
// rules' value, then each code point looks its value up by number and is matched to a class. On
// failure numbers may be partly filled.
bool wordNumbers(const WordInputs& in, std::vector<std::uint8_t>& numbers, std::string& error) {
    // The rules' value of each of the inputs' values; without an @missing line, the code points
    // that no line lists are Other.
    std::vector<image::WordBreak> breakOf;
    for (const std::string& name : in.breakNames) {
        if (name.empty()) {
            breakOf.push_back(image::WordBreak::other);
            continue;
        }
        // Either the long or the short name matches, under the loose comparison of looseEqual.
        const auto* known = std::find_if(
            std::begin(image::wordBreakNames), std::end(image::wordBreakNames),
            [&](const image::ValueName& n) {
                return image::looseEqual(n.longName, name) || image::looseEqual(n.shortName, name);
            });
        if (known == std::end(image::wordBreakNames)) {
            error = "Word_Break \"" + name +
                    "\" is not a value that the word boundary rules of Unicode 11.0 and later use";
            return false;
        }
        // The position in wordBreakNames is the enum value, so that array must keep the order of
        // image::WordBreak.
        breakOf.push_back(static_cast<image::WordBreak>(known - std::begin(image::wordBreakNames)));
    }
    numbers.assign(codepointLimit, 0);
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        // breakNumbers holds indexes into breakNames, and breakOf has one entry for each name in
        // the same order, so no name is compared per code point.
        const image::WordBreak b = breakOf[in.breakNumbers[cp]];
        // An empty vector means that the property is set for no code point.
        const bool pict = !in.pictographic.empty() && in.pictographic[cp];
        // Alphabetic counts only where it decides the class. A letter with Word_Break=ALetter is
        // Alphabetic too, but is looked up with alpha false, so the classes need no entry for that
        // pair.
        const bool alpha =
            b == image::WordBreak::other && !pict && !in.alphabetic.empty() && in.alphabetic[cp];
        const auto* c =
            std::find_if(std::begin(image::wordClasses), std::end(image::wordClasses),
                         [&](const image::WordClass& w) {
                             return w.wb == b && w.pictographic == pict && w.alphabetic == alpha;
                         });
        if (c == std::end(image::wordClasses)) {
            error = codepointText(cp) + " has Word_Break=" +
                    std::string(image::wordBreakNames[static_cast<unsigned>(b)].longName) +
                    " and Extended_Pictographic, which no class of the word boundary rules "
                    "combines";
            return false;
        }
        // The number stored is the index in wordClasses; buildWordTable lists the class names in
        // that same order.
        numbers[cp] = static_cast<std::uint8_t>(c - std::begin(image::wordClasses));
    }
    return true;
}

namespace {

// readWordInputs gathers from the inputs each code point's Word_Break, Extended_Pictographic and
// Alphabetic, as wordNumbers combines them.
bool readWordInputs(const BuildInputs& in, WordInputs& word, std::string& error) {
    // Word_Break, Extended_Pictographic and Alphabetic, which word_table.cpp combines.
    if (!in.version.empty() && versionBefore(in.version, 11, 0)) {
        // The check is skipped when the version is unknown, that is, empty.
        error = "the word boundary rules of Unicode " + in.version +
                " are not those of 11.0 and later, which --words builds";
        return false;
    }
    std::vector<CodeRange> pictographic;
    std::vector<CodeRange> alphabetic;
    for (const Input& input : in.inputs) {
        if (input.aliases) {
            continue;
        }
        const bool pict = !input.unicodeData && namesProperty(input.file, "Extended_Pictographic");
        const bool alpha = !input.unicodeData && namesProperty(input.file, "Alphabetic");
        // Each input must contribute something, so a UnicodeData.txt is refused here instead of
        // being ignored.
        if (input.unicodeData || (!givesValues(input, "Word_Break") && !pict && !alpha)) {
            error = input.source->path +
                    ": gives none of Word_Break, Extended_Pictographic and Alphabetic";
            return false;
        }
        // Not an either-or with the next test: one file may give both properties, and several
        // files may add to the same list.
        if (pict) {
            appendPropertyRanges(input.file, "Extended_Pictographic", 1, pictographic);
        }
        if (alpha) {
            appendPropertyRanges(input.file, "Alphabetic", 1, alphabetic);
        }
    }
    PropertyValues wb;
    if (!readValues(in.inputs, "Word_Break", wb, error, false)) {
        error += " (give WordBreakProperty.txt)";
        return false;
    }
    // Extended_Pictographic is required, while Alphabetic may be absent: its flags then stay empty
    // and wordNumbers takes it as false throughout.
    if (pictographic.empty()) {
        error = "no input gives the binary property Extended_Pictographic (give emoji-data.txt)";
        return false;
    }
    // The order must be kept, since the numbers moved below index this list.
    for (const auto& names : wb.names) {
        word.breakNames.push_back(names.first);
    }
    word.breakNumbers = std::move(wb.numbers);
    // The pairs hold pointers, so the loop fills the vectors of word itself and not copies.
    for (const auto& [ranges, flags] :
         {std::pair{&pictographic, &word.pictographic}, std::pair{&alphabetic, &word.alphabetic}}) {
        if (ranges->empty()) {
            continue;
        }
        flags->assign(codepointLimit, false);
        for (const CodeRange& r : *ranges) {
            // last is inclusive, hence the + 1: 0041..005A sets 26 flags.
            std::fill(flags->begin() + static_cast<std::ptrdiff_t>(r.first),
                      flags->begin() + static_cast<std::ptrdiff_t>(r.last) + 1, true);
        }
    }
    return true;
}

} // namespace

// table is assigned only after the inputs have been read and combined, so a failure leaves it
// unchanged.
bool buildWordTable(const BuildInputs& in, const BuildRequest& request,
                    std::vector<unsigned char>& table, std::string& error) {
    WordInputs word;
    if (!readWordInputs(in, word, error)) {
        return false;
    }
    std::vector<std::uint8_t> numbers;
    if (!wordNumbers(word, numbers, error)) {
        return false;
    }
    // Name n belongs to class number n, so this order must match the indexes that wordNumbers
    // stored.
    std::vector<std::pair<std::string, std::string>> names;
    for (const image::WordClass& c : image::wordClasses) {
        names.emplace_back(c.longName, c.shortName);
    }
    const std::vector<image::Range> entries = collectRanges(numbers);
    // This assignment replaces what table held, so it must come before the accelerator and the
    // description, which are appended to it.
    table = encodeTable(entries, request.encoding);
    if (request.accelerator) {
        appendValueAccelerator(table, entries, true);
    }
    appendValuesDescription(table, in.version, image::wordProperty, names);
    return true;
}

} // namespace tools
} // namespace tavo
