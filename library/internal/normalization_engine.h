// NFC over a table of NFC classes (normalization_part.h): the quick check, the normalization of
// a stretch between starters, and the loops of isNFC and appendNFC over UTF-8 and UTF-16. Shared
// by normalization.cpp (any table) and builtin_normalization.cpp (the built-in one). Internal to
// the library.
#ifndef TAVO_NORMALIZATION_ENGINE_H
#define TAVO_NORMALIZATION_ENGINE_H

#include "normalization_part.h"
#include "tavo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <string>
#include <type_traits>
#include <vector>

namespace tavo {
namespace nfc {

inline constexpr std::uint32_t hangulFirst = 0xAC00;
inline constexpr std::uint32_t hangulCount = 11172;
inline constexpr std::uint32_t jamoL = 0x1100;
inline constexpr std::uint32_t jamoV = 0x1161;
inline constexpr std::uint32_t jamoT = 0x11A7;
inline constexpr std::uint32_t countL = 19;
inline constexpr std::uint32_t countV = 21;
inline constexpr std::uint32_t countT = 28;
// A stretch decomposes into the buffer on the stack up to this many code points.
inline constexpr std::size_t inlineStretch = 256;

inline std::uint32_t read16(const unsigned char* p) noexcept {
    return p[0] | std::uint32_t{p[1]} << 8;
}

// Classes reads a table's NFC classes: its block of bytes where it has one, else getProps.
struct Classes {
    const PropTable* table = nullptr;
    const detail::TableData* part = nullptr;
    unsigned direct = 0;
    image::NormalizationView v;
    // Whether the table's quiet words make every code point quiet (but those that quietRun
    // leaves out) in U+1E00..U+1EFF, Latin letters with marks (latinRuns); U+3000..U+30FF,
    // CJK punctuation and kana, but U+302A..U+302F and U+3097..U+309A (kanaRuns); and
    // U+FF00..U+FFFF, the fullwidth and halfwidth forms (formRuns). findRuns sets them.
    bool latinRuns = false;
    bool kanaRuns = false;
    bool formRuns = false;

    bool ok() const noexcept { return v.classes != nullptr; }

    // quietWord is the quiet word of the block of 64 code points from block << 6 (below 1024).
    std::uint64_t quietWord(std::size_t block) const noexcept {
        return image::loadLE<std::uint64_t>(v.words + 8 * std::size_t{v.quiet[block]});
    }
    // quietBlocks tells whether the blocks from first to last have every quiet bit set but those
    // of the code points of leave (bit cp & 63 of a block).
    bool quietBlocks(std::size_t first, std::size_t last,
                     const std::uint64_t* leave = nullptr) const noexcept {
        for (std::size_t b = first; b <= last; ++b) {
            if ((quietWord(b) | (leave != nullptr ? leave[b - first] : 0)) != ~std::uint64_t{0}) {
                return false;
            }
        }
        return true;
    }
    void findRuns() noexcept {
        if (!ok()) {
            return;
        }
        latinRuns = quietBlocks(0x1E00 >> 6, 0x1EFF >> 6);
        const auto bits = [](unsigned from, unsigned to) {
            return ((std::uint64_t{1} << (to - from + 1)) - 1) << from;
        };
        const std::uint64_t kana[4] = {bits(0x2A, 0x2F), 0, bits(0x17, 0x1A), 0};
        kanaRuns = quietBlocks(0x3000 >> 6, 0x30FF >> 6, kana);
        formRuns = quietBlocks(0xFF00 >> 6, 0xFFFF >> 6);
    }

    TAVO_ALWAYS_INLINE unsigned classOf(std::uint32_t cp) const noexcept {
        return part != nullptr ? detail::valueByte(*part, direct, cp) : table->getProps(cp);
    }
    // info is the class's ccc in bits 0-7 and its flags in bits 8-15.
    TAVO_ALWAYS_INLINE unsigned info(std::uint32_t cp) const noexcept {
        return read16(v.classes + 2 * std::size_t{classOf(cp)});
    }
    // quietBit tells whether cp, below U+10000, has ccc 0 and NFC_QC Yes; quiet any cp.
    TAVO_ALWAYS_INLINE bool quietBit(std::uint32_t cp) const noexcept {
        return ((quietWord(cp >> 6) >> (cp & 63)) & 1u) != 0;
    }
    bool quiet(std::uint32_t cp) const noexcept { return cp < 0x10000 && quietBit(cp); }

    // mapping returns the record of cp, or 0 when it has none.
    std::uint32_t mapping(std::uint32_t cp) const noexcept {
        const std::size_t plane = cp >> 16;
        if (plane >= image::normalizationPlanes) {
            return 0;
        }
        std::size_t lo = read16(v.starts + 2 * plane);
        std::size_t hi = read16(v.starts + 2 * plane + 2);
        const std::uint32_t low = cp & 0xFFFF;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::uint32_t k = read16(v.keys + 2 * mid);
            if (k < low) {
                lo = mid + 1;
            } else if (k > low) {
                hi = mid;
            } else {
                return image::loadLE<std::uint32_t>(v.mappings + 4 * mid);
            }
        }
        return 0;
    }
    std::uint32_t second(std::uint32_t mapping) const noexcept {
        const unsigned s = (mapping >> image::secondShift) & 0x7F;
        const unsigned char* p = v.seconds + 3 * std::size_t{s - 1};
        return s == 0 ? 0 : (p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
    }

    // compose returns the code point that a and b compose to, or 0.
    std::uint32_t compose(std::uint32_t a, std::uint32_t b) const noexcept {
        if (a - jamoL < countL && b - jamoV < countV) {
            return hangulFirst + ((a - jamoL) * countV + (b - jamoV)) * countT;
        }
        if (a - hangulFirst < hangulCount && (a - hangulFirst) % countT == 0 &&
            b - jamoT < countT && b != jamoT) {
            return a + (b - jamoT);
        }
        std::size_t lo = 0;
        std::size_t hi = v.compositionCount;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::size_t r = read16(v.compositions + 2 * mid);
            const std::uint32_t m = image::loadLE<std::uint32_t>(v.mappings + 4 * r);
            const std::uint32_t first = m & image::firstMask;
            const std::uint32_t s = first == a ? second(m) : 0;
            if (first < a || (first == a && s < b)) {
                lo = mid + 1;
            } else if (first > a || s > b) {
                hi = mid;
            } else {
                // The record's code point: its plane is where its number lies.
                std::size_t plane = 0;
                while (read16(v.starts + 2 * plane + 2) <= r) {
                    ++plane;
                }
                return static_cast<std::uint32_t>(plane << 16) | read16(v.keys + 2 * r);
            }
        }
        return 0;
    }
};

Classes classesOf(const PropTable& table) noexcept;

// Stretch is the buffer of a stretch's code points and their combining classes.
class Stretch {
public:
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is written before read
    Stretch() noexcept {}
    Stretch(const Stretch&) = delete;
    Stretch& operator=(const Stretch&) = delete;
    Stretch(Stretch&&) = delete;
    Stretch& operator=(Stretch&&) = delete;
    ~Stretch() = default;

    std::size_t size() const noexcept { return n_; }
    std::uint32_t* cps() noexcept { return heap_.empty() ? cps_ : heap_.data(); }
    // cccs holds each code point's ccc in bits 0-7 and, in bit 8 (maybeBit), whether its NFC_QC is
    // Maybe: whether it may compose with what precedes it.
    std::uint16_t* cccs() noexcept { return heap_.empty() ? cccs_ : heapCcc_.data(); }
    void clear() noexcept { n_ = 0; }
    // push may throw std::bad_alloc past the inline buffer.
    void push(std::uint32_t cp, unsigned ccc) {
        if (n_ == inlineStretch && heap_.empty()) {
            heap_.assign(cps_, cps_ + n_);
            heapCcc_.assign(cccs_, cccs_ + n_);
        }
        if (!heap_.empty()) {
            heap_.push_back(cp);
            heapCcc_.push_back(static_cast<std::uint16_t>(ccc));
        } else {
            cps_[n_] = cp;
            cccs_[n_] = static_cast<std::uint16_t>(ccc);
        }
        ++n_;
    }
    void resize(std::size_t n) noexcept {
        n_ = n;
        if (!heap_.empty()) {
            heap_.resize(n);
            heapCcc_.resize(n);
        }
    }

    // Pair is a pair that compose was asked about, with its answer: a cache of pairs per text,
    // whose entries of zeros say truly that U+0000 and U+0000 compose to nothing. A text is
    // given the cache (zeroed then) at its 16th pair, so that a short one does not pay for it.
    struct Pair {
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t composite;
    };
    static constexpr unsigned pairBits = 5;
    static constexpr unsigned uncachedPairs = 16;
    // pairOf returns the cache's entry for a and b, or null while the text has had fewer pairs
    // than uncachedPairs.
    Pair* pairOf(std::uint32_t a, std::uint32_t b) noexcept {
        if (pairsAsked_ < uncachedPairs) {
            if (++pairsAsked_ < uncachedPairs) {
                return nullptr;
            }
            std::memset(pairs_, 0, sizeof pairs_);
        }
        return &pairs_[(a * 0x9E3779B1u ^ b * 0x85EBCA6Bu) >> (32 - pairBits)];
    }

private:
    // Left unset until the text's 16th pair, as the buffers below until written.
    Pair pairs_[std::size_t{1} << pairBits]; // NOLINT(cppcoreguidelines-pro-type-member-init)
    unsigned pairsAsked_ = 0;
    std::size_t n_ = 0;
    // Left unset, as a buffer on the stack: only the first n_ are read, once written.
    std::uint32_t cps_[inlineStretch];  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::uint16_t cccs_[inlineStretch]; // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::vector<std::uint32_t> heap_;
    std::vector<std::uint16_t> heapCcc_;
};

inline constexpr unsigned maybeBit = 0x100;

// stretchEntry is what a stretch holds of a code point of class info: its ccc, and maybeBit for
// NFC_QC Maybe.
inline unsigned stretchEntry(unsigned info) noexcept {
    return (info & 0xFF) |
           (((info >> 8) & image::quickCheckMask) == image::quickCheckMaybe ? maybeBit : 0);
}

// decompose appends the full canonical decomposition of cp, whose class is info, to out.
inline void decompose(const Classes& c, std::uint32_t cp, unsigned info, Stretch& out,
                      unsigned depth = 0) {
    if (cp - hangulFirst < hangulCount) {
        const std::uint32_t s = cp - hangulFirst;
        out.push(jamoL + s / (countV * countT), 0);
        out.push(jamoV + (s % (countV * countT)) / countT, maybeBit);
        if (s % countT != 0) {
            out.push(jamoT + s % countT, maybeBit);
        }
        return;
    }
    // A decomposition deeper than the data's (three levels) comes of a table that loops.
    if ((info & (image::decomposesFlag << 8)) != 0 && depth < 8) {
        if (const std::uint32_t m = c.mapping(cp); m != 0) {
            const std::uint32_t first = m & image::firstMask;
            decompose(c, first, c.info(first), out, depth + 1);
            if (const std::uint32_t second = c.second(m); second != 0) {
                decompose(c, second, c.info(second), out, depth + 1);
            }
            return;
        }
    }
    out.push(cp, stretchEntry(info));
}

// composeOf is c.compose(a, x) through the stretch's cache of pairs, but for Hangul, whose
// arithmetic is quicker than the cache.
inline std::uint32_t composeOf(const Classes& c, Stretch& b, std::uint32_t a,
                               std::uint32_t x) noexcept {
    if (a - jamoL < countL || a - hangulFirst < hangulCount) {
        return c.compose(a, x);
    }
    Stretch::Pair* e = b.pairOf(a, x);
    if (e == nullptr) {
        return c.compose(a, x);
    }
    if (e->first != a || e->second != x) {
        *e = {a, x, c.compose(a, x)};
    }
    return e->composite;
}

// decomposeInto is decompose, with the code point that is its own decomposition (most of them)
// pushed here.
TAVO_ALWAYS_INLINE void decomposeInto(const Classes& c, std::uint32_t cp, unsigned info,
                                      Stretch& out) {
    if ((info & (image::decomposesFlag << 8)) == 0 && cp - hangulFirst >= hangulCount) {
        out.push(cp, stretchEntry(info));
    } else {
        decompose(c, cp, info, out);
    }
}

// normalize puts the stretch's decomposition in canonical order and composes it, in place.
inline void normalize(const Classes& c, Stretch& b) noexcept {
    std::uint32_t* cp = b.cps();
    std::uint16_t* cc = b.cccs();
    const std::size_t n = b.size();
    // Canonical ordering: a stable insertion sort of each run of non-starters, by ccc.
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned k = cc[i] & 0xFFu;
        if (k == 0 || (cc[i - 1] & 0xFFu) <= k) {
            continue;
        }
        const std::uint32_t x = cp[i];
        const std::uint16_t e = cc[i];
        std::size_t j = i;
        while (j > 0 && (cc[j - 1] & 0xFFu) > k) {
            cp[j] = cp[j - 1];
            cc[j] = cc[j - 1];
            --j;
        }
        cp[j] = x;
        cc[j] = e;
    }
    if (n == 0) {
        return;
    }
    // Canonical composition: each code point composes with the last starter unless a code point
    // between them has a combining class as high as its own, or is a starter.
    // Only a code point whose NFC_QC is Maybe is the second of a pair that composes.
    std::size_t starter = 0;
    bool haveStarter = (cc[0] & 0xFFu) == 0;
    unsigned last = haveStarter ? 0 : 256;
    std::size_t out = 1;
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned k = cc[i] & 0xFFu;
        if (haveStarter && (cc[i] & maybeBit) != 0 && (last < k || last == 0)) {
            if (const std::uint32_t composite = composeOf(c, b, cp[starter], cp[i]);
                composite != 0) {
                cp[starter] = composite;
                continue;
            }
        }
        if (k == 0) {
            starter = out;
            haveStarter = true;
        }
        last = k;
        cp[out] = cp[i];
        cc[out] = cc[i];
        ++out;
    }
    b.resize(out);
}

// The units of UTF-8 and UTF-16: decoding one code point and encoding one.
inline std::uint32_t next(const char* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf8(std::string_view(s, n), pos);
}
inline std::uint32_t next(const char16_t* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf16(std::u16string_view(s, n), pos);
}
// encodeTo writes the code points to p, which has room for them, and returns the end.
inline char* encodeTo(char* p, const std::uint32_t* cps, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t cp = cps[i];
        if (cp < 0x80) {
            *p++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *p++ = static_cast<char>(0xC0 | cp >> 6);
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = static_cast<char>(0xE0 | cp >> 12);
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | cp >> 18);
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return p;
}
inline char16_t* encodeTo(char16_t* p, const std::uint32_t* cps, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t cp = cps[i];
        if (cp < 0x10000) {
            *p++ = static_cast<char16_t>(cp);
        } else {
            *p++ = static_cast<char16_t>(0xD7C0 + (cp >> 10));
            *p++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
    return p;
}

// encode appends the stretch's code points to out, in one append: through a buffer on the stack
// for a stretch that fits it (no zeroed room in out), else through room made in out.
template <typename String>
void encode(String& out, const std::uint32_t* cps, std::size_t n) {
    using Unit = typename String::value_type;
    constexpr std::size_t most = sizeof(Unit) == 1 ? 4 : 2;
    if (n <= inlineStretch) {
        Unit buffer[most * inlineStretch]; // NOLINT(cppcoreguidelines-pro-type-member-init)
        out.append(buffer, static_cast<std::size_t>(encodeTo(buffer, cps, n) - buffer));
        return;
    }
    const std::size_t old = out.size();
    out.resize(old + most * n);
    Unit* end = encodeTo(&out[old], cps, n);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// isStarter tells whether info is that of a code point before which a stretch may begin: ccc 0
// and NFC_QC Yes.
inline bool isStarter(unsigned info) noexcept {
    return (info & (0xFF | image::quickCheckMask << 8)) == 0;
}

// mergeLimit is the size of a stretch past which fill takes in no further starter.
inline constexpr std::size_t mergeLimit = inlineStretch - 32;

// fill decomposes into b the stretch that begins at from (a starter, or where scan began) and
// holds the code point that ends at after, and returns where the stretch ends: from after on, at
// an ill-formed sequence or at the first of two starters in a row (that one is left out), or at
// n. A starter followed by a code point that is not one is taken in, with what follows it, so
// that close stretches (a word of Hangul jamo, of letters with marks) are one; a stretch of
// mergeLimit code points or more ends at its next starter.
template <typename Unit>
std::size_t fill(const Classes& c, const Unit* s, std::size_t n, std::size_t from,
                 std::size_t after, Stretch& b) {
    b.clear();
    std::size_t pos = from;
    // mark is where the starter just before pos begins, and markSize the size of b before it;
    // mark is n when the code point before pos is no starter.
    std::size_t mark = n;
    std::size_t markSize = 0;
    while (pos < n) {
        std::size_t at = pos;
        const std::uint32_t cp = next(s, n, at);
        if (pos >= after) {
            if (cp == illFormed) {
                break;
            }
            const unsigned info = c.info(cp);
            if (isStarter(info)) {
                if (mark != n || b.size() >= mergeLimit) {
                    break;
                }
                mark = pos;
                markSize = b.size();
            } else {
                mark = n;
            }
            decomposeInto(c, cp, info, b);
            pos = at;
            continue;
        }
        decomposeInto(c, cp, c.info(cp), b);
        pos = at;
    }
    if (mark != n) {
        b.resize(markSize);
        return mark;
    }
    return pos;
}

// quietRun passes from pos over code points that are all of ccc 0 and NFC_QC Yes (each a
// boundary), or ill-formed, in blocks of 16 bytes, and returns where it stopped (pos when the
// block at pos holds anything else), with the start of the last code point it passed in starter.
// In UTF-8 a byte below 0xCC is ASCII, a continuation or the lead of a code point below U+0300; a
// lead of 0xE4..0xE9 or 0xEB..0xEC is one of U+4000..U+9FFF or U+B000..U+CFFF (ideographs and
// Hangul syllables), 0xEA before 0xB0..0xBF one of U+AC00..U+AFFF and 0xED before 0x80..0x9F one
// of U+D000..U+D7FF, all of them quiet. Where the table's quiet words say so (Classes::findRuns),
// so are 0xE1 before 0xB8..0xBB (U+1E00..U+1EFF), 0xE3 before 0x80 and a byte outside
// 0xAA..0xAF or before 0x81..0x83 but 0x82 and one of 0x97..0x9A (U+3000..U+30FF but
// U+302A..U+302F and U+3097..U+309A), and 0xEF before 0xBC..0xBF (U+FF00..U+FFFF). A lead is
// judged by the bytes after it, as if they were its own: where they are not, the sequence is
// ill-formed, and passed all the same. A block that does not end on an ASCII byte ends before
// its last lead byte, which the next block or the loop reads again.
inline std::size_t quietRun([[maybe_unused]] const Classes& c, const char* s, std::size_t n,
                            std::size_t pos, std::size_t& starter) noexcept {
    std::size_t at = pos;
#if defined(__SSE2__)
    const auto splat = [](unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); };
    const __m128i zero = _mm_setzero_si128();
    // The leads of the runs that the table allows, else 0, which is never a lead.
    const __m128i latin = splat(c.latinRuns ? 0xE1 : 0);
    const __m128i kana = splat(c.kanaRuns ? 0xE3 : 0);
    const __m128i forms = splat(c.formRuns ? 0xEF : 0);
    while (n - at >= 18) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 1));
        // atMost(x, b): the bytes of x that are b or below, as unsigned bytes (a saturating
        // subtraction leaves nothing of them); within(x, lo, hi): those of lo..hi.
        const auto atMost = [&](__m128i x, unsigned char b) {
            return _mm_cmpeq_epi8(_mm_subs_epu8(x, splat(b)), zero);
        };
        const auto within = [&](__m128i x, unsigned char lo, unsigned char hi) {
            return _mm_andnot_si128(atMost(x, static_cast<unsigned char>(lo - 1)), atMost(x, hi));
        };
        const __m128i high = _mm_andnot_si128(atMost(v, 0xCB), splat(0xFF));
        const __m128i han = _mm_andnot_si128(atMost(v, 0xE3), atMost(v, 0xE9));
        const __m128i hangul = _mm_andnot_si128(atMost(v, 0xEA), atMost(v, 0xEC));
        const __m128i ea = _mm_andnot_si128(atMost(w, 0xAF), _mm_cmpeq_epi8(v, splat(0xEA)));
        const __m128i ed = _mm_and_si128(_mm_cmpeq_epi8(v, splat(0xED)), atMost(w, 0x9F));
        __m128i fine = _mm_or_si128(_mm_or_si128(han, hangul), _mm_or_si128(ea, ed));
        const __m128i e1 = _mm_cmpeq_epi8(v, latin);
        const __m128i e3 = _mm_cmpeq_epi8(v, kana);
        const __m128i ef = _mm_cmpeq_epi8(v, forms);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_or_si128(_mm_or_si128(e1, e3), ef), high)) != 0) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 2));
            const __m128i w82 = _mm_cmpeq_epi8(w, splat(0x82));
            const __m128i w80 = _mm_cmpeq_epi8(w, splat(0x80));
            const __m128i kanaFine = _mm_or_si128(
                _mm_andnot_si128(_mm_and_si128(w82, within(x, 0x97, 0x9A)), within(w, 0x81, 0x83)),
                _mm_andnot_si128(within(x, 0xAA, 0xAF), w80));
            fine = _mm_or_si128(fine, _mm_and_si128(e1, within(w, 0xB8, 0xBB)));
            fine = _mm_or_si128(fine, _mm_and_si128(e3, kanaFine));
            fine = _mm_or_si128(fine, _mm_and_si128(ef, within(w, 0xBC, 0xBF)));
        }
        if (_mm_movemask_epi8(_mm_andnot_si128(fine, high)) != 0) {
            break;
        }
        if (static_cast<unsigned char>(s[at + 15]) < 0x80) {
            at += 16;
            starter = at - 1;
            continue;
        }
        // The bytes that begin a code point: ASCII and leads, above -65 as signed bytes.
        const auto leads = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, splat(0xBF))));
        if (leads <= 1) {
            break;
        }
        at += 31 - static_cast<unsigned>(__builtin_clz(leads));
        starter = at;
    }
#else
    while (n - at >= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, s + at, 8);
        constexpr std::uint64_t high = 0x8080808080808080u;
        if ((((w & ~high) + 0x3434343434343434u) & w & high) != 0 ||
            static_cast<unsigned char>(s[at + 7]) >= 0x80) {
            break;
        }
        at += 8;
        starter = at - 1;
    }
#endif
    return at;
}

// In UTF-16: units below 0x300, of U+3400..U+9FFF (CJK Extension A, the unified ideographs) and
// of U+AC00..U+D7FF (Hangul), each a whole code point of ccc 0 and NFC_QC Yes.
// Where the table's quiet words say so, also U+1E00..U+1EFF, U+3000..U+30FF but U+302A..U+302F
// and U+3097..U+309A, and U+FF00..U+FFFF (as in UTF-8).
inline std::size_t quietRun([[maybe_unused]] const Classes& c, const char16_t* s, std::size_t n,
                            std::size_t pos, std::size_t& starter) noexcept {
    std::size_t at = pos;
#if defined(__SSE2__)
    const auto splat = [](unsigned v) { return _mm_set1_epi16(static_cast<short>(v)); };
    const __m128i zero = _mm_setzero_si128();
    // The units of u from low to high: a saturating subtraction of high leaves nothing of them,
    // and one of low - 1 something.
    const auto atMost = [&](__m128i u, unsigned b) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(u, splat(b)), zero);
    };
    const auto within = [&](__m128i u, unsigned low, unsigned span) {
        const __m128i below = low == 0 ? zero : atMost(u, low - 1);
        return _mm_andnot_si128(below, atMost(u, low + span - 1));
    };
    // The ranges that the table allows, as their first unit less one and their last; one that it
    // does not is empty, from 0xFFFF on and to 0.
    struct Range {
        __m128i below;
        __m128i last;
    };
    const auto range = [&](unsigned low, unsigned span, bool on) {
        return on ? Range{splat(low - 1), splat(low + span - 1)} : Range{splat(0xFFFF), zero};
    };
    const auto inRange = [&](__m128i u, const Range& r) {
        return _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(u, r.below), zero),
                                _mm_cmpeq_epi16(_mm_subs_epu16(u, r.last), zero));
    };
    const Range latin = range(0x1E00, 0x100, c.latinRuns);
    // U+3000..U+3096 but U+302A..U+302F, and U+309B..U+30FF.
    const Range punctuation = range(0x3000, 0x2A, c.kanaRuns);
    const Range kanaLow = range(0x3030, 0x67, c.kanaRuns);
    const Range kana = range(0x309B, 0x65, c.kanaRuns);
    const Range forms = range(0xFF00, 0x100, c.formRuns);
    while (n - at >= 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        __m128i fine = _mm_or_si128(_mm_or_si128(within(u, 0, 0x300), within(u, 0x3400, 0x6C00)),
                                    within(u, 0xAC00, 0x2C00));
        fine = _mm_or_si128(fine, _mm_or_si128(inRange(u, latin), inRange(u, punctuation)));
        fine = _mm_or_si128(fine, _mm_or_si128(inRange(u, kanaLow), inRange(u, kana)));
        fine = _mm_or_si128(fine, inRange(u, forms));
        if (_mm_movemask_epi8(fine) != 0xFFFF) {
            break;
        }
        at += 8;
        starter = at - 1;
    }
#endif
    while (n - at >= 4) {
        std::uint64_t w = 0;
        std::memcpy(&w, s + at, 8);
        constexpr std::uint64_t high = 0x8000800080008000u;
        // A unit of 0x8000 or more, or whose low 15 bits are 0x300 or more.
        if (((((w & ~high) + 0x7D007D007D007D00u) | w) & high) != 0) {
            break;
        }
        at += 4;
        starter = at - 1;
    }
    return at;
}

// quietBmp tells whether the three-byte sequence at s (its lead byte known to be 0xE0..0xEF and
// the sequence to lie inside the text) is a well-formed code point of U+0800 or above with ccc 0
// and NFC_QC Yes (the surrogates have no quiet bit).
inline bool quietBmp(const Classes& c, const unsigned char* s) noexcept {
    const std::uint32_t b1 = s[1];
    const std::uint32_t b2 = s[2];
    const std::uint32_t cp = (std::uint32_t{s[0]} & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
    return ((b1 & 0xC0) | (b2 & 0xC0) >> 2) == 0xA0 && cp >= 0x800 && c.quietBit(cp);
}

// mayRun tells whether quietRun may pass the code point whose first unit is unit (ASCII or of
// 0xE0 and above in UTF-8, of 0x80 and above in UTF-16): whether it is worth a try.
inline bool mayRun(unsigned char unit) noexcept {
    return unit < 0x80 || unit - 0xE4u < 10u || unit == 0xE1 || unit == 0xE3 || unit == 0xEF;
}
inline bool mayRun(char16_t unit) noexcept {
    return unit < 0x300 || unit - 0x3400u < 0x6C00u || unit - 0xAC00u < 0x2C00u ||
           unit - 0x1E00u < 0x100u || unit - 0x3000u < 0x100u || unit >= 0xFF00u;
}
template <typename Unit>
bool mayRun(std::uint32_t unit) noexcept {
    return mayRun(
        static_cast<std::conditional_t<sizeof(Unit) == 1, unsigned char, char16_t>>(unit));
}

// Problem is what scan found: the end of text (from at n), or the starter (or scan's start) from
// which the stretch around a code point that the quick check does not pass begins, and where
// that code point ends (to).
struct Problem {
    std::size_t from = 0;
    std::size_t to = 0;
    bool maybe = false;
};

// scan passes from pos over text that the quick check accepts, and returns the stretch around
// the first code point that it does not; from == to == n at the end.
template <typename Unit>
Problem scan(const Classes& c, const Unit* s, std::size_t n, std::size_t pos) noexcept {
    std::size_t starter = pos;
    unsigned last = 0;
    std::size_t retry = pos;
    while (pos < n) {
        const std::uint32_t unit = static_cast<std::make_unsigned_t<Unit>>(s[pos]);
        // A block of 16 bytes is tried again only 16 bytes past one that failed.
        if (unit < 0x80 || unit >= 0xE0) {
            // quietRun stops at once where the unit at pos is none that it passes.
            if (pos >= retry) {
                if (const std::size_t to =
                        mayRun<Unit>(unit) ? quietRun(c, s, n, pos, starter) : pos;
                    to != pos) {
                    pos = to;
                    last = 0;
                    continue;
                }
                retry = pos + 16;
            }
            if (unit < 0x80) {
                starter = pos++;
                last = 0;
                continue;
            }
        }
        if constexpr (sizeof(Unit) == 1) {
            if ((unit & 0xE0) == 0xC0 && unit >= 0xC2 && n - pos >= 2) {
                const std::uint32_t b1 = static_cast<unsigned char>(s[pos + 1]);
                if ((b1 & 0xC0) == 0x80 && c.quietBit((unit & 0x1F) << 6 | (b1 & 0x3F))) {
                    starter = pos;
                    pos += 2;
                    last = 0;
                    continue;
                }
            }
            if ((unit & 0xF0) == 0xE0 && n - pos >= 3 &&
                quietBmp(c, reinterpret_cast<const unsigned char*>(s + pos))) {
                starter = pos;
                pos += 3;
                last = 0;
                continue;
            }
        } else {
            if (c.quietBit(unit)) {
                starter = pos++;
                last = 0;
                continue;
            }
        }
        std::size_t at = pos;
        const std::uint32_t cp = next(s, n, at);
        if (cp == illFormed) {
            starter = pos = at;
            last = 0;
            continue;
        }
        if (c.quiet(cp)) {
            starter = pos;
            pos = at;
            last = 0;
            continue;
        }
        const unsigned info = c.info(cp);
        const unsigned k = info & 0xFF;
        const unsigned quick = (info >> 8) & image::quickCheckMask;
        if (quick == image::quickCheckNo || (k != 0 && k < last) ||
            quick == image::quickCheckMaybe) {
            return {starter, at, quick == image::quickCheckMaybe};
        }
        if (k == 0) {
            starter = pos;
        }
        last = k;
        pos = at;
    }
    return {n, n, false};
}

// belowU0300 tells whether every code unit of the text is of a code point below U+0300, or of an
// ill-formed sequence: a UTF-8 byte below 0xCC, a UTF-16 unit below 0x300. Such a text is in NFC
// and its own NFC. Eight bytes at a time, for identifiers as for whole texts.
inline bool belowU0300(const char* s, std::size_t n) noexcept {
    constexpr std::uint64_t high = 0x8080808080808080u;
    const auto quiet = [](std::uint64_t w) {
        return (((w & ~high) + 0x3434343434343434u) & w & high) == 0;
    };
    const auto load = [s](std::size_t at, std::size_t k) {
        std::uint64_t w = 0;
        std::memcpy(&w, s + at, k);
        return w;
    };
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i limit = _mm_set1_epi8(static_cast<char>(0xCB));
        const __m128i zero = _mm_setzero_si128();
        // A byte of 0xCC or above leaves something after a saturating subtraction of 0xCB; the
        // last block may overlap the one before.
        const auto over = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, limit), zero)) != 0xFFFF;
        };
        for (std::size_t i = 0; n - i > 16; i += 16) {
            if (over(i)) {
                return false;
            }
        }
        return !over(n - 16);
    }
#endif
    if (n >= 8) {
        for (std::size_t i = 0; n - i > 8; i += 8) {
            if (!quiet(load(i, 8))) {
                return false;
            }
        }
        return quiet(load(n - 8, 8)); // the last 8 bytes, which may overlap the word before
    }
    if (n >= 4) {
        return quiet(load(0, 4) | load(n - 4, 4) << 32);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0xCC) {
            return false;
        }
    }
    return true;
}

inline bool belowU0300(const char16_t* s, std::size_t n) noexcept {
    constexpr std::uint64_t high = 0x8000800080008000u;
    // No unit of 0x8000 or more, nor one whose low 15 bits are 0x300 or more.
    const auto quiet = [](std::uint64_t w) {
        return ((((w & ~high) + 0x7D007D007D007D00u) | w) & high) == 0;
    };
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128i top = _mm_set1_epi16(0x2FF);
        const __m128i zero = _mm_setzero_si128();
        // A unit above 0x2FF leaves something after the saturating subtraction.
        const auto over = [&](std::size_t at) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(u, top), zero)) != 0xFFFF;
        };
        for (std::size_t i = 0; n - i > 8; i += 8) {
            if (over(i)) {
                return false;
            }
        }
        return !over(n - 8);
    }
#endif
    if (n >= 4) {
        std::uint64_t w = 0;
        for (std::size_t i = 0; n - i > 4; i += 4) {
            std::memcpy(&w, s + i, 8);
            if (!quiet(w)) {
                return false;
            }
        }
        std::memcpy(&w, s + n - 4, 8);
        return quiet(w);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] >= 0x300) {
            return false;
        }
    }
    return true;
}

// restIsNFC decides the stretch of a Maybe that scan found and goes on from there: the buffer
// is made only once the quick check has failed.
template <typename Unit>
bool restIsNFC(const Classes& c, const Unit* s, std::size_t n, Problem p) {
    Stretch b;
    for (;;) {
        if (p.from == n) {
            return true;
        }
        if (!p.maybe) {
            return false;
        }
        const std::size_t end = fill(c, s, n, p.from, p.to, b);
        normalize(c, b);
        // The stretch is in NFC when its code points are those of its normal form.
        std::size_t at = p.from;
        const std::uint32_t* cp = b.cps();
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (at >= end || next(s, n, at) != cp[i]) {
                return false;
            }
        }
        if (at != end) {
            return false;
        }
        p = scan(c, s, n, end);
    }
}

template <typename Unit>
bool isNFCIn(const Classes& c, const Unit* s, std::size_t n) noexcept {
    if (!c.ok()) {
        return false;
    }
    if (belowU0300(s, n)) {
        return true;
    }
    const Problem p = scan(c, s, n, 0);
    if (p.from == n) {
        return true;
    }
    try {
        return restIsNFC(c, s, n, p);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

template <typename Unit, typename String>
void appendIn(const Classes& c, String& out, const Unit* s, std::size_t n) {
    if (!c.ok() || belowU0300(s, n)) {
        out.append(s, n);
        return;
    }
    Problem p = scan(c, s, n, 0);
    out.append(s, p.from);
    if (p.from == n) {
        return;
    }
    // The buffer is made only once the quick check has failed.
    Stretch b;
    for (;;) {
        const std::size_t copied = fill(c, s, n, p.from, p.to, b);
        normalize(c, b);
        encode(out, b.cps(), b.size());
        p = scan(c, s, n, copied);
        out.append(s + copied, p.from - copied);
        if (p.from == n) {
            return;
        }
    }
}

} // namespace nfc
} // namespace tavo

#endif // TAVO_NORMALIZATION_ENGINE_H
