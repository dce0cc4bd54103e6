// The word boundary rules of UAX #29 over the classes of a table of word classes
// (word_classes.h): a state machine worked out as the library compiles, the loop that measures a
// segment with it (spanWord), and the loop that fills a batch of segments (tavo::words). Internal
// to the library: word.cpp (any table) and builtin_words.cpp (the built-in one) share it.
#ifndef TAVO_WORD_RULES_H
#define TAVO_WORD_RULES_H

#include "grapheme_rules.h"
#include "word_classes.h"

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace wordrules {

using image::WordBreak;
inline constexpr unsigned classes = image::wordClassCount;
inline constexpr unsigned columns = image::wordValueLimit;
static_assert(classes <= columns, "a column for each class");

constexpr WordBreak wbOf(unsigned c) noexcept { return image::wordClasses[c].wb; }
constexpr bool pictographic(unsigned c) noexcept { return image::wordClasses[c].pictographic; }
// wordLike: a class of letters, numbers, kana or ideographs, which make a segment word-like.
constexpr bool wordLike(unsigned c) noexcept {
    const WordBreak b = wbOf(c);
    return b == WordBreak::aLetter || b == WordBreak::hebrewLetter || b == WordBreak::numeric ||
           b == WordBreak::katakana || image::wordClasses[c].alphabetic;
}

// Raw is what WB3 to WB3d read of the last code point itself; Kind what WB5 to WB16 read of the
// last one that WB4 does not ignore; Need what a pending segment waits for: after a letter and a
// MidLetter (WB6, WB7), after a Hebrew letter and a double quote (WB7b, WB7c), after a number
// and a MidNum (WB11, WB12), with the boundary before the mark unless it comes.
enum class Raw : std::uint8_t { other, cr, newline, zwj, space };
enum class Kind : std::uint8_t {
    other,
    aLetter,
    hebrew,
    numeric,
    katakana,
    extendNumLet,
    oddRegional,
    hebrewQuote
};
enum class Need : std::uint8_t { none, letter, hebrew, numeric };

struct Word {
    Raw raw = Raw::other;
    Kind kind = Kind::other;
    Need need = Need::none;

    constexpr unsigned key() const noexcept {
        return static_cast<unsigned>(raw) | static_cast<unsigned>(kind) << 3 |
               static_cast<unsigned>(need) << 6;
    }
};

constexpr Raw rawOf(WordBreak b) noexcept {
    switch (b) {
    case WordBreak::cr:
        return Raw::cr;
    case WordBreak::lf:
    case WordBreak::newline:
        return Raw::newline;
    case WordBreak::zwj:
        return Raw::zwj;
    case WordBreak::wSegSpace:
        return Raw::space;
    default:
        return Raw::other;
    }
}

constexpr Kind kindOf(WordBreak b) noexcept {
    switch (b) {
    case WordBreak::aLetter:
        return Kind::aLetter;
    case WordBreak::hebrewLetter:
        return Kind::hebrew;
    case WordBreak::numeric:
        return Kind::numeric;
    case WordBreak::katakana:
        return Kind::katakana;
    case WordBreak::extendNumLet:
        return Kind::extendNumLet;
    case WordBreak::regionalIndicator:
        return Kind::oddRegional;
    default:
        return Kind::other;
    }
}

constexpr bool letter(WordBreak b) noexcept {
    return b == WordBreak::aLetter || b == WordBreak::hebrewLetter;
}
constexpr bool letterKind(Kind k) noexcept { return k == Kind::aLetter || k == Kind::hebrew; }
constexpr bool ignored(WordBreak b) noexcept {
    return b == WordBreak::extend || b == WordBreak::format || b == WordBreak::zwj;
}

// Step is what a code point of class c does to a segment: joins it (to state next), ends it
// before itself, or, from a pending state, ends it where the pending mark began.
enum class Outcome : std::uint8_t { joins, ends, fallsBack };
struct Step {
    Outcome outcome = Outcome::ends;
    Word next;
};

constexpr Word startOf(unsigned c) noexcept {
    const WordBreak b = wbOf(c);
    return Word{rawOf(b), kindOf(b), Need::none};
}

constexpr Step step(const Word& w, unsigned c) noexcept {
    using B = WordBreak;
    const B b = wbOf(c);
    const Word fresh{rawOf(b), kindOf(b), Need::none};
    if (w.need != Need::none) {
        if (b == B::cr || b == B::lf || b == B::newline) {
            return {Outcome::fallsBack, w};
        }
        if (ignored(b)) {
            return {Outcome::joins, Word{rawOf(b), w.kind, w.need}}; // WB4
        }
        const bool comes = (w.need == Need::letter && letter(b)) ||
                           (w.need == Need::hebrew && b == B::hebrewLetter) ||
                           (w.need == Need::numeric && b == B::numeric);
        return {comes ? Outcome::joins : Outcome::fallsBack, fresh}; // WB6/7, WB7b/7c, WB11/12
    }
    if (w.raw == Raw::cr) {
        return {b == B::lf ? Outcome::joins : Outcome::ends, fresh}; // WB3, WB3a
    }
    if (w.raw == Raw::newline || b == B::cr || b == B::lf || b == B::newline) {
        return {Outcome::ends, fresh}; // WB3a, WB3b
    }
    if (w.raw == Raw::zwj && pictographic(c)) {
        return {Outcome::joins, fresh}; // WB3c
    }
    if (w.raw == Raw::space && b == B::wSegSpace) {
        return {Outcome::joins, fresh}; // WB3d
    }
    if (ignored(b)) {
        return {Outcome::joins, Word{rawOf(b), w.kind, Need::none}}; // WB4
    }
    const Kind a = w.kind;
    const bool midLetter = b == B::midLetter || b == B::midNumLet || b == B::singleQuote;
    const bool midNum = b == B::midNum || b == B::midNumLet || b == B::singleQuote;
    if (letterKind(a) && letter(b)) {
        return {Outcome::joins, fresh}; // WB5
    }
    if (a == Kind::hebrew && b == B::singleQuote) {
        return {Outcome::joins, Word{Raw::other, Kind::hebrewQuote, Need::none}}; // WB7a
    }
    if (letterKind(a) && midLetter) {
        return {Outcome::joins, Word{Raw::other, Kind::other, Need::letter}}; // WB6
    }
    if (a == Kind::hebrew && b == B::doubleQuote) {
        return {Outcome::joins, Word{Raw::other, Kind::other, Need::hebrew}}; // WB7b
    }
    if (a == Kind::hebrewQuote && letter(b)) {
        return {Outcome::joins, fresh}; // WB7 after WB7a
    }
    if ((a == Kind::numeric && b == B::numeric) || (letterKind(a) && b == B::numeric) ||
        (a == Kind::numeric && letter(b))) {
        return {Outcome::joins, fresh}; // WB8, WB9, WB10
    }
    if (a == Kind::numeric && midNum) {
        return {Outcome::joins, Word{Raw::other, Kind::other, Need::numeric}}; // WB12
    }
    if (a == Kind::katakana && b == B::katakana) {
        return {Outcome::joins, fresh}; // WB13
    }
    if ((letterKind(a) || a == Kind::numeric || a == Kind::katakana || a == Kind::extendNumLet) &&
        b == B::extendNumLet) {
        return {Outcome::joins, fresh}; // WB13a
    }
    if (a == Kind::extendNumLet && (letter(b) || b == B::numeric || b == B::katakana)) {
        return {Outcome::joins, fresh}; // WB13b
    }
    if (a == Kind::oddRegional && b == B::regionalIndicator) {
        return {Outcome::joins, Word{Raw::other, Kind::other, Need::none}}; // WB15, WB16
    }
    return {Outcome::ends, fresh}; // WB999
}

// The machine: start[c] is the state of a segment of one code point of class c; next[s][c] the
// state once a code point of class c joins state s, ends when it ends the segment before it,
// fallsBack when it ends a pending state's segment where the pending mark began. States from
// firstPending on are pending, and state 0 is the start of a text. step8[s][c] is the same for the
// batch: the state to go on in (start[c] after a boundary) with boundaryBit set where a segment
// ends before the code point.
inline constexpr unsigned maxStates = 96;
inline constexpr std::uint8_t ends = 0xFF;
inline constexpr std::uint8_t fallsBack = 0xFE;
inline constexpr std::uint8_t boundaryBit = 0x80;

struct Machine {
    std::uint8_t start[columns] = {};
    std::uint8_t next[maxStates][columns] = {};
    std::uint8_t step8[maxStates][columns] = {};
    bool like[columns] = {};
    unsigned states = 0;
    unsigned firstPending = 0;
};

constexpr Machine makeMachine() noexcept {
    Machine m;
    Word word[maxStates] = {};
    std::uint8_t stateOf[512] = {};
    for (std::uint8_t& s : stateOf) {
        s = ends;
    }
    // Two passes: the states that are not pending first, numbered as they come up, then the
    // pending ones, so that a pending state is one of firstPending or more.
    Word found[maxStates] = {};
    unsigned count = 0;
    bool seen[512] = {};
    const auto see = [&](const Word& w) {
        if (!seen[w.key()]) {
            seen[w.key()] = true;
            found[count++] = w;
        }
    };
    for (unsigned c = 0; c < columns; ++c) {
        see(startOf(c < classes ? c : 0));
    }
    for (unsigned i = 0; i < count; ++i) {
        for (unsigned c = 0; c < columns; ++c) {
            const Step s = step(found[i], c < classes ? c : 0);
            if (s.outcome == Outcome::joins) {
                see(s.next);
            }
        }
    }
    // State 0 is the start of a text, before any code point: its code point starts a segment
    // and ends none.
    m.states = 1;
    for (const bool pending : {false, true}) {
        if (pending) {
            m.firstPending = m.states;
        }
        for (unsigned i = 0; i < count; ++i) {
            if ((found[i].need != Need::none) == pending) {
                stateOf[found[i].key()] = static_cast<std::uint8_t>(m.states);
                word[m.states++] = found[i];
            }
        }
    }
    for (unsigned c = 0; c < columns; ++c) {
        const unsigned k = c < classes ? c : 0;
        m.start[c] = stateOf[startOf(k).key()];
        m.like[c] = c < classes && wordLike(c);
    }
    for (unsigned c = 0; c < columns; ++c) {
        m.next[0][c] = m.start[c];
        m.step8[0][c] = m.start[c];
    }
    for (unsigned s = 1; s < m.states; ++s) {
        for (unsigned c = 0; c < columns; ++c) {
            const Step st = step(word[s], c < classes ? c : 0);
            m.next[s][c] = st.outcome == Outcome::joins  ? stateOf[st.next.key()]
                           : st.outcome == Outcome::ends ? ends
                                                         : fallsBack;
            m.step8[s][c] = st.outcome == Outcome::joins
                                ? stateOf[st.next.key()]
                                : static_cast<std::uint8_t>(m.start[c] | boundaryBit);
        }
    }
    return m;
}

inline constexpr Machine machine = makeMachine();
static_assert(machine.states <= maxStates && machine.states < boundaryBit,
              "more segments than the machine has states for");

using rules::codepoint;
using rules::quickCodePoint;
using rules::unitOf;

// segment measures the word-boundary segment at s, of n > 0 units, with the classes that `of`
// reads, and sets like to its word-likeness. An ill-formed sequence is a segment of its own:
// where one starts the text, its maximal subpart is the segment; after a code point it ends the
// segment before it.
template <typename Classes, typename Unit>
std::size_t segment(const Classes& reader, const Unit* s, std::size_t n, bool& like) noexcept {
    const Classes of = reader;
    std::size_t length = 1;
    std::uint32_t cp = unitOf(s[0]);
    if (cp >= 0x80) {
        cp = quickCodePoint(s, n, 0, length);
        if (TAVO_RARELY(cp == detail::badSequence)) {
            like = false;
            return codepoint(s, n);
        }
    }
    unsigned c = of.of(cp);
    unsigned state = machine.start[c];
    bool isLike = machine.like[c];
    std::size_t pos = length;
    std::size_t accept = pos;
    while (pos < n) {
        cp = unitOf(s[pos]);
        length = 1;
        if (cp >= 0x80) {
            cp = quickCodePoint(s, n, pos, length);
            if (cp == detail::badSequence) {
                break;
            }
        }
        c = of.of(cp);
        const unsigned next = machine.next[state][c];
        if (next >= fallsBack) {
            break;
        }
        state = next;
        isLike = isLike || machine.like[c];
        pos += length;
        accept = state >= machine.firstPending ? accept : pos;
    }
    like = isLike;
    return accept;
}

} // namespace wordrules
} // namespace tavo

#endif // TAVO_WORD_RULES_H
