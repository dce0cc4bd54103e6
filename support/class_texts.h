// Random text drawn from every value of a table of values, for the tests that hold spanGrapheme
// to other implementations: code points of a class chosen at random, in runs of one to three, so
// that the sequences the grapheme cluster rules join (regional indicators, jamo, ZWJ after
// pictographs, conjuncts) come up. Header-only.
#ifndef TAVO_TEST_CLASS_TEXTS_H
#define TAVO_TEST_CLASS_TEXTS_H

#include "tavo.h"

#include <cstdint>
#include <random>
#include <vector>

namespace tavo {
namespace test {

class ClassTexts {
public:
    // ClassTexts groups every code point but the surrogates by its value in table.
    explicit ClassTexts(const PropTable& table) {
        std::vector<std::vector<std::uint32_t>> byValue(256);
        for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (cp < 0xD800 || cp > 0xDFFF) {
                byValue[table.getProps(cp)].push_back(cp);
            }
        }
        for (std::vector<std::uint32_t>& c : byValue) {
            if (!c.empty()) {
                classes_.push_back(std::move(c));
            }
        }
    }

    // classes is how many values the table gives some code point.
    std::size_t classes() const { return classes_.size(); }

    // draw returns at least length code points.
    std::vector<std::uint32_t> draw(std::mt19937& rng, std::size_t length) const {
        std::vector<std::uint32_t> points;
        while (points.size() < length) {
            const std::vector<std::uint32_t>& c = classes_[rng() % classes_.size()];
            for (std::size_t k = 1 + rng() % 3; k > 0; --k) {
                points.push_back(c[rng() % c.size()]);
            }
        }
        return points;
    }

private:
    std::vector<std::vector<std::uint32_t>> classes_;
};

} // namespace test
} // namespace tavo

#endif
