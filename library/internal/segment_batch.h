// The batches of tavo::words and tavo::graphemes: a loop that walks the text's code points once,
// each through one transition of a table of state x class (the next state, and a bit where a
// segment ends before the code point), writing the ends without a branch into the batch's
// buffer, which the range's iterator then pops. Internal to the library.
#ifndef TAVO_SEGMENT_BATCH_H
#define TAVO_SEGMENT_BATCH_H

#include "grapheme_rules.h"
#include "tavo.h"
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
// text, state s + 1 the machine's state s. asciiEnds[s] is true where a cluster in state s ends
// before an ASCII code point (and for state 0, where none is open).
struct GraphemeSteps {
    std::uint8_t step[rules::maxStates + 1][rules::columns] = {};
    bool asciiEnds[rules::maxStates + 1] = {};
};

constexpr GraphemeSteps makeGraphemeSteps() noexcept {
    GraphemeSteps g;
    const rules::Machine& m = rules::machine;
    for (unsigned c = 0; c < rules::columns; ++c) {
        g.step[0][c] = static_cast<std::uint8_t>(m.start[c] + 1);
    }
    g.asciiEnds[0] = true;
    for (unsigned s = 0; s < m.states; ++s) {
        for (unsigned c = 0; c < rules::columns; ++c) {
            g.step[s + 1][c] = m.next[s][c] != rules::ends
                                   ? static_cast<std::uint8_t>(m.next[s][c] + 1)
                                   : static_cast<std::uint8_t>((m.start[c] + 1) | boundaryBit);
        }
        g.asciiEnds[s + 1] = m.endsBeforeAscii[s];
    }
    return g;
}
inline constexpr GraphemeSteps graphemeSteps = makeGraphemeSteps();
static_assert(rules::machine.states + 1 < boundaryBit, "grapheme states fit beside the bit");

// Flat is a machine's transitions as the loop reads them: for a state at offset s (its number
// times the columns) and a class c, next[s + c] is the offset of the state that follows and
// bound[s + c] 1 where a segment ends before the code point. The offset that the load gives is
// the next load's index, with no other operation between them.
template <unsigned States>
struct Flat {
    std::uint16_t next[States * rules::columns] = {};
    std::uint8_t bound[States * rules::columns] = {};
};

template <unsigned States, typename Step>
constexpr Flat<States> flatten(const Step& step) noexcept {
    Flat<States> f;
    for (unsigned s = 0; s < States; ++s) {
        for (unsigned c = 0; c < rules::columns; ++c) {
            const unsigned t = step(s, c);
            f.next[s * rules::columns + c] =
                static_cast<std::uint16_t>((t & 0x7Fu) * rules::columns);
            f.bound[s * rules::columns + c] = static_cast<std::uint8_t>(t >> 7);
        }
    }
    return f;
}

static_assert(wordrules::columns == rules::columns, "one width of rows");
inline constexpr unsigned wordStates = wordrules::machine.states;
inline constexpr Flat<wordStates> wordFlat = flatten<wordStates>(
    [](unsigned s, unsigned c) { return unsigned{wordrules::machine.step8[s][c]}; });
inline constexpr unsigned graphemeStates = rules::machine.states + 1;
inline constexpr Flat<graphemeStates> graphemeFlat = flatten<graphemeStates>(
    [](unsigned s, unsigned c) { return unsigned{graphemeSteps.step[s][c]}; });

// The two sets of rules as the loop reads them: the transitions, the word-likeness of each class,
// the states from which a segment is pending (none for clusters), and the state after an
// ill-formed sequence, which ends before any code point (that of a line feed, class 2 in both).
struct WordRules {
    static constexpr bool words = true;
    static constexpr const Flat<wordStates>& flat = wordFlat;
    static unsigned like(unsigned c) noexcept { return wordrules::machine.like[c] ? 1u : 0u; }
    static constexpr unsigned firstPending = wordrules::machine.firstPending;
    static constexpr unsigned afterIllFormed = wordrules::machine.start[2];
};

struct GraphemeRules {
    static constexpr bool words = false;
    static constexpr const Flat<graphemeStates>& flat = graphemeFlat;
    static unsigned like(unsigned) noexcept { return 0; }
    static constexpr unsigned firstPending = 0xFFFF;
    static constexpr unsigned afterIllFormed = rules::machine.start[2] + 1u;
};

// LowClasses is the classes that a reader gives, read once: of U+0000..U+2FFF (the alphabets and
// abugidas, Hangul jamo, the general punctuation with ZWJ, the symbols), then of the emoji blocks
// U+1F000..U+1FAFF, 14.8 KB. lowClass reads them, and the reader past them.
inline constexpr std::uint32_t lowLimit = 0x3000;
inline constexpr std::uint32_t emojiFirst = 0x1F000;
inline constexpr std::uint32_t emojiCount = 0xB00;
struct LowClasses {
    unsigned char of[lowLimit + emojiCount] = {};
    template <typename Classes>
    explicit LowClasses(const Classes& reader) noexcept {
        for (std::uint32_t cp = 0; cp < lowLimit; ++cp) {
            of[cp] = static_cast<unsigned char>(reader.of(cp));
        }
        for (std::uint32_t i = 0; i < emojiCount; ++i) {
            of[lowLimit + i] = static_cast<unsigned char>(reader.of(emojiFirst + i));
        }
    }
};

template <typename Classes>
TAVO_ALWAYS_INLINE unsigned lowClass(const Classes& of, const unsigned char* low,
                                     std::uint32_t cp) noexcept {
    if (low != nullptr) {
        if (cp < lowLimit) {
            return low[cp];
        }
        if (cp - emojiFirst < emojiCount) {
            return low[lowLimit + (cp - emojiFirst)];
        }
    }
    return of.of(cp);
}

// fill finds the next batch of segments of b's text from b.start on, with the classes that
// `reader` reads (and those of low, a LowClasses' where not null), and takes the first.
// It stops after at most segmentBatchSize segments, at the end of the text, or for clusters
// before two ASCII code points once it holds asciiAfter, which the range's loop takes one by
// one inline.
template <typename Rules, typename Classes, typename Unit>
void fill(const Classes& reader, const unsigned char* low, detail::SegmentBatch<Unit>& b) noexcept {
    const Classes of = reader;
    const Unit* const s = b.text;
    const std::size_t n = b.size;
    std::size_t pos = b.scan;
    unsigned state = b.state;
    unsigned openLike = b.openLike ? 1 : 0;
    if (pos <= b.start) { // a fresh start at a boundary
        pos = b.start;
        state = 0;
        openLike = 0;
    }
    unsigned k = 0;
    std::size_t* const ends = b.ends;
    bool* const like = b.like;
    constexpr unsigned room = detail::segmentBatchSize - 2;
    constexpr unsigned ill = 0xFF;
    // The state is an offset into the rows of Rules::flat.
    constexpr unsigned columns = rules::columns;
    constexpr unsigned pendingFrom = Rules::firstPending * columns;
    // Clusters stop the batch before ASCII once it holds one: the loop takes ASCII faster inline
    // than the batch does (24 made the emoji text 30% slower).
    constexpr unsigned asciiAfter = 1;
    while (pos < n && k < room) {
        std::size_t length = 1;
        std::uint32_t cp = unitOf(s[pos]);
        unsigned c = 0;
        if constexpr (sizeof(Unit) == 1) {
            if (cp < 0x80) {
                if constexpr (!Rules::words) {
                    // Two ASCII code points, the first not CR, at a boundary: the loop's own.
                    if (pos + 1 < n && unitOf(s[pos + 1]) < 0x80 && cp != '\r' &&
                        graphemeSteps.asciiEnds[state / columns] && k >= asciiAfter) {
                        ends[k++] = pos;
                        state = 0;
                        break;
                    }
                }
                c = low != nullptr ? low[cp] : of.of(cp);
            } else {
                cp = quickCodePoint(s, n, pos, length);
                c = cp == detail::badSequence ? ill : lowClass(of, low, cp);
            }
        } else {
            if constexpr (!Rules::words) {
                if (cp < 0x80 && pos + 1 < n && unitOf(s[pos + 1]) < 0x80 && cp != '\r' &&
                    graphemeSteps.asciiEnds[state / columns] && k >= asciiAfter) {
                    ends[k++] = pos;
                    state = 0;
                    break;
                }
            }
            if (TAVO_RARELY((cp & 0xF800) == 0xD800)) {
                // A pair (or a lone surrogate): only here can it be an emoji's.
                cp = quickCodePoint(s, n, pos, length);
                c = cp == detail::badSequence ? ill : lowClass(of, low, cp);
            } else {
                c = low != nullptr && cp < lowLimit ? low[cp] : of.of(cp);
            }
        }
        if (Rules::words && TAVO_RARELY(state >= pendingFrom)) {
            // A letter or a number, and a mark after it, wait for what follows.
            const unsigned next =
                c == ill ? wordrules::fallsBack : wordrules::machine.next[state / columns][c];
            if (next == wordrules::fallsBack) {
                ends[k] = b.pendingAt;
                like[k] = openLike != 0;
                ++k;
                openLike = 0;
                state = b.pendingState * columns;
                continue; // the code point again, after the mark's segment
            }
            if (next < Rules::firstPending) {
                openLike |= Rules::like(c);
            } else {
                b.pendingState = wordrules::machine.next[b.pendingState][c];
            }
            state = next * columns;
            pos += length;
            continue;
        }
        if (TAVO_RARELY(c == ill)) {
            ends[k] = pos;
            if constexpr (Rules::words) {
                like[k] = openLike != 0;
            }
            k += state != 0 ? 1 : 0;
            openLike = 0;
            state = Rules::afterIllFormed * columns;
            pos += codepoint(s + pos, n - pos);
            continue;
        }
        const unsigned boundary = Rules::flat.bound[state + c];
        ends[k] = pos;
        if constexpr (Rules::words) {
            like[k] = openLike != 0;
            openLike = (openLike & (boundary ^ 1u)) | Rules::like(c);
        }
        k += boundary;
        state = Rules::flat.next[state + c];
        if (Rules::words && TAVO_RARELY(state >= pendingFrom)) {
            b.pendingAt = pos;
            b.pendingState = wordrules::machine.start[c];
        }
        pos += length;
    }
    if (pos >= n && state != 0) {
        // The text's last segment, or a pending one's two.
        if (Rules::words && state >= pendingFrom) {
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
    b.end = ends[0];
    b.isLike = Rules::words && like[0];
    b.at = 1;
}

} // namespace batch
} // namespace tavo

#endif // TAVO_SEGMENT_BATCH_H
