// The columns of a text, cluster by cluster, over the classes of a table of display width classes
// (width_classes.h): the width of one cluster from the classes of its code points, and the loop
// over a text with its fast path for ASCII. Internal to the library: width.cpp (any table) and
// builtin_widths.cpp (the built-in one) share it.
#ifndef TAVO_WIDTH_RULES_H
#define TAVO_WIDTH_RULES_H

#include "grapheme_rules.h"
#include "tavo.h"
#include "width_classes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavo {
namespace widths {

using image::WidthClass;

// The columns of a code point of each class alone, as codePointWidth answers; ambiguous ones
// narrow.
inline constexpr signed char columnsOf[image::widthClassCount] = {1, 0, 2, 1, -1, 1, 2, 0, 0, 0};

// classOf is the class that a table's value v stands for: one that a later version added is
// narrow.
constexpr WidthClass classOf(unsigned v) noexcept {
    return v < image::widthClassCount ? static_cast<WidthClass>(v) : WidthClass::narrow;
}

// pointColumns is codePointWidth over the class c of cp, ambiguous ones narrow or wide.
constexpr int pointColumns(WidthClass c, std::uint32_t cp, bool ambiguousWide) noexcept {
    if (ambiguousWide && (c == WidthClass::ambiguous ||
                          (c == WidthClass::narrow && image::supplementaryPrivateUse(cp)))) {
        return 2;
    }
    return columnsOf[static_cast<unsigned>(c)];
}

// ClusterWidth gathers the columns of a cluster, code point by code point: those of its first
// code point of non-zero width, which a variation selector right after it, a skin tone, a second
// regional indicator or a wide code point after a ZWJ changes. Ambiguous code points count
// ambiguousColumns.
struct ClusterWidth {
    unsigned columns = 0;
    WidthClass first = WidthClass::zero;
    bool justAfterFirst = false;
    bool afterJoiner = false;

    constexpr void add(WidthClass c, unsigned ambiguousColumns) noexcept {
        if (first == WidthClass::zero) {
            switch (c) {
            case WidthClass::zero:
            case WidthClass::control:
            case WidthClass::vs15:
            case WidthClass::vs16:
            case WidthClass::zwj:
                return;
            default:
                first = c;
                columns = c == WidthClass::ambiguous
                              ? ambiguousColumns
                              : static_cast<unsigned>(columnsOf[static_cast<unsigned>(c)]);
                justAfterFirst = true;
                return;
            }
        }
        const bool narrowFirst = first == WidthClass::narrow || first == WidthClass::ambiguous;
        // 2: an emoji of text presentation asked to show as emoji (U+2764 U+FE0F), a skin tone
        // after a base of text presentation (U+261D U+1F3FB), a flag, an emoji ZWJ sequence.
        if ((c == WidthClass::vs16 && justAfterFirst && narrowFirst) ||
            (c == WidthClass::emojiModifier && narrowFirst) ||
            (c == WidthClass::regionalIndicator && first == WidthClass::regionalIndicator) ||
            (c == WidthClass::wide && afterJoiner)) {
            columns = 2;
        } else if (c == WidthClass::vs15 && justAfterFirst && first == WidthClass::wide) {
            columns = 1; // an emoji of emoji presentation asked to show as text
        }
        justAfterFirst = false;
        afterJoiner = c == WidthClass::zwj;
    }

    constexpr unsigned key() const noexcept {
        return static_cast<unsigned>(first) | columns << 4 | unsigned{justAfterFirst} << 6 |
               unsigned{afterJoiner} << 7;
    }
};

// WidthMachine is ClusterWidth as a state machine, worked out as the library compiles, so that
// the loop over a text takes no branch on the classes: state 0 is the empty cluster, next[s][c]
// the state once a code point of class c joins s, and columns[s] the cluster's columns.
inline constexpr unsigned maxWidthStates = 48;
struct WidthMachine {
    std::uint8_t next[maxWidthStates][image::widthClassCount] = {};
    std::uint8_t columns[maxWidthStates] = {};
    unsigned states = 0;
};

constexpr WidthMachine makeWidthMachine(unsigned ambiguousColumns) noexcept {
    WidthMachine m;
    ClusterWidth cluster[maxWidthStates] = {};
    std::uint8_t stateOf[256] = {};
    for (std::uint8_t& v : stateOf) {
        v = 0xFF;
    }
    const auto stateFor = [&](const ClusterWidth& c) {
        if (stateOf[c.key()] == 0xFF) {
            stateOf[c.key()] = static_cast<std::uint8_t>(m.states);
            cluster[m.states++] = c;
        }
        return stateOf[c.key()];
    };
    stateFor(ClusterWidth{});
    for (unsigned s = 0; s < m.states; ++s) {
        m.columns[s] = static_cast<std::uint8_t>(cluster[s].columns);
        for (unsigned c = 0; c < image::widthClassCount; ++c) {
            ClusterWidth n = cluster[s];
            n.add(static_cast<WidthClass>(c), ambiguousColumns);
            m.next[s][c] = stateFor(n);
        }
    }
    return m;
}

inline constexpr WidthMachine narrowMachine = makeWidthMachine(1);
inline constexpr WidthMachine wideMachine = makeWidthMachine(2);
static_assert(narrowMachine.states <= maxWidthStates && wideMachine.states <= maxWidthStates,
              "more clusters than the width machine has states for");

// asciiClass is the class of an ASCII code point: control or narrow.
constexpr WidthClass asciiClass(std::uint32_t u) noexcept {
    return u >= 0x20 && u != 0x7F ? WidthClass::narrow : WidthClass::control;
}

// asciiColumns is the columns of an ASCII unit: 1 printable, 0 a control.
constexpr std::size_t asciiColumns(unsigned u) noexcept { return u >= 0x20 && u != 0x7F ? 1 : 0; }

// asciiRun counts the columns of the ASCII units from s[pos] on, up to the last one that a
// non-ASCII unit follows (which may join it) or the end, and moves pos past them. UTF-8 takes
// eight bytes at a time.
inline std::size_t asciiRun(const char* s, std::size_t n, std::size_t& pos) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    std::size_t total = 0;
    while (n - pos > 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, s + pos, sizeof w);
        // The eight and the byte after them ASCII (which may not join the eighth).
        if ((w & highs) != 0 || static_cast<unsigned char>(s[pos + 8]) >= 0x80) {
            break;
        }
        // Any byte below 0x20 or equal to 0x7F is a control, counted one by one.
        const std::uint64_t controls =
            ((w - 0x20 * ones) | ((w ^ 0x7F * ones) - ones)) & ~w & highs;
        if (TAVO_RARELY(controls != 0)) {
            for (unsigned i = 0; i < 8; ++i) {
                total += asciiColumns(static_cast<unsigned char>(s[pos + i]));
            }
        } else {
            total += 8;
        }
        pos += 8;
    }
    while (pos < n && static_cast<unsigned char>(s[pos]) < 0x80 &&
           (pos + 1 == n || static_cast<unsigned char>(s[pos + 1]) < 0x80)) {
        total += asciiColumns(static_cast<unsigned char>(s[pos]));
        ++pos;
    }
    return total;
}

inline std::size_t asciiRun(const char16_t* s, std::size_t n, std::size_t& pos) noexcept {
    std::size_t total = 0;
    while (pos < n && s[pos] < 0x80 && (pos + 1 == n || s[pos + 1] < 0x80)) {
        total += asciiColumns(s[pos]);
        ++pos;
    }
    return total;
}

// decodeAt returns the code point (not ASCII) at s[pos], or illFormed, and sets length to its
// units (of an ill-formed sequence, its maximal subpart).
inline std::uint32_t decodeAt(const char* s, std::size_t n, std::size_t pos,
                              std::size_t& length) noexcept {
    std::size_t next = pos;
    const std::uint32_t cp = decodeUtf8(std::string_view(s, n), next);
    length = next - pos;
    return cp;
}

inline std::uint32_t decodeAt(const char16_t* s, std::size_t n, std::size_t pos,
                              std::size_t& length) noexcept {
    std::size_t next = pos;
    const std::uint32_t cp = decodeUtf16(std::u16string_view(s, n), next);
    length = next - pos;
    return cp;
}

// asciiGrapheme is the grapheme class of an ASCII code point: Other, CR, LF or Control.
constexpr unsigned asciiGrapheme(std::uint32_t u) noexcept {
    return u == 0x0D ? 1 : u == 0x0A ? 2 : u < 0x20 || u == 0x7F ? 3 : 0;
}

// soloClasses has bit g set for each grapheme class g of a code point after which a code point of
// such a class always begins a cluster, and which begins one after such a code point: Other, LV,
// LVT, and InCB consonants, but no Extended_Pictographic or InCB linker. CJK ideographs, kana,
// Hangul syllables and most letters are of these, so that in their runs each code point is a
// cluster of its own.
constexpr std::uint32_t soloGraphemeClasses() noexcept {
    std::uint32_t bits = 0;
    for (unsigned g = 0; g < image::graphemeClassCount; ++g) {
        const image::GraphemeClass& c = image::graphemeClasses[g];
        if ((c.gcb == image::GraphemeBreak::other || c.gcb == image::GraphemeBreak::lv ||
             c.gcb == image::GraphemeBreak::lvt) &&
            !c.pictographic && c.incb != image::ConjunctBreak::linker) {
            bits |= std::uint32_t{1} << g;
        }
    }
    return bits;
}
inline constexpr std::uint32_t soloClasses = soloGraphemeClasses();
static_assert(image::graphemeClassCount <= 32, "soloClasses has a bit for each grapheme class");
constexpr bool solo(unsigned g) noexcept { return g < 32 && ((soloClasses >> g) & 1) != 0; }

// measure walks text s of n units cluster by cluster, each code point read once: its grapheme
// class (from graphemes, a rules::PagedClasses or the like) drives the grapheme cluster rules'
// state machine, its width class (from widths) the width machine, with no branch on either;
// runs of ASCII take a path of their own. With limit, it stops before the first cluster that
// would take the columns past *limit and returns where; columns gets the columns of what it
// walked.
template <typename Graphemes, typename Widths, typename Unit>
std::size_t measure(const Graphemes& graphemeReader, const Widths& widthReader, const Unit* s,
                    std::size_t n, bool ambiguousWide, const std::size_t* limit,
                    std::size_t& columns) noexcept {
    const Graphemes graphemes = graphemeReader; // in registers: no call in the loop changes them
    const Widths widths = widthReader;
    const WidthMachine& wm = ambiguousWide ? wideMachine : narrowMachine;
    std::size_t pos = 0;
    std::size_t total = 0;
    while (pos < n) {
        if (rules::unitOf(s[pos]) < 0x80) {
            if (limit == nullptr) {
                total += asciiRun(s, n, pos);
            } else {
                // One unit at a time, to stop at the limit.
                while (pos < n && rules::unitOf(s[pos]) < 0x80 &&
                       (pos + 1 == n || rules::unitOf(s[pos + 1]) < 0x80)) {
                    const std::size_t c = asciiColumns(rules::unitOf(s[pos]));
                    if (total + c > *limit) {
                        columns = total;
                        return pos;
                    }
                    total += c;
                    ++pos;
                }
            }
            if (pos == n) {
                break;
            }
        }
        // A cluster begins at pos, after which each code point joins it or begins the next,
        // until a run of ASCII that begins one or the end.
        std::size_t start = pos;
        unsigned state = rules::ends; // no cluster before the first code point
        unsigned width = 0;
        while (pos < n) {
            std::uint32_t cp = rules::unitOf(s[pos]);
            std::size_t length = 1;
            unsigned grapheme = 0;
            unsigned c = 0;
            if (cp < 0x80) {
                // A run of two or more goes to the path of ASCII; one alone, as between the
                // words of CJK text, is taken here.
                if (state != rules::ends && rules::machine.endsBeforeAscii[state] && pos + 1 < n &&
                    rules::unitOf(s[pos + 1]) < 0x80) {
                    break;
                }
                grapheme = asciiGrapheme(cp);
                c = static_cast<unsigned>(asciiClass(cp));
            } else {
                cp = decodeAt(s, n, pos, length);
                if (TAVO_RARELY(cp == illFormed)) {
                    // A cluster of its own, its maximal subpart, printed as U+FFFD: it ends
                    // the cluster before it, and the next code point begins one.
                    if (limit != nullptr && total + wm.columns[width] + 1 > *limit) {
                        const bool fits = total + wm.columns[width] <= *limit;
                        columns = fits ? total + wm.columns[width] : total;
                        return fits ? pos : start;
                    }
                    total += wm.columns[width] + 1;
                    width = 0;
                    state = rules::ends;
                    pos += length;
                    start = pos;
                    continue;
                }
                grapheme = graphemes.of(cp);
                c = static_cast<unsigned>(classOf(widths.of(cp)));
                if (ambiguousWide && TAVO_RARELY(cp >= 0xF0000) &&
                    image::supplementaryPrivateUse(cp) && c == 0) {
                    c = static_cast<unsigned>(WidthClass::ambiguous);
                }
            }
            const unsigned next =
                state == rules::ends ? rules::ends : rules::machine.next[state][grapheme];
            const bool boundary = next == rules::ends;
            if (limit != nullptr && boundary && total + wm.columns[width] > *limit) {
                columns = total;
                return start;
            }
            total += boundary ? wm.columns[width] : 0;
            start = boundary ? pos : start;
            state = boundary ? rules::machine.start[grapheme] : next;
            width = wm.next[boundary ? 0 : width][c];
            pos += length;
            // A run of wide code points of solo classes (CJK, kana, Hangul syllables): each ends
            // the cluster before it and begins one of 2 columns, with no state machine to step.
            // The code point that ends the run is read again above. Narrow ones do not pay: in
            // Devanagari a mark follows most letters, and the run ends at once.
            if (boundary && solo(grapheme) && c == static_cast<unsigned>(WidthClass::wide)) {
                while (pos < n && rules::unitOf(s[pos]) >= 0x80) {
                    const std::uint32_t q = rules::quickCodePoint(s, n, pos, length);
                    if (q == illFormed) {
                        break;
                    }
                    const unsigned g = graphemes.of(q);
                    const unsigned k = static_cast<unsigned>(classOf(widths.of(q)));
                    if (!solo(g) || k != static_cast<unsigned>(WidthClass::wide)) {
                        break;
                    }
                    if (limit != nullptr && total + wm.columns[width] > *limit) {
                        columns = total;
                        return start;
                    }
                    total += wm.columns[width];
                    start = pos;
                    state = rules::machine.start[g];
                    width = wm.next[0][k];
                    pos += length;
                }
            }
        }
        if (limit != nullptr && total + wm.columns[width] > *limit) {
            pos = start;
            break;
        }
        total += wm.columns[width];
    }
    columns = total;
    return pos;
}

// graphemeClasses reads the grapheme classes of builtinGraphemes(), whose clusters the width
// functions measure (builtin_widths.cpp).
const rules::PagedClasses& graphemeClasses() noexcept;

} // namespace widths
} // namespace tavo

#endif // TAVO_WIDTH_RULES_H
