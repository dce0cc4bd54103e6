// The table of word classes that spanWord reads (build --words): each code point's class of the
// word boundary rules (image::wordClasses), from its Word_Break, Extended_Pictographic and, for
// Word_Break Other, Alphabetic.
#include "tablekit.h"

#include "word_classes.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace tavo {
namespace tools {

bool wordNumbers(const WordInputs& in, std::vector<std::uint8_t>& numbers, std::string& error) {
    // The rules' value of each of the inputs' values; without an @missing line, the code points
    // that no line lists are Other.
    std::vector<image::WordBreak> breakOf;
    for (const std::string& name : in.breakNames) {
        if (name.empty()) {
            breakOf.push_back(image::WordBreak::other);
            continue;
        }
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
        breakOf.push_back(static_cast<image::WordBreak>(known - std::begin(image::wordBreakNames)));
    }
    numbers.assign(codepointLimit, 0);
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        const image::WordBreak b = breakOf[in.breakNumbers[cp]];
        const bool pict = !in.pictographic.empty() && in.pictographic[cp];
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
        numbers[cp] = static_cast<std::uint8_t>(c - std::begin(image::wordClasses));
    }
    return true;
}

} // namespace tools
} // namespace tavo
