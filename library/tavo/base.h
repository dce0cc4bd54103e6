// The ground floor under tavo.h: the macros, the accelerator block's geometry, the one
// little-endian loader, the readers of a block, the UTF-8 and UTF-16 decoders' pieces, and
// detail::TableData, the data that the inline lookups read. tavo.h's inline bodies
// (tavo/impl.h) and the library's internals both build on it. Installed beside tavo.h and
// included by it; nothing here is interface: include tavo.h.
#ifndef TAVO_BASE_H
#define TAVO_BASE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// TAVO_RARELY(c) tests the condition c and tells compilers that take the hint (GCC, Clang) that it
// seldom holds, so that they lay out the other way as the straight path; TAVO_MOSTLY(c) that it
// mostly holds.
#if defined(__GNUC__)
#define TAVO_RARELY(c) __builtin_expect(static_cast<long>(c), 0)
#define TAVO_MOSTLY(c) __builtin_expect(static_cast<long>(c), 1)
#else
#define TAVO_RARELY(c) (c)
#define TAVO_MOSTLY(c) (c)
#endif

// TAVO_ALWAYS_INLINE makes a function inline, and under GCC and Clang inlined wherever it is
// called.
#if defined(__GNUC__)
#define TAVO_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TAVO_ALWAYS_INLINE inline
#endif

// TAVO_OPAQUE(v) hides from the compiler how the variable v was computed, so that it keeps v as
// it is: an address computed from a code point alone stays off the path of dependent loads, and a
// value set on a rare path is not selected on every path.
#if defined(__GNUC__)
#define TAVO_OPAQUE(v) __asm__("" : "+r"(v))
#else
#define TAVO_OPAQUE(v) static_cast<void>(v)
#endif

// TAVO_PURE marks a function that only reads memory: a compiler may then keep what a caller's loop
// has loaded (a table's fields) in registers across a call to it.
#if defined(__GNUC__)
#define TAVO_PURE __attribute__((pure))
#else
#define TAVO_PURE
#endif

// TAVO_SAME_TABLE marks, where the library is used, a function that returns the same table on
// every call and has no effect that its caller can see: a built-in table's function, whose first
// call creates the table in the library's own storage. A compiler may then call it once for a
// whole loop and keep what it read of the table in registers. The sources that define those
// functions, which see that first call's stores, build without it (builtin_table.h), and so does
// the library as its build compiles it.
#if defined(__GNUC__) && !defined(TAVO_BUILDING_LIBRARY) && !defined(TAVO_DEFINES_BUILTIN_TABLES)
#define TAVO_SAME_TABLE __attribute__((const))
#else
#define TAVO_SAME_TABLE
#endif

// TAVO_API marks the library's public interface, which is all that a shared libtavo exports: the
// library is built with hidden visibility, so its internals stay out of its ABI. Windows DLLs need
// TAVO_SHARED defined for their users (the CMake package does it) and TAVO_BUILDING_LIBRARY while
// the DLL is built.
#if defined(_WIN32) && defined(TAVO_SHARED)
#if defined(TAVO_BUILDING_LIBRARY)
#define TAVO_API __declspec(dllexport)
#else
#define TAVO_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TAVO_API __attribute__((visibility("default")))
#else
#define TAVO_API
#endif

// TAVO_KNOWS_CONSTANT_EVALUATION is 1 where a function can tell constant evaluation apart.
#if defined(__has_builtin)
#if __has_builtin(__builtin_is_constant_evaluated)
#define TAVO_KNOWS_CONSTANT_EVALUATION 1
#endif
#endif

namespace tavo {
namespace detail {

// The geometry of the accelerator block. A block of bits has leaves of 32 code points
// (2^blockLeafShift), one 32-bit word per property bit (a plane); the Basic Multilingual Plane
// (below blockBmpEnd) has an index entry per leaf, and above it chunks of 256 code points
// (2^blockChunkShift) name a middle of 8 leaves. A block of bytes (a table of values) has leaves
// of 16 code points (2^valueLeafShift), 16 of them to a chunk. Programs compile it in, so it is
// part of the ABI: a library that changed it would need a new SOVERSION.
inline constexpr unsigned blockLeafShift = 5;
inline constexpr unsigned blockChunkShift = 8;
inline constexpr std::uint32_t blockBmpEnd = 0x10000;
inline constexpr unsigned valueLeafShift = 4;
// A block of bytes: its BMP index (2 bytes per leaf) ends where its plane index begins, whose
// entries for planes 1 to 16 and past them precede its pages.
inline constexpr std::size_t valueBmpIndexBytes = std::size_t{2} * (blockBmpEnd >> valueLeafShift);
inline constexpr std::size_t valuePlaneEntries = 17;

// loadLE loads an unaligned little-endian word of 16, 32 or 64 bits: one load, swapped where the
// host is big-endian, and byte by byte in constant evaluation.
template <typename Word>
constexpr Word loadLE(const unsigned char* p) noexcept {
    static_assert(sizeof(Word) == 2 || sizeof(Word) == 4 || sizeof(Word) == 8, "16 to 64 bits");
#if defined(TAVO_KNOWS_CONSTANT_EVALUATION)
    if (!__builtin_is_constant_evaluated()) {
        Word v = 0;
        std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        if constexpr (sizeof(Word) == 2) {
            v = static_cast<Word>(v << 8 | v >> 8);
        } else if constexpr (sizeof(Word) == 4) {
            v = __builtin_bswap32(v);
        } else {
            v = __builtin_bswap64(v);
        }
#endif
        return v;
    }
#endif
    Word v = 0;
    for (std::size_t i = sizeof(Word); i-- > 0;) {
        v = static_cast<Word>(v << 8 | Word{p[i]});
    }
    return v;
}

// noBits stands in for the block of a table that has none: a chunk index, a middle and a leaf
// that give no code point any bit.
inline constexpr unsigned char noBits[32] = {};

// TableData is what the inline lookups and spans of tavo.h read of a PropTable: the loader fills
// it, and nothing else of the table is read inline. Its layout is compiled into every program
// that includes tavo.h: it is the library's ABI, and a change to it needs a new SOVERSION. Each
// field means one thing in every kind of table; a field that a kind does not use keeps its
// default, which sends a lookup to PropTable::searchProps.
struct TableData {
    // Every table. searchFrom..searchLast are the code points that getProps answers out of line,
    // by searchProps (0xFFFFFFFF to 0 for none, which the test of the range takes for 0 and
    // 0xFFFFFFFF alone, where searchProps answers 0).
    std::uint32_t searchFrom = 0xFFFFFFFF;
    std::uint32_t searchLast = 0;
    // A block of bits. bmpLimit is the code point below which its BMP index answers (0x10000,
    // else 0), chunks its chunks of 256 code points above the BMP (C, up to its limit). bmpIndex
    // holds a leaf per 32 code points of the BMP, chunkIndex a middle per chunk (and one for all
    // the code points past the limit), middles a leaf per 32 code points of their chunk. plane[p]
    // is where plane p's words begin, those of the leaves above the BMP upperOffset bytes on;
    // planes is P (2, 4 or 8), and the planes from P on are noBits. ascii is the block's property
    // bytes of U+0000..U+007F, which the spans read, with any block of bits. Without a block of
    // bits of one-byte index entries, bmpLimit, chunks and planes are 0 and the rest noBits.
    std::uint32_t bmpLimit = 0;
    std::uint32_t chunks = 0;
    const unsigned char* bmpIndex = noBits;
    const unsigned char* chunkIndex = noBits;
    const unsigned char* middles = noBits;
    const unsigned char* plane[8] = {noBits, noBits, noBits, noBits,
                                     noBits, noBits, noBits, noBits};
    const unsigned char* ascii = nullptr;
    std::uint32_t upperOffset = 0;
    std::uint8_t planes = 0;
    // asciiWords is 1 where ascii gives xidContinueBit (bit 3) to exactly [0-9A-Za-z_], so that
    // the spans of that bit may find its ASCII ends 16 bytes at a time; else 0.
    std::uint8_t asciiWords = 0;
    // A block of bytes (a table of values): values is 1 where it has a BMP index, which getProps
    // reads inline; 2 where the BMP is paged as the planes above it, which searchProps reads (a
    // paged block is small, not fast); 0 without one. planeIndex is its plane index's entry
    // for plane 1 (plane 0's lies one before it, in a paged block; the BMP index ends at it, and
    // the pages begin valuePlaneEntries bytes after it); valueMiddles its middles (16 16-bit leaf
    // numbers each), valueLeaves its pool of leaves (16 bytes from 4 times their number).
    std::uint8_t values = 0;
    const unsigned char* planeIndex = nullptr;
    const unsigned char* valueMiddles = nullptr;
    const unsigned char* valueLeaves = nullptr;
};

// Access is how tavo.h's inline bodies and the library reach a PropTable's TableData.
struct Access;
// LibraryAccess is how the library's own sources reach what a PropTable holds for them alone.
struct LibraryAccess;

// bmpWordIn returns where the leaf of codepoint (below 0x10000) has its words, from a block of
// bits' BMP index; wordBit the bit of codepoint in a plane's word there.
TAVO_ALWAYS_INLINE std::size_t bmpWordIn(const unsigned char* index,
                                         std::uint32_t codepoint) noexcept {
    return std::size_t{index[codepoint >> blockLeafShift]} * 4;
}

TAVO_ALWAYS_INLINE bool wordBit(const unsigned char* plane, std::size_t at,
                                std::uint32_t codepoint) noexcept {
    return ((loadLE<std::uint32_t>(plane + at) >> (codepoint & ((1u << blockLeafShift) - 1))) &
            1u) != 0;
}

// pagedLeaf returns the number of codepoint's leaf from the page that starts pageAt bytes into a
// block of bytes' pages, and the block's middles; leafByte its byte from that leaf. The part of
// each address that depends on codepoint alone is added first, so that each load waits on one
// operation on the load before it: the latency of the read is its loads.
TAVO_ALWAYS_INLINE std::size_t pagedLeaf(const unsigned char* pages, std::size_t pageAt,
                                         const unsigned char* middles,
                                         std::uint32_t codepoint) noexcept {
    constexpr unsigned shift = valueLeafShift;
    constexpr unsigned middleShift = blockChunkShift - shift + 1; // 2 bytes a leaf's number
    constexpr std::uint32_t inMiddle = (1u << middleShift) - 2;
    const unsigned char* chunk = pages + ((codepoint >> blockChunkShift) & 0xFF);
    const unsigned char* entry = middles + ((codepoint >> (shift - 1)) & inMiddle);
    TAVO_OPAQUE(chunk);
    TAVO_OPAQUE(entry);
    return loadLE<std::uint16_t>(entry + (std::size_t{chunk[pageAt]} << middleShift));
}

TAVO_ALWAYS_INLINE std::uint8_t leafByte(const unsigned char* leaves, std::size_t leaf,
                                         std::uint32_t codepoint) noexcept {
    return leaves[(leaf << 2) + (codepoint & ((1u << valueLeafShift) - 1))]; // 4 bytes a number
}

// valuePages returns where the pages of the block of bytes of d begin.
constexpr const unsigned char* valuePages(const TableData& d) noexcept {
    return d.planeIndex + valuePlaneEntries;
}

// bmpPageAt returns where the BMP's page begins in a block of paged bytes.
constexpr const unsigned char* bmpPageAt(const TableData& d) noexcept {
    return valuePages(d) + (std::size_t{d.planeIndex[-1]} << 8);
}

// valueByte reads codepoint's byte from the block of bytes of d, with a BMP index where directBmp
// is 1 (else paged): two dependent loads in the BMP (the leaf's number, the byte), four above it
// (the plane's page, the chunk's middle, the leaf's number, the byte) and in a paged BMP; values
// past U+10FFFF take the page past plane 16, whose leaves are 0.
TAVO_ALWAYS_INLINE std::uint8_t valueByte(const TableData& d, unsigned directBmp,
                                          std::uint32_t codepoint) noexcept {
    std::size_t leaf = 0;
    if (TAVO_MOSTLY((codepoint >> 16) < directBmp)) {
        const unsigned char* bmpIndex = d.planeIndex - valueBmpIndexBytes;
        leaf = loadLE<std::uint16_t>(bmpIndex + 2 * std::size_t{codepoint >> valueLeafShift});
    } else {
        // A test that goes the same way for every code point sends values past U+10FFFF to the
        // page past plane 16: a select (a clamp of the plane) would add to every lookup's latency.
        std::uint32_t plane = codepoint >> 16;
        if (TAVO_RARELY(plane > 16)) {
            plane = 17;
            TAVO_OPAQUE(plane);
        }
        const std::size_t pageAt = std::size_t{(d.planeIndex - 1)[plane]} << 8;
        leaf = pagedLeaf(valuePages(d), pageAt, d.valueMiddles, codepoint);
    }
    return leafByte(d.valueLeaves, leaf, codepoint);
}

// The decoders' pieces. badSequence is tavo.h's illFormed: what a decoder returns for an
// ill-formed sequence.
inline constexpr std::uint32_t badSequence = 0xFFFFFFFF;

inline bool isContinuation(unsigned b) noexcept { return (b & 0xC0u) == 0x80u; }

// threeByteSequence returns the code point of lead byte b0 (E0..EF) with b1 and b2, or
// badSequence when they are not two continuation bytes that give a code point of three bytes:
// U+0800..U+FFFF without the surrogates, one bit of a mask per 2,048 code points.
inline std::uint32_t threeByteSequence(unsigned b0, unsigned b1, unsigned b2) noexcept {
    // A continuation byte gives 0..3F here, any other byte (below 0x100) a value with bit 6 or 7
    // set; cp is then no code point, but still at most 0xFFFF.
    const unsigned t1 = b1 ^ 0x80u;
    const unsigned t2 = b2 ^ 0x80u;
    const std::uint32_t cp = (b0 & 0x0Fu) << 12 | t1 << 6 | t2;
    // Below 0x800, or a surrogate, one bit per 2,048: cp is at most 0xFFFF, the shift below 32.
    // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
    const unsigned outOfRange = (0x08000001u >> (cp >> 11)) & 1u;
    return ((t1 | t2) >> 6 | outOfRange) == 0 ? cp : badSequence;
}

// twoByteSequence returns the code point of lead byte b0 (C2..DF) with b1, or badSequence when b1
// is not a continuation byte.
inline std::uint32_t twoByteSequence(unsigned b0, unsigned b1) noexcept {
    const unsigned t1 = b1 ^ 0x80u;
    return t1 < 0x40u ? (b0 & 0x1Fu) << 6 | t1 : badSequence;
}

// fourByteSequence returns the code point of lead byte b0 (F0..F4) with b1, b2 and b3, or
// badSequence when they are not three continuation bytes that give U+10000..U+10FFFF: neither an
// overlong form nor a value past the last code point.
inline std::uint32_t fourByteSequence(unsigned b0, unsigned b1, unsigned b2, unsigned b3) noexcept {
    const unsigned t1 = b1 ^ 0x80u;
    const unsigned t2 = b2 ^ 0x80u;
    const unsigned t3 = b3 ^ 0x80u;
    const std::uint32_t cp = (b0 & 0x07u) << 18 | t1 << 12 | t2 << 6 | t3;
    return (t1 | t2 | t3) < 0x40u && cp - 0x10000u < 0x100000u ? cp : badSequence;
}

// Sequence is a decoded sequence: its code point (or badSequence) and its length in bytes.
struct Sequence {
    std::uint32_t codepoint;
    std::uint32_t length;
};

// decodeSequence decodes the sequence of two to four bytes, or the ill-formed one, at s, whose
// lead byte b0 (0x80 or more) is s[0], with left bytes from s on. It returns the length rather
// than moving a position through a reference, so that a caller's position, whose address no call
// then takes, can stay in a register; and it only reads (TAVO_PURE), so that where a compiler
// keeps it out of line, a caller's loop keeps what it loaded of a table across it.
TAVO_PURE inline Sequence decodeSequence(const unsigned char* s, std::size_t left,
                                         unsigned b0) noexcept {
    // The lead byte fixes the length and the range of the second byte, which excludes overlong
    // forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values past U+10FFFF (F4 90..BF).
    // A sequence that breaks off gives badSequence after its maximal subpart: the bytes that
    // could still have begun a well-formed sequence, at least the lead.
    const unsigned b1 = left > 1 ? s[1] : 0u;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        const std::uint32_t cp = twoByteSequence(b0, b1);
        return {cp, cp == badSequence ? 1u : 2u};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned b2 = left > 2 ? s[2] : 0u;
        const std::uint32_t cp = threeByteSequence(b0, b1, b2);
        if (cp != badSequence) {
            return {cp, 3};
        }
        const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
        // Otherwise the sequence is ill-formed after its lead or after its second byte.
        return {badSequence, b1 < low || b1 > high ? 1u : 2u};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned b2 = left > 2 ? s[2] : 0u;
        const unsigned b3 = left > 3 ? s[3] : 0u;
        const std::uint32_t cp = fourByteSequence(b0, b1, b2, b3);
        if (cp != badSequence) {
            return {cp, 4};
        }
        const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
        // Otherwise the sequence is ill-formed after its lead, its second or its third byte.
        return {badSequence, b1 < low || b1 > high ? 1u : !isContinuation(b2) ? 2u : 3u};
    }
    return {badSequence, 1}; // a continuation byte, C0, C1 or F5..FF: no sequence starts here
}

// decodeAt takes ASCII inline wherever it is called, the longer sequences in decodeSequence.
TAVO_ALWAYS_INLINE std::uint32_t decodeAt(const unsigned char* s, std::size_t n,
                                          std::size_t& pos) noexcept {
    const unsigned b0 = s[pos];
    if (TAVO_MOSTLY(b0 < 0x80)) {
        ++pos;
        return b0;
    }
    const Sequence q = decodeSequence(s + pos, n - pos, b0);
    pos += q.length;
    return q.codepoint;
}

TAVO_ALWAYS_INLINE std::uint32_t decodeAt(const char16_t* s, std::size_t n,
                                          std::size_t& pos) noexcept {
    const std::uint32_t u = s[pos++];
    if (u < 0xD800 || u > 0xDFFF) {
        return u;
    }
    if (u <= 0xDBFF && pos < n && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        const std::uint32_t low = s[pos++];
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    return badSequence;
}

} // namespace detail
} // namespace tavo

#endif // TAVO_BASE_H
