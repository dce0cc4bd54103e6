// Extended grapheme clusters: the rules of UAX #29 over the classes of a table of grapheme
// classes (grapheme_classes.h).
#include "grapheme_classes.h"
#include "tavo.h"

namespace tavo {
namespace {

using image::ConjunctBreak;
using image::GraphemeBreak;
constexpr unsigned classes = image::graphemeClassCount;

// What the rules read of each class, by its number; a value past the classes a table of a later
// version might add is Other.
struct Rules {
    GraphemeBreak gcb[256] = {};
    bool pictographic[256] = {};
    ConjunctBreak incb[256] = {};
};

constexpr Rules makeRules() noexcept {
    Rules r;
    for (unsigned c = 0; c < classes; ++c) {
        r.gcb[c] = image::graphemeClasses[c].gcb;
        r.pictographic[c] = image::graphemeClasses[c].pictographic;
        r.incb[c] = image::graphemeClasses[c].incb;
    }
    return r;
}
constexpr Rules rules = makeRules();

// Cluster is what the rules need to know of the cluster so far: the last code point's
// Grapheme_Cluster_Break, the regional indicators that end it, and how far it has come in the
// sequences of GB11 and GB9c.
struct Cluster {
    GraphemeBreak last = GraphemeBreak::other;
    unsigned regional = 0;
    // GB11: 1 after ExtPict Extend*, 2 after ExtPict Extend* ZWJ.
    unsigned char emoji = 0;
    // GB9c: 1 after Consonant [Extend Linker]*, 2 once a Linker is among them.
    unsigned char conjunct = 0;

    // add takes the code point of class c into the cluster.
    void add(unsigned c) noexcept {
        const GraphemeBreak b = rules.gcb[c];
        last = b;
        regional = b == GraphemeBreak::regionalIndicator ? regional + 1 : 0;
        if (rules.pictographic[c]) {
            emoji = 1;
        } else if (emoji == 1 && b == GraphemeBreak::extend) {
            emoji = 1;
        } else if (emoji == 1 && b == GraphemeBreak::zwj) {
            emoji = 2;
        } else {
            emoji = 0;
        }
        const ConjunctBreak i = rules.incb[c];
        if (i == ConjunctBreak::consonant) {
            conjunct = 1;
        } else if (conjunct != 0 && i == ConjunctBreak::linker) {
            conjunct = 2;
        } else if (conjunct == 0 || i != ConjunctBreak::extend) {
            conjunct = 0;
        }
    }

    // joins reports whether a code point of class c continues the cluster: no boundary before it.
    bool joins(unsigned c) const noexcept {
        const GraphemeBreak a = last;
        const GraphemeBreak b = rules.gcb[c];
        using G = GraphemeBreak;
        if (a == G::cr) {
            return b == G::lf; // GB3, GB4
        }
        if (a == G::lf || a == G::control || b == G::cr || b == G::lf || b == G::control) {
            return false; // GB4, GB5
        }
        if (b == G::extend || b == G::zwj || b == G::spacingMark || a == G::prepend) {
            return true; // GB9, GB9a, GB9b
        }
        switch (a) {
        case G::l: // GB6
            return b == G::l || b == G::v || b == G::lv || b == G::lvt;
        case G::lv: // GB7
        case G::v:
            return b == G::v || b == G::t;
        case G::lvt: // GB8
        case G::t:
            return b == G::t;
        case G::regionalIndicator: // GB12, GB13
            return b == G::regionalIndicator && regional % 2 == 1;
        case G::zwj: // GB11
            if (emoji == 2 && rules.pictographic[c]) {
                return true;
            }
            break;
        default:
            break;
        }
        // GB9c: a consonant after Consonant [Extend Linker]* with a Linker among them.
        return conjunct == 2 && rules.incb[c] == ConjunctBreak::consonant;
    }
};

inline std::uint32_t decodeAt(const char* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf8(std::string_view(s, n), pos);
}

inline std::uint32_t decodeAt(const char16_t* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf16(std::u16string_view(s, n), pos);
}

inline unsigned classOf(const PropTable& t, std::uint32_t codepoint) noexcept {
    return t.getProps(codepoint);
}

// cluster measures the cluster at s, of n > 0 units, with the classes of t; isGraphemes tells
// whether t holds them.
template <typename Unit>
std::size_t cluster(const PropTable& t, bool isGraphemes, const Unit* s, std::size_t n) noexcept {
    std::size_t pos = 0;
    const std::uint32_t first = decodeAt(s, n, pos);
    if (first == illFormed || !isGraphemes) {
        return pos;
    }
    Cluster c;
    c.add(classOf(t, first));
    while (pos < n) {
        std::size_t next = pos;
        const std::uint32_t cp = decodeAt(s, n, next);
        if (cp == illFormed) {
            break;
        }
        const unsigned k = classOf(t, cp);
        if (!c.joins(k)) {
            break;
        }
        c.add(k);
        pos = next;
    }
    return pos;
}

} // namespace

namespace detail {

std::size_t grapheme(const PropTable& graphemes, const char* s, std::size_t n) noexcept {
    return cluster(graphemes, graphemes.facts.graphemes != 0, s, n);
}

std::size_t grapheme(const PropTable& graphemes, const char16_t* s, std::size_t n) noexcept {
    return cluster(graphemes, graphemes.facts.graphemes != 0, s, n);
}

std::size_t grapheme(const char* s, std::size_t n) noexcept {
    return grapheme(builtinGraphemes(), s, n);
}

std::size_t grapheme(const char16_t* s, std::size_t n) noexcept {
    return grapheme(builtinGraphemes(), s, n);
}

} // namespace detail
} // namespace tavo
