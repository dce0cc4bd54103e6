// The lookup over a table image and the searches behind it, as templates over the choices that were
// tuned, so that the benchmark can measure the alternatives to each choice with the code that the
// library runs:
//
//   cmake --preset release && cmake --build --preset release &&
//   build-release/bench/tavo_bench --benchmark_filter='^tune/'
//
// Internal to the library.
#ifndef TAVO_TABLE_SEARCH_H
#define TAVO_TABLE_SEARCH_H

#include "table_format.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tavo {
namespace image {
namespace search {

// frontWindow is how many leading entries a fixed-layout search walks before it searches the
// rest: the shipped table's first 8 cover U+0000..U+00B4, so ASCII takes a short walk. Chosen by
// the bench rows tune/front.
inline constexpr std::size_t frontWindow = 8;

// arity is how many parts each round of a fixed-layout search splits the window into: 4 probes
// three quarter points at once, so a probe's latency is paid once per two bits. Chosen by the
// bench rows tune/arity.
inline constexpr unsigned arity = 4;

// decodeField decodes a field, with the one-byte form (most fields of a compact table) first.
inline std::uint32_t decodeField(const unsigned char*& p) noexcept {
    if (*p < 0x80) {
        return *p++;
    }
    return decodeVarint(p);
}

// FixedStart<SW> compares start fields of SW bytes in their encoded form, for tables whose
// entries all have the same layout: probe(entry) <= key(codepoint) exactly when the entry's start
// is at or below codepoint. A start field's raw bytes order as its values do, because every start
// field carries the same continuation bits and holds its most significant group in its last byte.
// probe loads a whole word that ends with the field's last byte; the word begins up to 3 bytes
// before the entry, in the previous entry or the header (entry 0 begins at offset 6 or later, so
// those bytes exist). They land below the field, and the key's bytes below it are all ones, so
// they never change a comparison, which saves masking them off on every probe.
template <unsigned SW>
struct FixedStart {
    using Word = std::conditional_t<(SW > 4), std::uint64_t, std::uint32_t>;
    static constexpr unsigned wordBytes = sizeof(Word);
    static constexpr unsigned junkBits = 8 * (wordBytes - SW);

    static Word probe(const unsigned char* entry) noexcept {
        if constexpr (SW > 4) {
            // Bits 4 to 6 of a fifth byte do not belong to the value.
            return loadLE<Word>(entry + SW - wordBytes) & ~(Word{0x70} << 56);
        } else {
            return loadLE<Word>(entry + SW - wordBytes);
        }
    }

    static Word key(std::uint32_t codepoint) noexcept {
        if (SW < 5 && (std::uint64_t{codepoint} >> (7 * SW)) != 0) {
            return ~Word{0}; // needs more than SW bytes: above every start
        }
        Word k = 0;
        for (unsigned i = 0; i < SW; ++i) {
            Word group = (codepoint >> (7 * i)) & 0x7Fu;
            if (i + 1 < SW) {
                group |= 0x80u;
            }
            k |= group << (8 * i);
        }
        return static_cast<Word>((k << junkBits) | ((Word{1} << junkBits) - 1));
    }
};

// propsIfCovered returns the property byte of the fixed-layout entry at e if it covers codepoint;
// LW is the width of its length field, or 0 when only the table knows it.
template <unsigned SW, unsigned LW>
inline std::uint8_t propsIfCovered(const unsigned char* e, std::uint32_t codepoint) noexcept {
    std::uint32_t start = 0;
    for (unsigned i = 0; i < SW; ++i) {
        start |= static_cast<std::uint32_t>(e[i] & 0x7Fu) << (7 * i);
    }
    const unsigned char* p = e + SW;
    std::uint32_t length = 0;
    if constexpr (LW == 0) {
        length = decodeVarint(p);
    } else {
        for (unsigned i = 0; i < LW; ++i) {
            length |= static_cast<std::uint32_t>(p[i] & 0x7Fu) << (7 * i);
        }
        p += LW;
    }
    // start + length - 1 <= 0xFFFFFFFF holds in an accepted table, so this cannot wrap.
    return codepoint >= start && codepoint - start < length ? *p : 0;
}

// findInFixedLayout finds the last entry that starts at or before codepoint, in a table of n
// entries that are all `width` bytes with SW-byte start fields, so that entry i is at first + i *
// width, and returns its byte if it covers codepoint. It walks the first Front entries; past them
// it searches without branches on the data, so no code point costs a mispredicted branch: the
// window [base, base + n) that holds the answer shrinks by the same amount whatever each comparison
// says. With Arity 4 each round probes the three quarter points and keeps one quarter, choosing it
// with two levels of conditional moves.
//
// LW is the width of the length fields when the caller knows it at compile time, else 0; the
// layout that tavo-table writes for Unicode (3-byte starts and lengths, 7-byte entries) has its
// own instance, chosen by the bench rows tune/length-width.
template <unsigned SW, unsigned LW = 0, std::size_t Front = frontWindow, unsigned Arity = arity>
std::uint8_t findInFixedLayout(const unsigned char* first, std::size_t n, std::size_t tableWidth,
                               std::uint32_t codepoint) noexcept {
    static_assert(Arity == 2 || Arity == 4, "binary or 4-ary rounds");
    using F = FixedStart<SW>;
    const std::size_t width = LW == 0 ? tableWidth : SW + LW + 1;
    const typename F::Word key = F::key(codepoint);
    const unsigned char* base = first;
    if (Front != 0 && n > Front) {
        const unsigned char* edge = first + Front * width;
        if (key < F::probe(edge)) {
            // The entry at the edge starts past codepoint, so the walk stops there at the latest.
            const unsigned char* p = first + width;
            while (F::probe(p) <= key) {
                p += width;
            }
            return propsIfCovered<SW, LW>(p - width, codepoint);
        }
        base = edge;
        n -= Front;
    }
    if constexpr (Arity == 4) {
        while (n >= 4) {
            const std::size_t quarter = n / 4;
            const std::size_t step = quarter * width;
            const unsigned char* p1 = base + step;
            const unsigned char* p2 = p1 + step;
            const unsigned char* p3 = p2 + step;
            // Starts ascend, so the three comparisons are monotone: c3 implies c2 implies c1.
            const bool c1 = F::probe(p1) <= key;
            const bool c2 = F::probe(p2) <= key;
            const bool c3 = F::probe(p3) <= key;
            const unsigned char* upper = c3 ? p3 : p2;
            const unsigned char* lower = c1 ? p1 : base;
            base = c2 ? upper : lower;
            n -= 3 * quarter;
        }
    }
    while (n > 1) {
        const std::size_t half = n / 2;
        const unsigned char* probe = base + half * width;
        base = F::probe(probe) <= key ? probe : base;
        n -= half;
    }
    return propsIfCovered<SW, LW>(base, codepoint);
}

// walk reads n entries from the first one and stops at the entry that covers codepoint or at the
// first one that starts past it. An unindexed varint table cannot be entered anywhere but at its
// first entry, and this walk visits no entry after its target, where a binary search that walks
// from the first entry for every probe visits many: tavo_bench's compact/tavo and
// reference/entries rows measure the two, and tune/layout:walk what a fixed-layout table would
// lose by being walked.
inline std::uint8_t walk(const unsigned char* p, std::size_t n, std::uint32_t codepoint) noexcept {
    for (; n != 0; --n) {
        const std::uint32_t start = decodeField(p);
        if (codepoint < start) {
            return 0;
        }
        const std::uint32_t length = decodeField(p);
        if (codepoint - start < length) {
            return *p;
        }
        ++p;
    }
    return 0;
}

// findInEntries answers codepoint from count entries of an accepted image from the one at first:
// the fixed-layout search for tables whose entries share one layout, the walk for the others.
inline std::uint8_t findInEntries(const unsigned char* first, std::size_t count,
                                  const Layout& layout, std::uint32_t codepoint) noexcept {
    const std::size_t width = std::size_t{layout.startWidth} + layout.lengthWidth + 1;
    switch (layout.startWidth) {
    case 1:
        return findInFixedLayout<1>(first, count, width, codepoint);
    case 2:
        return findInFixedLayout<2>(first, count, width, codepoint);
    case 3:
        return layout.lengthWidth == 3 ? findInFixedLayout<3, 3>(first, count, width, codepoint)
                                       : findInFixedLayout<3>(first, count, width, codepoint);
    case 4:
        return findInFixedLayout<4>(first, count, width, codepoint);
    case 5:
        return findInFixedLayout<5>(first, count, width, codepoint);
    default:
        return walk(first, count, codepoint);
    }
}

// lookup returns the property byte of codepoint in an image of count entries that checkTable
// accepted with this layout, or 0 when no entry covers it. It reads only the image's entries.
inline std::uint8_t lookup(const unsigned char* data, std::size_t count, const Layout& layout,
                           std::uint32_t codepoint) noexcept {
    // Past the last range nothing can match: most of planes 4 to 16 in a Unicode table (the
    // bench rows tune/past-last).
    if (count == 0 || codepoint > layout.lastCodepoint) {
        return 0;
    }
    return findInEntries(data + layout.entriesOffset, count, layout, codepoint);
}

} // namespace search
} // namespace image
} // namespace tavo

#endif // TAVO_TABLE_SEARCH_H
