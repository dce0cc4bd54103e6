// The inline bodies of tavo.h: its lookups, decoders and spans, over detail::TableData
// (tavo/base.h). Included at the end of tavo.h and installed beside it; include tavo.h instead.
#ifndef TAVO_IMPL_H
#define TAVO_IMPL_H

#ifndef TAVO_H
#error "include tavo.h: tavo/impl.h is its implementation"
#endif

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavo {

static_assert(illFormed == detail::badSequence, "the decoders' ill-formed value is illFormed");

namespace detail {

struct Access {
    static const TableData& of(const PropTable& table) noexcept { return table.reads; }
};

// upperWord returns where the leaf of codepoint (0x10000 or more, or any code point when bmpLimit
// is 0) has its word in each plane, after two loads: the chunk's middle and its entry. Chunks
// from the limit on are clamped to the one past it, whose leaf has no bits; without a block the
// parts are noBits, whose entries are 0.
TAVO_ALWAYS_INLINE std::size_t upperWord(const TableData& d, std::uint32_t codepoint) noexcept {
    constexpr unsigned leaves = blockChunkShift - blockLeafShift;
    const std::uint32_t chunk = (codepoint - blockBmpEnd) >> blockChunkShift;
    const std::size_t middle = d.chunkIndex[chunk < d.chunks ? chunk : d.chunks];
    const std::size_t leaf =
        d.middles[(middle << leaves) + ((codepoint >> blockLeafShift) & ((1u << leaves) - 1))];
    return d.upperOffset + leaf * 4;
}

// leafProps returns codepoint's property byte from the words of its leaf at `at` in each plane.
// A table has 2, 4 or 8 planes (planes 0 and 1 are noBits without a block): the tests of more
// than 2 and 4 go the same way for every lookup in a table.
TAVO_ALWAYS_INLINE std::uint8_t leafProps(const TableData& d, std::size_t at,
                                          std::uint32_t codepoint) noexcept {
    unsigned props = unsigned{wordBit(d.plane[0], at, codepoint)} |
                     unsigned{wordBit(d.plane[1], at, codepoint)} << 1;
    if (d.planes > 2) {
        props |= unsigned{wordBit(d.plane[2], at, codepoint)} << 2 |
                 unsigned{wordBit(d.plane[3], at, codepoint)} << 3;
        if (d.planes > 4) {
            for (unsigned p = 4; p < 8; ++p) {
                props |= unsigned{wordBit(d.plane[p], at, codepoint)} << p;
            }
        }
    }
    return static_cast<std::uint8_t>(props);
}

// ByteReader reads the property byte from a leaf, or from searchProps; BitReader one bit.
struct ByteReader {
    std::uint32_t codepoint;
    TAVO_ALWAYS_INLINE std::uint8_t read(const TableData& d, std::size_t at) const noexcept {
        return leafProps(d, at, codepoint);
    }
    std::uint8_t past(const PropTable& t) const noexcept { return t.searchProps(codepoint); }
};

struct BitReader {
    std::uint32_t codepoint;
    unsigned bit;
    TAVO_ALWAYS_INLINE bool read(const TableData& d, std::size_t at) const noexcept {
        return wordBit(d.plane[bit], at, codepoint);
    }
    bool past(const PropTable& t) const noexcept {
        return ((unsigned{t.searchProps(codepoint)} >> bit) & 1u) != 0;
    }
};

// lookup is the one dispatch of a code point to where its answer lies: the BMP's leaf after one
// load, the leaf above it after two, and searchProps for the range of code points searched
// (identifier.bin's U+E0100..U+E01EF, or all of them without a block), a branch that goes the
// same way for nearly all code points.
template <typename Reader>
TAVO_ALWAYS_INLINE auto lookup(const PropTable& t, std::uint32_t codepoint,
                               const Reader& reader) noexcept {
    const TableData& d = Access::of(t);
    if (TAVO_MOSTLY(codepoint < d.bmpLimit)) {
        return reader.read(d, bmpWordIn(d.bmpIndex, codepoint));
    }
    auto answer = reader.read(d, upperWord(d, codepoint));
    if (TAVO_RARELY(codepoint - d.searchFrom <= d.searchLast - d.searchFrom)) {
        answer = reader.past(t);
    }
    return answer;
}

} // namespace detail

TAVO_ALWAYS_INLINE std::uint8_t PropTable::getProps(std::uint32_t codepoint) const noexcept {
    if (TAVO_RARELY(reads.values == 1)) {
        return detail::valueByte(reads, 1, codepoint);
    }
    return detail::lookup(*this, codepoint, detail::ByteReader{codepoint});
}

TAVO_ALWAYS_INLINE bool PropTable::hasProperty(std::uint32_t codepoint,
                                               unsigned bit) const noexcept {
    if (bit >= 8) {
        return false;
    }
    // Bits 0 and 1 (constants at the call sites of isAlphanumeric and isWhitespace) have planes
    // of noBits where the block has none, so that they need no test of planes.
    if (bit < 2 || bit < reads.planes) {
        return detail::lookup(*this, codepoint, detail::BitReader{codepoint, bit});
    }
    return ((unsigned{getProps(codepoint)} >> bit) & 1u) != 0;
}

// The built-in table of categories has a block of bytes with a BMP index (builtin_categories.cpp
// holds it to that at compile time), which answers every value: two dependent loads in the BMP,
// four above it, and no guard.
TAVO_ALWAYS_INLINE GeneralCategory generalCategory(std::uint32_t codepoint) noexcept {
    return static_cast<GeneralCategory>(detail::valueByte(builtinCategoriesData, 1, codepoint));
}

TAVO_ALWAYS_INLINE bool isAlphanumeric(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return table.hasProperty(codepoint, alphanumericBit);
}

TAVO_ALWAYS_INLINE bool isWhitespace(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return table.hasProperty(codepoint, whitespaceBit);
}

// The spans. Runs of ASCII are answered from the block's property bytes of U+0000..U+007F, runs of
// 16 units or more 16 units a step; everything else is decoded and answered one code point at a
// time, from the block's BMP leaves in place below U+10000 and by PropTable::hasProperty above. A
// span's first units of ASCII are taken inline, so that a lexer's loop over short tokens pays no
// call per token; the rest of a span is one call.
namespace detail {

// maskOf returns the mask of bit `bit` in a property byte, 0 for a bit of 8 or more.
inline unsigned maskOf(unsigned bit) noexcept { return bit < 8 ? 1u << bit : 0u; }

// asciiBit returns the bit, 0 or 1, under mask of code point c (below 0x80) in props
// (TableData::ascii).
inline unsigned asciiBit(const unsigned char* props, unsigned mask, unsigned c) noexcept {
    return (props[c] & mask) != 0 ? 1u : 0u;
}

// asciiEnds tells whether code point c (below 0x80) answers other than want.
inline bool asciiEnds(const unsigned char* props, unsigned mask, unsigned c, bool want) noexcept {
    return asciiBit(props, mask, c) != unsigned{want};
}

// allAscii reports whether the 16 units at s are all below 0x80, testing their high bits 8 bytes
// at a time (a native load of units holds each unit's value in its lane, on either byte order).
template <typename Unit>
bool allAscii(const Unit* s) noexcept {
    constexpr std::size_t words = 2 * sizeof(Unit);
    std::uint64_t w[words];
    std::memcpy(w, s, sizeof w);
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < words; ++i) {
        any |= w[i];
    }
    constexpr std::uint64_t high = sizeof(Unit) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
    return (any & high) == 0;
}

// asciiChunks returns how many units from s[pos] on answer want, 16 at a time while all 16 are
// ASCII: it stops at the first unit that answers the other way, or before 16 units that are not
// all ASCII, which the caller then takes one by one.
template <typename Unit>
std::size_t asciiChunks(const Unit* s, std::size_t n, std::size_t pos, const unsigned char* props,
                        unsigned mask, bool want) noexcept {
    const std::size_t from = pos;
    while (n - pos >= 16 && allAscii(s + pos)) {
        unsigned other = 0; // bit i: unit i answers the other way
        for (unsigned i = 0; i < 16; ++i) {
            other |= (asciiBit(props, mask, s[pos + i]) ^ unsigned{want}) << i;
        }
        if (other != 0) {
            while ((other & 1u) == 0) {
                other >>= 1;
                ++pos;
            }
            break;
        }
        pos += 16;
    }
    return pos - from;
}

// spanByLookup is a span over a table without a block of bits: every code point is asked of the
// table.
template <typename Unit>
std::size_t spanByLookup(const PropTable& table, const Unit* s, std::size_t n, std::size_t pos,
                         unsigned bit, bool want) noexcept {
    while (pos < n) {
        std::size_t next = pos;
        const std::uint32_t cp = decodeAt(s, n, next);
        if (cp == badSequence || table.hasProperty(cp, bit) != want) {
            return pos;
        }
        pos = next;
    }
    return pos;
}

// decodeNext decodes the code point (not ASCII) at s[pos] and sets next past it; most of the BMP
// is three bytes of UTF-8, decoded here whole when the text holds them.
template <typename Unit>
TAVO_ALWAYS_INLINE std::uint32_t decodeNext(const Unit* s, std::size_t n, std::size_t pos,
                                            std::size_t& next) noexcept {
    next = pos;
    if constexpr (sizeof(Unit) == 1) {
        const unsigned c = s[pos];
        if (c - 0xE0u < 0x10u && n - pos >= 3) {
            next = pos + 3;
            return threeByteSequence(c, s[pos + 1], s[pos + 2]);
        }
    }
    return decodeAt(s, n, next);
}

// spanRest goes on with a span from s[pos] where its first units of ASCII end (run of them): at a
// unit that is not ASCII, after 16 of them, or from the start for a table without a block. Out of
// line, so that the inline part of a span stays small.
template <typename Unit>
#if defined(__GNUC__)
__attribute__((noinline)) TAVO_PURE
#endif
    std::size_t
    spanRest(const PropTable& table, const Unit* s, std::size_t n, std::size_t pos, unsigned bit,
             bool want, std::size_t run) noexcept {
    const TableData& d = Access::of(table);
    const unsigned char* props = d.ascii;
    if (props == nullptr) {
        return spanByLookup(table, s, n, pos, bit, want);
    }
    const unsigned mask = maskOf(bit);
    // The BMP part of hasProperty's lookup, held in locals through the loop (a call on its other
    // paths would make a compiler load the table's fields again for every code point): bmpLimit
    // is 0 where the block's inline part does not hold the bit.
    const bool held = bit < d.planes;
    const std::uint32_t bmpLimit = held ? d.bmpLimit : 0;
    const unsigned char* index = d.bmpIndex;
    const unsigned char* plane = held ? d.plane[bit] : nullptr;
    // run counts the ASCII units answered one by one since the last other code point.
    if (run == 16) {
        pos += asciiChunks(s, n, pos, props, mask, want);
    }
    while (pos < n) {
        const unsigned c = s[pos];
        if (c < 0x80) {
            if (asciiEnds(props, mask, c, want)) {
                return pos;
            }
            ++pos;
            // Most tokens are short, and a unit at a time ends them soonest; a run that lasts 16
            // units goes on 16 at a step.
            if (++run == 16) {
                pos += asciiChunks(s, n, pos, props, mask, want);
            }
            continue;
        }
        run = 0;
        std::size_t next = pos;
        const std::uint32_t cp = decodeNext(s, n, pos, next);
        if (cp < bmpLimit) {
            if (wordBit(plane, bmpWordIn(index, cp), cp) != want) {
                return pos;
            }
        } else if (cp == badSequence || table.hasProperty(cp, bit) != want) {
            return pos;
        }
        pos = next;
    }
    return pos;
}

#if defined(__SSE2__)
// wordBytes returns how many of the 16 bytes at p, from the first, are [0-9A-Za-z_]: range
// compares of each byte (bytes from 0x80 on are negative, in no range), a mask, and its trailing
// ones counted.
inline unsigned wordBytes(const unsigned char* p) noexcept {
    // The caller has 16 bytes at p; hidden, so that no compiler warns of a shorter array on a path
    // that the test of the length rules out.
    TAVO_OPAQUE(p);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto within = [](__m128i x, char low, char high) noexcept {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20)); // A-Z onto a-z
    const __m128i word = _mm_or_si128(_mm_or_si128(within(v, '0', '9'), within(folded, 'a', 'z')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    const auto ends = ~static_cast<unsigned>(_mm_movemask_epi8(word)) | 0x10000u;
    return static_cast<unsigned>(__builtin_ctz(ends));
}
#endif

// span is inlined wherever it is called, even where a compiler would keep one copy for several
// calls: each call then knows its bit and want, and a lexer's loop its span's first units.
template <typename Unit>
TAVO_ALWAYS_INLINE std::size_t span(const PropTable& table, const Unit* s, std::size_t n,
                                    std::size_t pos, unsigned bit, bool want) noexcept {
    // Most tokens are a few units of ASCII: they end here, a unit at a time, without a call, or
    // 16 bytes at a time for an identifier's rest (bench rows tokenise).
    const TableData& d = Access::of(table);
    const unsigned char* props = d.ascii;
    const unsigned mask = maskOf(bit);
    std::size_t run = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 1) {
        if (bit == xidContinueBit && want && d.asciiWords != 0 && n - pos >= 16 && s[pos] < 0x80) {
            const unsigned k = wordBytes(s + pos);
            if (k < 16 && s[pos + k] < 0x80) {
                return pos + k;
            }
            return spanRest(table, s, n, pos + k, bit, want, k);
        }
    }
#endif
    if (props != nullptr) {
        const std::size_t end = n - pos > 16 ? pos + 16 : n;
        const std::size_t from = pos;
        for (; pos < end; ++pos) {
            const unsigned c = s[pos];
            if (c >= 0x80) {
                break;
            }
            if (asciiEnds(props, mask, c, want)) {
                return pos;
            }
        }
        if (pos == n) {
            return pos;
        }
        run = pos - from;
    }
    return spanRest(table, s, n, pos, bit, want, run);
}

// identifier is inlined wherever it is called, as span is: a lexer's first question of a token.
template <typename Unit>
TAVO_ALWAYS_INLINE std::size_t identifier(const PropTable& table, const Unit* s,
                                          std::size_t n) noexcept {
    if (n == 0) {
        return 0;
    }
    std::size_t pos = 0;
    const unsigned char* props = Access::of(table).ascii;
    if (s[0] < 0x80 && props != nullptr) {
        if (s[0] != '_' && (props[s[0]] & maskOf(xidStartBit)) == 0) {
            return 0;
        }
        pos = 1;
    } else {
        const std::uint32_t first = decodeAt(s, n, pos);
        if (first == badSequence || (first != '_' && !table.hasProperty(first, xidStartBit))) {
            return 0;
        }
    }
    return span(table, s, n, pos, xidContinueBit, true);
}

inline const unsigned char* bytesOf(std::string_view text) noexcept {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// asciiCluster reports whether text starts with a cluster of one ASCII unit: two ASCII units, the
// first not CR (GB3 keeps CR LF together; an ASCII unit before a mark is left to the rules).
template <typename Unit>
TAVO_ALWAYS_INLINE bool asciiCluster(const Unit* s, std::size_t n) noexcept {
    using U = std::conditional_t<sizeof(Unit) == 1, unsigned char, char16_t>;
    return n >= 2 &&
           (static_cast<unsigned>(static_cast<U>(s[0])) |
            static_cast<unsigned>(static_cast<U>(s[1]))) < 0x80 &&
           s[0] != '\r';
}

} // namespace detail

TAVO_ALWAYS_INLINE std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos) noexcept {
    return pos < text.size() ? detail::decodeAt(detail::bytesOf(text), text.size(), pos)
                             : illFormed;
}

TAVO_ALWAYS_INLINE std::uint32_t decodeUtf16(std::u16string_view text, std::size_t& pos) noexcept {
    return pos < text.size() ? detail::decodeAt(text.data(), text.size(), pos) : illFormed;
}

inline std::size_t spanWith(const PropTable& table, std::string_view text, unsigned bit) noexcept {
    return detail::span(table, detail::bytesOf(text), text.size(), 0, bit, true);
}

inline std::size_t spanWith(const PropTable& table, std::u16string_view text,
                            unsigned bit) noexcept {
    return detail::span(table, text.data(), text.size(), 0, bit, true);
}

inline std::size_t spanWithout(const PropTable& table, std::string_view text,
                               unsigned bit) noexcept {
    return detail::span(table, detail::bytesOf(text), text.size(), 0, bit, false);
}

inline std::size_t spanWithout(const PropTable& table, std::u16string_view text,
                               unsigned bit) noexcept {
    return detail::span(table, text.data(), text.size(), 0, bit, false);
}

TAVO_ALWAYS_INLINE std::size_t spanIdentifier(const PropTable& table,
                                              std::string_view text) noexcept {
    return detail::identifier(table, detail::bytesOf(text), text.size());
}

TAVO_ALWAYS_INLINE std::size_t spanIdentifier(const PropTable& table,
                                              std::u16string_view text) noexcept {
    return detail::identifier(table, text.data(), text.size());
}

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(std::string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : graphemeLength(text);
}

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(std::u16string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : graphemeLength(text);
}

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(const PropTable& graphemes,
                                            std::string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : graphemes.graphemeLength(text);
}

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(const PropTable& graphemes,
                                            std::u16string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : graphemes.graphemeLength(text);
}

// Words, and the loops over words and clusters.

namespace detail {
// The word-boundary segments (spanWord, isWordLike, tavo::words), with a table or with
// builtinWords(); like is set to the segment's word-likeness.
TAVO_API std::size_t word(const PropTable& words, const char* s, std::size_t n,
                          bool& like) noexcept;
TAVO_API std::size_t word(const PropTable& words, const char16_t* s, std::size_t n,
                          bool& like) noexcept;
TAVO_API std::size_t word(const char* s, std::size_t n, bool& like) noexcept;
TAVO_API std::size_t word(const char16_t* s, std::size_t n, bool& like) noexcept;
template <typename Unit>
struct SegmentBatch;
// The batches of tavo::words and tavo::graphemes, with the batch's table or the built-in one.
TAVO_API void wordsOfTable(SegmentBatch<char>& batch) noexcept;
TAVO_API void wordsOfTable(SegmentBatch<char16_t>& batch) noexcept;
TAVO_API void graphemesOfTable(SegmentBatch<char>& batch) noexcept;
TAVO_API void graphemesOfTable(SegmentBatch<char16_t>& batch) noexcept;
TAVO_API void builtinWordBatch(SegmentBatch<char>& batch) noexcept;
TAVO_API void builtinWordBatch(SegmentBatch<char16_t>& batch) noexcept;
TAVO_API void builtinGraphemeBatch(SegmentBatch<char>& batch) noexcept;
TAVO_API void builtinGraphemeBatch(SegmentBatch<char16_t>& batch) noexcept;

inline constexpr unsigned segmentBatchSize = 256;
// SegmentBatch is a loop's state: the segment at hand (start to end, and its word-likeness), the
// segments found ahead of it (ends[at] to ends[count - 1], with theirs), and what fill carries to
// the next batch: where it reads on (scan) and the state of the rules there, so that each code
// point is decoded and looked up once. fill finds the segments from start on (at least one while
// start < size) and takes the first.
template <typename Unit>
struct SegmentBatch { // NOLINT(cppcoreguidelines-pro-type-member-init): fill writes ends, like
    void (*fill)(SegmentBatch&) noexcept = nullptr;
    const PropTable* table = nullptr;
    const Unit* text = nullptr;
    std::size_t size = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool isLike = false;
    bool openLike = false;
    unsigned at = 0;
    unsigned count = 0;
    std::size_t scan = 0;
    std::size_t pendingAt = 0;
    unsigned state = 0;
    unsigned pendingState = 0;
    std::size_t ends[segmentBatchSize];
    bool like[segmentBatchSize];
};
} // namespace detail

// SegmentRange is what tavo::words and tavo::graphemes return: a range that a for loop walks, in
// batches, whose elements are WordSegment (words) or string views (graphemes). It lives as long
// as the loop, and neither copies nor moves.
template <typename Char, bool OfWords>
class SegmentRange {
public:
    using value_type =
        std::conditional_t<OfWords, BasicWordSegment<Char>, std::basic_string_view<Char>>;
    struct sentinel {};
    // iterator keeps the segment at hand and how far the batch is taken in its own fields, which
    // a loop holds in registers; the batch's arrays stay in the range.
    class iterator {
    public:
        using value_type = SegmentRange::value_type;
        using difference_type = std::ptrdiff_t;
        value_type operator*() const noexcept {
            const std::basic_string_view<Char> segment(text + start, end - start);
            if constexpr (OfWords) {
                return {segment, isLike};
            } else {
                return segment;
            }
        }
        // ++ moves to the segment after the one at hand: the next one found, or for clusters one
        // ASCII code point before another (as spanGrapheme finds it inline), or the next batch's.
        TAVO_ALWAYS_INLINE iterator& operator++() noexcept {
            start = end;
            if constexpr (!OfWords) {
                // First, as spanGrapheme's inline path: on text of ASCII, the loop's only path.
                // asciiUntil is size once the batch is taken, else 0: one compare tells that the
                // batch is taken and that two units remain.
                using U = std::conditional_t<sizeof(Char) == 1, unsigned char, char16_t>;
                const std::size_t next = start + 1;
                if (TAVO_MOSTLY(next < asciiUntil &&
                                (static_cast<unsigned>(static_cast<U>(text[start])) |
                                 static_cast<unsigned>(static_cast<U>(text[next]))) < 0x80 &&
                                text[start] != '\r')) {
                    end = next;
                    return *this;
                }
            }
            if (TAVO_MOSTLY(at < count)) {
                end = range->batch.ends[at];
                if constexpr (OfWords) {
                    isLike = range->batch.like[at];
                }
                ++at;
                if constexpr (!OfWords) {
                    asciiUntil = at == count ? size : 0;
                }
                return *this;
            }
            if (start != size) {
                // The batch's fields, not the iterator's address, go to the call: the iterator's
                // own stay in registers.
                detail::SegmentBatch<Char>& b = range->batch;
                b.start = start;
                b.fill(b);
                end = b.end;
                isLike = b.isLike;
                at = b.at;
                count = b.count;
                if constexpr (!OfWords) {
                    asciiUntil = at == count ? size : 0;
                }
            }
            return *this;
        }
        bool operator==(sentinel) const noexcept { return start == size; }
        bool operator!=(sentinel) const noexcept { return start != size; }

    private:
        friend class SegmentRange;
        explicit iterator(SegmentRange* r) noexcept
            : range(r), text(r->batch.text), size(r->batch.size), asciiUntil(r->batch.size) {}
        SegmentRange* range;
        const Char* text;
        std::size_t size;
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t asciiUntil;
        unsigned at = 0;
        unsigned count = 0;
        bool isLike = false;
    };

    SegmentRange(void (*fill)(detail::SegmentBatch<Char>&) noexcept, const PropTable* table,
                 std::basic_string_view<Char> text) noexcept {
        batch.fill = fill;
        batch.table = table;
        batch.text = text.data();
        batch.size = text.size();
    }
    SegmentRange(const SegmentRange&) = delete;
    SegmentRange& operator=(const SegmentRange&) = delete;
    SegmentRange(SegmentRange&&) = delete;
    SegmentRange& operator=(SegmentRange&&) = delete;
    ~SegmentRange() = default;

    // begin starts the loop; a range is walked once.
    iterator begin() noexcept {
        iterator it(this);
        ++it;
        return it;
    }
    sentinel end() const noexcept { return {}; }

private:
    detail::SegmentBatch<Char> batch;
};

inline SegmentRange<char, false> graphemes(std::string_view text) noexcept {
    return {detail::builtinGraphemeBatch, nullptr, text};
}
inline SegmentRange<char16_t, false> graphemes(std::u16string_view text) noexcept {
    return {detail::builtinGraphemeBatch, nullptr, text};
}
inline SegmentRange<char, false> graphemes(const PropTable& graphemes,
                                           std::string_view text) noexcept {
    return {detail::graphemesOfTable, &graphemes, text};
}
inline SegmentRange<char16_t, false> graphemes(const PropTable& graphemes,
                                               std::u16string_view text) noexcept {
    return {detail::graphemesOfTable, &graphemes, text};
}
inline SegmentRange<char, true> words(std::string_view text) noexcept {
    return {detail::builtinWordBatch, nullptr, text};
}
inline SegmentRange<char16_t, true> words(std::u16string_view text) noexcept {
    return {detail::builtinWordBatch, nullptr, text};
}
inline SegmentRange<char, true> words(const PropTable& words, std::string_view text) noexcept {
    return {detail::wordsOfTable, &words, text};
}
inline SegmentRange<char16_t, true> words(const PropTable& words,
                                          std::u16string_view text) noexcept {
    return {detail::wordsOfTable, &words, text};
}

inline std::size_t spanWord(std::string_view text) noexcept {
    bool like = false;
    return text.empty() ? 0 : detail::word(text.data(), text.size(), like);
}
inline std::size_t spanWord(std::u16string_view text) noexcept {
    bool like = false;
    return text.empty() ? 0 : detail::word(text.data(), text.size(), like);
}
inline std::size_t spanWord(const PropTable& words, std::string_view text) noexcept {
    bool like = false;
    return text.empty() ? 0 : detail::word(words, text.data(), text.size(), like);
}
inline std::size_t spanWord(const PropTable& words, std::u16string_view text) noexcept {
    bool like = false;
    return text.empty() ? 0 : detail::word(words, text.data(), text.size(), like);
}
inline bool isWordLike(std::string_view segment) noexcept {
    bool like = false;
    return !segment.empty() && (detail::word(segment.data(), segment.size(), like), like);
}
inline bool isWordLike(std::u16string_view segment) noexcept {
    bool like = false;
    return !segment.empty() && (detail::word(segment.data(), segment.size(), like), like);
}
inline bool isWordLike(const PropTable& words, std::string_view segment) noexcept {
    bool like = false;
    return !segment.empty() && (detail::word(words, segment.data(), segment.size(), like), like);
}
inline bool isWordLike(const PropTable& words, std::u16string_view segment) noexcept {
    bool like = false;
    return !segment.empty() && (detail::word(words, segment.data(), segment.size(), like), like);
}

namespace detail {
// The parts of builtinWidths' block of paged bytes and its BMP page, at addresses fixed when the
// program links, which codePointWidth reads inline.
struct WidthBlock {
    const TableData* parts;
    const unsigned char* bmpPage;
};
TAVO_API extern const WidthBlock builtinWidthBlock;
// The columns of each class of the built-in table, plus 1, four bits a class.
inline constexpr std::uint64_t widthColumns = 0x1113202312;
// The columns of the built-in table's code points below widthChunkEnd (planes 0 to 3), plus 1,
// two bits a code point, in chunks of 32 code points (2^widthChunkShift) that chunks of equal
// columns share: index names each chunk's word of columns. Worked out from builtinWidths' bytes
// as the library compiles, so that codePointWidth reads two dependent loads there.
inline constexpr std::uint32_t widthChunkEnd = 0x40000;
inline constexpr unsigned widthChunkShift = 5;
inline constexpr std::size_t widthChunkWords = 256;
struct WidthChunks {
    unsigned char index[widthChunkEnd >> widthChunkShift];
    std::uint64_t columns[widthChunkWords];
};
TAVO_API extern const WidthChunks builtinWidthChunks;
} // namespace detail

// codePointWidth without a table: below U+40000 the columns of the code point from
// detail::builtinWidthChunks (two dependent loads: the chunk's number, its word); above, the class
// of the code point from builtinWidths' block (the surrogates are controls there, four dependent
// loads), and its columns from detail::widthColumns.
TAVO_ALWAYS_INLINE int codePointWidth(std::uint32_t codepoint) noexcept {
    if (TAVO_MOSTLY(codepoint < detail::widthChunkEnd)) {
        const detail::WidthChunks& w = detail::builtinWidthChunks;
        const std::uint64_t bits = w.columns[w.index[codepoint >> detail::widthChunkShift]];
        // The shift's count is 2 * (codepoint & 31), which x86 takes from 2 * codepoint alone.
        return static_cast<int>((bits >> ((2 * codepoint) & 63)) & 3) - 1;
    }
    if (codepoint > 0x10FFFF) {
        return -1; // no code point
    }
    const unsigned c = detail::valueByte(*detail::builtinWidthBlock.parts, 0, codepoint);
    return static_cast<int>((detail::widthColumns >> (4 * (c & 15))) & 15) - 1;
}

} // namespace tavo

#endif // TAVO_IMPL_H
