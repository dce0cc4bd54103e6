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

// pointColumns is codePointWidth over the class c of cp.
constexpr int pointColumns(WidthClass c, std::uint32_t cp, bool ambiguousWide) noexcept {
    if (ambiguousWide && (c == WidthClass::ambiguous ||
                          (c == WidthClass::narrow && image::supplementaryPrivateUse(cp)))) {
        return 2;
    }
    return columnsOf[static_cast<unsigned>(c)];
}

// clusterColumns returns the columns of the cluster s[0..n), n > 0, whose code points have the
// classes that `classes.of` reads: those of its first code point of non-zero width, which a
// variation selector right after it, a skin tone, a second regional indicator or a wide code
// point after a ZWJ changes. An ill-formed sequence, a cluster of its own, is 1 (U+FFFD).
template <typename Classes, typename Unit>
std::size_t clusterColumns(const Classes& classes, const Unit* s, std::size_t n,
                           bool ambiguousWide) noexcept {
    std::size_t pos = 0;
    WidthClass first = WidthClass::zero;
    std::size_t columns = 0;
    bool justAfterFirst = false;
    bool afterJoiner = false;
    while (pos < n) {
        std::size_t length = 1;
        std::uint32_t cp = rules::unitOf(s[pos]);
        if (cp >= 0x80) {
            cp = rules::quickCodePoint(s, n, pos, length);
            if (TAVO_RARELY(cp == illFormed)) {
                return pos == 0 ? 1 : columns; // the grapheme rules end a cluster before one
            }
        }
        pos += length;
        const WidthClass c = classOf(classes.of(cp));
        if (first == WidthClass::zero) {
            switch (c) {
            case WidthClass::zero:
            case WidthClass::control:
            case WidthClass::vs15:
            case WidthClass::vs16:
            case WidthClass::zwj:
                continue;
            default:
                first = c;
                columns = static_cast<std::size_t>(pointColumns(c, cp, ambiguousWide));
                justAfterFirst = true;
                continue;
            }
        }
        const bool narrowFirst = first == WidthClass::narrow || first == WidthClass::ambiguous;
        if (c == WidthClass::vs16 && justAfterFirst && narrowFirst) {
            columns = 2; // an emoji of text presentation asked to show as emoji: "❤️"
        } else if (c == WidthClass::vs15 && justAfterFirst && first == WidthClass::wide) {
            columns = 1; // an emoji of emoji presentation asked to show as text
        } else if (c == WidthClass::emojiModifier && narrowFirst) {
            columns = 2; // a skin tone after a base of text presentation: "☝🏻"
        } else if (c == WidthClass::regionalIndicator && first == WidthClass::regionalIndicator) {
            columns = 2; // a flag
        } else if (c == WidthClass::wide && afterJoiner) {
            columns = 2; // an emoji ZWJ sequence
        }
        justAfterFirst = false;
        afterJoiner = c == WidthClass::zwj;
    }
    return columns;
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

// measure walks text s of n units cluster by cluster, the clusters of builtinGraphemes(). With
// limit, it stops before the first cluster that would take the columns past *limit and returns
// where; columns gets the columns of what it walked.
template <typename Classes, typename Unit>
std::size_t measure(const Classes& classes, const Unit* s, std::size_t n, bool ambiguousWide,
                    const std::size_t* limit, std::size_t& columns) noexcept {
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
        const std::size_t length = detail::grapheme(s + pos, n - pos);
        const std::size_t c = clusterColumns(classes, s + pos, length, ambiguousWide);
        if (limit != nullptr && total + c > *limit) {
            break;
        }
        total += c;
        pos += length;
    }
    columns = total;
    return pos;
}

} // namespace widths
} // namespace tavo

#endif // TAVO_WIDTH_RULES_H
