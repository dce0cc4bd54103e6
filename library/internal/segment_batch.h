// The batches of tavo::words and tavo::graphemes: a loop that walks the text's code points once,
// each through one transition of a table of state x class (the next state, and a bit where a
// segment ends before the code point), writing the ends without a branch into the batch's
// buffer, which the range's iterator then pops. Internal to the library.
#ifndef TAVO_SEGMENT_BATCH_H
#define TAVO_SEGMENT_BATCH_H

#include "grapheme_rules.h"
#include "word_rules.h"

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace batch {

using rules::codepoint;
using rules::quickCodePoint;
using rules::unitOf;
inline constexpr unsigned boundaryBit = 0x80;

// GraphemeSteps is the machine of grapheme_rules.h as transitions: state 0 is the start of a
// text, state s + 1 the machine's state s.
struct GraphemeSteps {
    std::uint8_t step[rules::maxStates + 1][rules::columns] = {};
};

constexpr GraphemeSteps makeGraphemeSteps() noexcept {
    GraphemeSteps g;
    const rules::Machine& m = rules::machine;
    for (unsigned c = 0; c < rules::columns; ++c) {
        g.step[0][c] = static_cast<std::uint8_t>(m.start[c] + 1);
    }
    for (unsigned s = 0; s < m.states; ++s) {
        for (unsigned c = 0; c < rules::columns; ++c) {
            g.step[s + 1][c] = m.next[s][c] != rules::ends
                                   ? static_cast<std::uint8_t>(m.next[s][c] + 1)
                                   : static_cast<std::uint8_t>((m.start[c] + 1) | boundaryBit);
        }
    }
    return g;
}
inline constexpr GraphemeSteps graphemeSteps = makeGraphemeSteps();
static_assert(rules::machine.states + 1 < boundaryBit, "grapheme states fit beside the bit");

// The two sets of rules as the loop reads them: the transitions, the word-likeness of each class,
// the states from which a segment is pending (none for clusters), and the state after an
// ill-formed sequence, which ends before any code point (that of a line feed, class 2 in both).
struct WordRules {
    static constexpr bool pends = true;
    static const std::uint8_t* row(unsigned state) noexcept {
        return wordrules::machine.step8[state];
    }
    static bool like(unsigned c) noexcept { return wordrules::machine.like[c]; }
    static constexpr unsigned firstPending = wordrules::machine.firstPending;
    static constexpr unsigned afterIllFormed = wordrules::machine.start[2];
};

struct GraphemeRules {
    static constexpr bool pends = false;
    static const std::uint8_t* row(unsigned state) noexcept { return graphemeSteps.step[state]; }
    static bool like(unsigned) noexcept { return false; }
    static constexpr unsigned firstPending = 0xFF;
    static constexpr unsigned afterIllFormed = rules::machine.start[2] + 1u;
};

// fill finds the next batch of segments of b's text from where the last one stopped, with the
// classes that `reader` reads: at most segmentBatchSize, none once the text is done.
template <typename Rules, typename Classes, typename Unit>
void fill(const Classes& reader, detail::SegmentBatch<Unit>& b) noexcept {
    const Classes of = reader;
    const Unit* const s = b.text;
    const std::size_t n = b.size;
    std::size_t pos = b.scan;
    unsigned state = b.state;
    unsigned openLike = b.openLike ? 1 : 0;
    unsigned k = 0;
    std::size_t* const ends = b.ends;
    bool* const like = b.like;
    constexpr unsigned room = detail::segmentBatchSize - 2;
    while (pos < n && k < room) {
        std::size_t length = 1;
        std::uint32_t cp = unitOf(s[pos]);
        if (cp >= 0x80) {
            cp = quickCodePoint(s, n, pos, length);
        }
        if (Rules::pends && TAVO_RARELY(state >= Rules::firstPending)) {
            // A letter or a number, and a mark after it, wait for what follows.
            const unsigned c = cp == illFormed ? 2u : of.of(cp);
            const unsigned next =
                cp == illFormed ? wordrules::fallsBack : wordrules::machine.next[state][c];
            if (next == wordrules::fallsBack) {
                ends[k] = b.pendingAt;
                like[k] = openLike != 0;
                ++k;
                openLike = 0;
                state = b.pendingState;
                continue; // the code point again, after the mark's segment
            }
            if (next < Rules::firstPending) {
                openLike |= Rules::like(c) ? 1u : 0u;
            } else {
                b.pendingState = wordrules::machine.next[b.pendingState][c];
            }
            state = next;
            pos += length;
            continue;
        }
        if (TAVO_RARELY(cp == illFormed)) {
            ends[k] = pos;
            like[k] = openLike != 0;
            k += state != 0 ? 1 : 0;
            openLike = 0;
            state = Rules::afterIllFormed;
            pos += codepoint(s + pos, n - pos);
            continue;
        }
        const unsigned c = of.of(cp);
        const unsigned t = Rules::row(state)[c];
        const unsigned boundary = t >> 7;
        ends[k] = pos;
        like[k] = openLike != 0;
        k += boundary;
        openLike = (openLike & (boundary ^ 1u)) | (Rules::like(c) ? 1u : 0u);
        state = t & 0x7Fu;
        if (Rules::pends && TAVO_RARELY(state >= Rules::firstPending)) {
            b.pendingAt = pos;
            b.pendingState = wordrules::machine.start[c];
        }
        pos += length;
    }
    if (pos >= n && state != 0) {
        // The text's last segment, or a pending one's two.
        if (Rules::pends && state >= Rules::firstPending) {
            ends[k] = b.pendingAt;
            like[k] = openLike != 0;
            ++k;
            openLike = 0;
        }
        ends[k] = n;
        like[k] = openLike != 0;
        ++k;
        state = 0;
    }
    b.scan = pos;
    b.state = state;
    b.openLike = openLike != 0;
    b.count = k;
    b.at = 0;
}

} // namespace batch
} // namespace tavo

#endif // TAVO_SEGMENT_BATCH_H
