// The comparison of spanWord's segments with a peer's (ICU's BreakIterator, Intl.Segmenter),
// boundaries and word-likeness, skipping what the peer finds with its dictionaries. Header-only;
// its users link tavo_tablekit.
#ifndef TAVO_TEST_WORD_ORACLE_H
#define TAVO_TEST_WORD_ORACLE_H

#include "words.h"

#include <map>
#include <string>
#include <vector>

namespace tavo {
namespace test {

// WordTally counts what a comparison found.
struct WordTally {
    std::size_t boundaries = 0;
    std::size_t skipped = 0;
    std::size_t differ = 0;
    std::size_t segments = 0;
    std::size_t statusQuirks = 0;
    std::size_t likeDiffer = 0;
    std::size_t atSign = 0;
    std::string first;
};

// compareWords holds our segments of a text of `units` code units (of code points `points`,
// whose unit offsets are `at`) to a peer's, skipping the boundaries near a code point that the
// peer reads with a dictionary (dictionary[i]), and counting apart those near an '@' where
// tailoredAt is set.
inline void compareWords(const PropTable& table, const std::vector<Segment>& ours,
                         const std::vector<Segment>& theirs,
                         const std::vector<std::uint32_t>& points,
                         const std::vector<std::size_t>& at, std::size_t units,
                         const std::vector<bool>& dictionary, bool tailoredAt, WordTally& t,
                         const std::string& what) {
    // Whether a boundary lies next to a dictionary letter, or two code points from one (marks
    // aside), where the rules' lookahead and lookbehind (WB6, WB7) would read it.
    std::vector<bool> nearDictionary(units + 1, false);
    std::vector<std::size_t> index(units + 1, 0);
    const auto classOf = [&](std::size_t i) { return table.valueName(table.getProps(points[i])); };
    const auto mark = [&](std::size_t i) {
        const std::string_view c = classOf(i);
        return c == "Extend" || c == "Format" || c == "ZWJ";
    };
    const auto unitAt = [&](std::size_t i) { return i < points.size() ? at[i] : units; };
    // ICU's '@', which joins as ExtendNumLet does in some places and not in others: the
    // boundaries near one that differ are counted apart.
    std::vector<bool> nearAt(units + 1, false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        index[at[i]] = i;
        if (!dictionary[i] && !(tailoredAt && points[i] == '@')) {
            continue;
        }
        std::vector<bool>& near = points[i] == '@' ? nearAt : nearDictionary;
        std::size_t j = i;
        for (int left = 3; left > 0; --left) { // back over two code points and their marks
            near[unitAt(j)] = true;
            while (j > 0 && mark(j - 1)) {
                near[unitAt(--j)] = true;
            }
            if (j == 0) {
                break;
            }
            --j;
        }
        near[unitAt(j)] = true;
        j = i + 1;
        for (int right = 3; right > 0 && j <= points.size(); --right) {
            near[unitAt(j)] = true;
            while (j < points.size() && mark(j)) {
                near[unitAt(++j)] = true;
            }
            ++j;
        }
    }
    std::map<std::size_t, bool> icuEnd;
    for (const Segment& s : theirs) {
        icuEnd[s.end] = s.like;
    }
    std::map<std::size_t, bool> ourEnd;
    for (const Segment& s : ours) {
        ourEnd[s.end] = s.like;
    }
    // note keeps the first difference, with the code points around unit u.
    const auto note = [&](const std::string& m, std::size_t u) {
        if (!t.first.empty()) {
            return;
        }
        t.first = what + ": " + m + ":";
        std::size_t i = 0;
        while (i < points.size() && at[i] < u) {
            ++i;
        }
        for (std::size_t k = i >= 4 ? i - 4 : 0; k < points.size() && k < i + 4; ++k) {
            t.first += std::string(k == i ? " |" : "") + " " + tools::codepointText(points[k]) +
                       " (" + std::string(classOf(k)) + ")";
        }
    };
    for (std::size_t u = 1; u <= units; ++u) {
        const bool a = ourEnd.count(u) != 0;
        const bool b = icuEnd.count(u) != 0;
        if (!a && !b) {
            continue;
        }
        if (nearDictionary[u]) {
            ++t.skipped;
            continue;
        }
        ++t.boundaries;
        if (a != b && nearAt[u]) {
            ++t.atSign;
        } else if (a != b) {
            ++t.differ;
            note("a boundary at unit " + std::to_string(u) +
                     (a ? " here, not in the peer" : " in the peer, not here"),
                 u);
        }
    }
    // Word-likeness of the segments that both find, with no dictionary letter in them.
    std::size_t start = 0;
    for (const Segment& s : ours) {
        const auto it = icuEnd.find(s.end);
        bool clean = it != icuEnd.end() && (start == 0 || icuEnd.count(start) != 0);
        for (std::size_t u = start; clean && u <= s.end; ++u) {
            clean = !nearDictionary[u];
        }
        for (std::size_t u = start + 1; clean && u < s.end; ++u) {
            clean = ourEnd.count(u) == 0 && icuEnd.count(u) == 0;
        }
        if (clean) {
            ++t.segments;
            if (it->second != s.like) {
                // the peer's status quirks (ICU's): an ExtendNumLet in the segment, a ZWJ sequence,
                // or the apostrophe that WB7a joins to a Hebrew letter.
                bool quirk = false;
                for (std::size_t i = index[start]; i < points.size() && at[i] < s.end; ++i) {
                    const std::string_view v = classOf(i);
                    quirk =
                        quirk || v == "ExtendNumLet" || v == "Single_Quote" || points[i] == 0x200D;
                }
                if (quirk) {
                    ++t.statusQuirks;
                } else {
                    ++t.likeDiffer;
                    note("the segment " + std::to_string(start) + ".." + std::to_string(s.end) +
                             " is " +
                             (s.like ? "word-like here, not in the peer"
                                     : "word-like in the peer, not here"),
                         start);
                }
            }
        }
        start = s.end;
    }
}

} // namespace test
} // namespace tavo

#endif
