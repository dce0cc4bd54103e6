// The extended grapheme cluster rules of UAX #29 over the classes of a table of grapheme
// classes (grapheme_classes.h): a state machine worked out as the library compiles, and the loop
// that measures a cluster with it. Internal to the library: spanGrapheme's two homes,
// grapheme.cpp (any table) and builtin_graphemes.cpp (the built-in one), share it.
#ifndef TAVO_GRAPHEME_RULES_H
#define TAVO_GRAPHEME_RULES_H

#include "grapheme_classes.h"
#include "tavo/base.h"

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace rules {

using image::ConjunctBreak;
using image::GraphemeBreak;
inline constexpr unsigned classes = image::graphemeClassCount;

// What the rules read of each class, by its number.
constexpr GraphemeBreak gcbOf(unsigned c) noexcept { return image::graphemeClasses[c].gcb; }
constexpr bool pictographic(unsigned c) noexcept { return image::graphemeClasses[c].pictographic; }
constexpr ConjunctBreak incbOf(unsigned c) noexcept { return image::graphemeClasses[c].incb; }

// Cluster is what the rules need to know of the cluster so far: the last code point's
// Grapheme_Cluster_Break, whether an odd number of regional indicators ends it, and how far it
// has come in the sequences of GB11 and GB9c.
struct Cluster {
    GraphemeBreak last = GraphemeBreak::other;
    bool oddRegional = false;
    // GB11: 1 after ExtPict Extend*, 2 after ExtPict Extend* ZWJ.
    unsigned char emoji = 0;
    // GB9c: 1 after Consonant [Extend Linker]*, 2 once a Linker is among them.
    unsigned char conjunct = 0;

    // key numbers the clusters that the rules tell apart.
    constexpr unsigned key() const noexcept {
        return static_cast<unsigned>(last) | unsigned{oddRegional} << 4 | unsigned{emoji} << 5 |
               unsigned{conjunct} << 7;
    }

    // added is the cluster with a code point of class c after it.
    constexpr Cluster added(unsigned c) const noexcept {
        Cluster n;
        const GraphemeBreak b = gcbOf(c);
        n.last = b;
        n.oddRegional = b == GraphemeBreak::regionalIndicator && !oddRegional;
        if (pictographic(c)) {
            n.emoji = 1;
        } else if (emoji == 1 && (b == GraphemeBreak::extend || b == GraphemeBreak::zwj)) {
            n.emoji = b == GraphemeBreak::zwj ? 2 : 1;
        }
        const ConjunctBreak i = incbOf(c);
        if (i == ConjunctBreak::consonant) {
            n.conjunct = 1;
        } else if (conjunct != 0 && i == ConjunctBreak::linker) {
            n.conjunct = 2;
        } else if (conjunct != 0 && i == ConjunctBreak::extend) {
            n.conjunct = conjunct;
        }
        return n;
    }

    // joins reports whether a code point of class c continues the cluster: no boundary before it.
    constexpr bool joins(unsigned c) const noexcept {
        using G = GraphemeBreak;
        const G a = last;
        const G b = gcbOf(c);
        if (a == G::cr) {
            return b == G::lf; // GB3, GB4
        }
        if (a == G::lf || a == G::control || b == G::cr || b == G::lf || b == G::control) {
            return false; // GB4, GB5
        }
        if (b == G::extend || b == G::zwj || b == G::spacingMark || a == G::prepend) {
            return true; // GB9, GB9a, GB9b
        }
        if (a == G::l && (b == G::l || b == G::v || b == G::lv || b == G::lvt)) {
            return true; // GB6
        }
        if ((a == G::lv || a == G::v) && (b == G::v || b == G::t)) {
            return true; // GB7
        }
        if ((a == G::lvt || a == G::t) && b == G::t) {
            return true; // GB8
        }
        if (a == G::zwj && emoji == 2 && pictographic(c)) {
            return true; // GB11
        }
        if (a == G::regionalIndicator && b == G::regionalIndicator && oddRegional) {
            return true; // GB12, GB13
        }
        // GB9c: a consonant after Consonant [Extend Linker]* with a Linker among them.
        return conjunct == 2 && incbOf(c) == ConjunctBreak::consonant;
    }
};

// The rules as a state machine, worked out as the library compiles: the clusters that the rules
// tell apart are its states, start[c] is the state of a cluster of one code point of class c,
// and next[s][c] the state once a code point of class c joins state s, or ends when one cannot.
// A state has a column for each value that a table of grapheme classes may hold (the load makes
// sure it holds no other), and the values past the classes, which a later version might add, act
// as Other.
inline constexpr unsigned maxStates = 64;
inline constexpr unsigned columns = image::graphemeValueLimit;
inline constexpr std::uint8_t ends = 0xFF;
static_assert(classes <= columns, "a column for each class");

struct Machine {
    std::uint8_t start[columns] = {};
    std::uint8_t next[maxStates][columns] = {};
    // endsBeforeAscii[s] is true where state s ends before any ASCII code point (whose classes are
    // Other, CR, LF and Control), so that ASCII needs no lookup there.
    bool endsBeforeAscii[maxStates] = {};
    unsigned states = 0;
};

constexpr Machine makeMachine() noexcept {
    Machine m;
    Cluster cluster[maxStates] = {};
    std::uint8_t stateOf[512] = {};
    for (std::uint8_t& s : stateOf) {
        s = ends;
    }
    // stateFor numbers a cluster the first time it comes up.
    const auto stateFor = [&](const Cluster& c) {
        if (stateOf[c.key()] == ends) {
            stateOf[c.key()] = static_cast<std::uint8_t>(m.states);
            cluster[m.states++] = c;
        }
        return stateOf[c.key()];
    };
    for (unsigned c = 0; c < columns; ++c) {
        const unsigned k = c < classes ? c : 0;
        m.start[c] = stateFor(Cluster{}.added(k));
    }
    for (unsigned s = 0; s < m.states; ++s) {
        for (unsigned c = 0; c < columns; ++c) {
            const unsigned k = c < classes ? c : 0;
            m.next[s][c] = cluster[s].joins(k) ? stateFor(cluster[s].added(k)) : ends;
        }
    }
    for (unsigned s = 0; s < m.states; ++s) {
        m.endsBeforeAscii[s] = true;
        for (const unsigned ascii : {0u, 1u, 2u, 3u}) { // Other, CR, LF, Control
            m.endsBeforeAscii[s] = m.endsBeforeAscii[s] && m.next[s][ascii] == ends;
        }
    }
    return m;
}

inline constexpr Machine machine = makeMachine();
static_assert(machine.states <= maxStates, "more clusters than the machine has states for");
static_assert(image::graphemeClasses[1].gcb == GraphemeBreak::cr &&
                  image::graphemeClasses[2].gcb == GraphemeBreak::lf &&
                  image::graphemeClasses[3].gcb == GraphemeBreak::control,
              "classes 0 to 3 are those of ASCII");

// unitOf is a code unit's value: a byte's from 0 to 255.
inline std::uint32_t unitOf(char unit) noexcept { return static_cast<unsigned char>(unit); }
inline std::uint32_t unitOf(char16_t unit) noexcept { return unit; }

// PagedClasses reads the classes from a table's block of paged bytes, as tavo-table writes them,
// with the BMP's page found once (three dependent loads in the BMP); BlockClasses from a block
// of bytes with a BMP index. A table of grapheme classes holds no value past the columns.
struct PagedClasses {
    detail::TableData d;
    const unsigned char* bmpPage;
    unsigned of(std::uint32_t codepoint) const noexcept {
        if (TAVO_MOSTLY(codepoint < 0x10000)) {
            return detail::leafByte(
                d.valueLeaves, detail::pagedLeaf(bmpPage, 0, d.valueMiddles, codepoint), codepoint);
        }
        return detail::valueByte(d, 0, codepoint);
    }
};

struct BlockClasses {
    detail::TableData d;
    unsigned of(std::uint32_t codepoint) const noexcept {
        return detail::valueByte(d, 1, codepoint);
    }
};

// quickCodePoint returns the code point at s[pos] (not ASCII) and sets length to its units, without
// a call: every well-formed sequence of UTF-8, every unit or pair of UTF-16. It returns
// detail::badSequence for an ill-formed sequence, whose maximal subpart codepoint finds.
TAVO_ALWAYS_INLINE std::uint32_t quickCodePoint(const char* s, std::size_t n, std::size_t pos,
                                                std::size_t& length) noexcept {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    const unsigned b0 = u[pos];
    const std::size_t left = n - pos;
    if (b0 - 0xE0u < 0x10u && left >= 3) {
        length = 3;
        return detail::threeByteSequence(b0, u[pos + 1], u[pos + 2]);
    }
    if (b0 - 0xC2u < 0x1Eu && left >= 2) {
        length = 2;
        return detail::twoByteSequence(b0, u[pos + 1]);
    }
    if (b0 - 0xF0u < 0x05u && left >= 4) {
        length = 4;
        return detail::fourByteSequence(b0, u[pos + 1], u[pos + 2], u[pos + 3]);
    }
    return detail::badSequence;
}

TAVO_ALWAYS_INLINE std::uint32_t quickCodePoint(const char16_t* s, std::size_t n, std::size_t pos,
                                                std::size_t& length) noexcept {
    std::size_t next = pos;
    const std::uint32_t cp = detail::decodeAt(s, n, next); // inline: a unit or a pair
    length = next - pos;
    return cp;
}

// codepoint measures the code point, or the ill-formed sequence (its maximal subpart), at s.
inline std::size_t codepoint(const char* s, std::size_t n) noexcept {
    std::size_t pos = 0;
    detail::decodeAt(reinterpret_cast<const unsigned char*>(s), n, pos);
    return pos;
}

inline std::size_t codepoint(const char16_t* s, std::size_t n) noexcept {
    std::size_t pos = 0;
    detail::decodeAt(s, n, pos);
    return pos;
}

// cluster measures the cluster at s, of n > 0 units, with the classes that `of` reads. An
// ill-formed sequence is a cluster of its own: where one starts the text, its maximal subpart is
// the cluster; after a code point it ends the cluster before it.
template <typename Classes, typename Unit>
std::size_t cluster(const Classes& reader, const Unit* s, std::size_t n) noexcept {
    const Classes of = reader; // its fields in registers, which no call in the loop could change
    std::size_t length = 1;
    std::uint32_t cp = unitOf(s[0]);
    if (cp >= 0x80) {
        cp = quickCodePoint(s, n, 0, length);
        if (TAVO_RARELY(cp == detail::badSequence)) {
            return codepoint(s, n);
        }
    }
    unsigned state = machine.start[of.of(cp)];
    std::size_t pos = length;
    while (pos < n) {
        cp = unitOf(s[pos]);
        length = 1;
        if (cp < 0x80) {
            if (machine.endsBeforeAscii[state]) {
                break;
            }
        } else {
            cp = quickCodePoint(s, n, pos, length);
            if (cp == detail::badSequence) {
                break;
            }
        }
        state = machine.next[state][of.of(cp)];
        if (state == ends) {
            break;
        }
        pos += length;
    }
    return pos;
}

} // namespace rules
} // namespace tavo

#endif // TAVO_GRAPHEME_RULES_H
