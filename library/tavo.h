// tavo: Unicode alphanumeric and whitespace classification from a compact range table.
//
// The table file props.bin lists ranges of code points with one property byte each (bit 0x01
// alphanumeric, bit 0x02 whitespace), as varints. PropTable reads a file whole, or takes an image
// in memory, and searches it in that encoded form; isAlphanumeric and isWhitespace answer from
// "../out/props.bin". For text, decodeUtf8 and decodeUtf16 step through UTF-8 and UTF-16, and the
// spans measure runs of code points with or without a property, and identifiers.
#ifndef TAVO_H
#define TAVO_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TAVO_SSE2 1
#endif

// TAVO_RARELY(c) tests the condition c and tells compilers that take the hint (GCC, Clang) that it
// seldom holds, so that they lay out the other way as the straight path.
#if defined(__GNUC__)
#define TAVO_RARELY(c) __builtin_expect(static_cast<long>(c), 0)
#else
#define TAVO_RARELY(c) (c)
#endif

// TAVO_ALWAYS_INLINE makes a function inline, and under GCC and Clang inlined wherever it is
// called.
#if defined(__GNUC__)
#define TAVO_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TAVO_ALWAYS_INLINE inline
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

namespace tavo {

// The property bits of the shipped tables, as bit indices (0 to 7) for PropTable::hasProperty and
// the spans: props.bin has the first two, identifier.bin all four.
inline constexpr unsigned alphanumericBit = 0; // General_Category L* or Nd (mask 0x01)
inline constexpr unsigned whitespaceBit = 1;   // Zs, Zl, Zp, TAB..CR, FS..US, NEL (mask 0x02)
inline constexpr unsigned xidStartBit = 2;     // XID_Start, in identifier.bin (mask 0x04)
inline constexpr unsigned xidContinueBit = 3;  // XID_Continue, in identifier.bin (mask 0x08)

// noProperty is what PropTable::findProperty returns for a name that the table does not give a
// bit: a bit index for which hasProperty answers false.
inline constexpr unsigned noProperty = 8;

// The Unicode version of the data in the built-in tables (builtinProperties, builtinIdentifiers)
// and the shipped out/props.bin and out/identifier.bin; the build takes it from here.
#define TAVO_UNICODE_VERSION "18.0.0"

// LoadError says why the last PropTable::load or loadImage refused its input.
enum class LoadError : std::uint8_t {
    none,           // the last load was accepted, or the table was moved from
    missing,        // a null path or image, or no file at the path (ENOENT, ENOTDIR)
    notRegularFile, // a directory, FIFO, device or socket
    tooShort,       // fewer than 6 bytes
    tooLong,        // more than 0x7FFFFFFF bytes
    unreadable,     // any other failure to open, take the length of, or read the whole file
    malformed,      // the bytes are not a well-formed table
};

// illFormed is what decodeUtf8 and decodeUtf16 return for an ill-formed sequence, a value that no
// code point has, so that a caller can tell it from a real U+FFFD.
inline constexpr std::uint32_t illFormed = 0xFFFFFFFF;

class PropTable;

// decodeUtf8 returns the code point of the UTF-8 sequence at text[pos] and moves pos past it. An
// ill-formed sequence (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, a sequence cut off by another byte or by the end of text) gives illFormed, and pos
// moves past its maximal subpart: the longest start of a well-formed sequence, or one byte (as
// ICU's U8_NEXT and the WHATWG Encoding Standard do). At pos >= text.size() it returns illFormed
// and leaves pos as it is.
inline std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos) noexcept;

// decodeUtf16 returns the code point at text[pos], one unit or a surrogate pair, and moves pos
// past it. An unpaired surrogate gives illFormed, and pos moves past it. At pos >= text.size()
// it returns illFormed and leaves pos as it is.
inline std::uint32_t decodeUtf16(std::u16string_view text, std::size_t& pos) noexcept;

// spanWith returns the length, in code units, of the longest start of text whose code points
// all have bit `bit` (0 to 7) in table; spanWithout of the longest whose code points all lack
// it, which skips to the next such code point. An ill-formed sequence ends either span, so that
// the caller sees it at the returned position and decides (decodeUtf8 steps past it). A bit of 8
// or more is had by no code point.
inline std::size_t spanWith(const PropTable& table, std::string_view text, unsigned bit) noexcept;
inline std::size_t spanWith(const PropTable& table, std::u16string_view text,
                            unsigned bit) noexcept;
inline std::size_t spanWithout(const PropTable& table, std::string_view text,
                               unsigned bit) noexcept;
inline std::size_t spanWithout(const PropTable& table, std::u16string_view text,
                               unsigned bit) noexcept;

// spanIdentifier returns the length, in code units, of the UAX #31 identifier at the start of
// text: a code point with xidStartBit or '_', then code points with xidContinueBit, as the
// shipped identifier.bin holds them; 0 when text does not start with one. An ill-formed sequence
// ends it.
inline std::size_t spanIdentifier(const PropTable& table, std::string_view text) noexcept;
inline std::size_t spanIdentifier(const PropTable& table, std::u16string_view text) noexcept;

namespace detail {
// The spans over code units of one byte (UTF-8) or two (UTF-16), defined below PropTable.
template <typename Unit>
std::size_t span(const PropTable& table, const Unit* s, std::size_t n, std::size_t pos,
                 unsigned bit, bool want) noexcept;
template <typename Unit>
std::size_t spanRest(const PropTable& table, const Unit* s, std::size_t n, std::size_t pos,
                     unsigned bit, bool want, std::size_t run) noexcept;
template <typename Unit>
std::size_t identifier(const PropTable& table, const Unit* s, std::size_t n) noexcept;

// The geometry of the accelerator block that getProps and hasProperty read inline. The Basic
// Multilingual Plane (below blockBmpEnd) has leaves of 128 code points (2^blockLeafShift), each
// 16 groups of 8 code points (2^blockGroupShift), one bit of a byte per code point and plane;
// above it, chunks of 256 code points (2^blockChunkShift) name a middle of 16 small leaves of 16
// code points (2^blockSmallLeafShift), each 2 groups. Programs compile it in, so it is part of
// the ABI: a library that changed it would need a new SOVERSION.
inline constexpr unsigned blockLeafShift = 7;
inline constexpr unsigned blockGroupShift = 3;
inline constexpr unsigned blockSmallLeafShift = 4;
inline constexpr unsigned blockChunkShift = 8;
inline constexpr std::uint32_t blockBmpEnd = 0x10000;
} // namespace detail

// PropTable holds one table image, byte for byte, and answers the property byte of any code point
// by searching the encoded entries in place. It owns the image it read from a file (one array of
// the file's size, and nothing else), can be moved but not copied, and never writes to standard
// output or error. getProps only reads, so one loaded table may be searched from many threads at
// once; load, loadImage, the moves and the destructor must not run while another thread uses it.
class TAVO_API PropTable {
public:
    // PropTable loads the table file at path as load does and ignores the result: a missing or
    // refused file gives a table that answers 0 for every code point (isLoaded tells). Only
    // allocation failure propagates (std::bad_alloc).
    explicit PropTable(const char* path);
    // ~PropTable releases the image the table owns and leaves the table empty, so that a call
    // that still reaches it during exit (from an atexit handler or a later static destructor)
    // reads nothing freed and answers 0.
    ~PropTable();

    // The move constructor and assignment take the other table's image; the other table is then
    // empty (isLoaded false, every answer 0) and may be loaded again, assigned to or destroyed.
    PropTable(PropTable&& other) noexcept;
    PropTable& operator=(PropTable&& other) noexcept;
    PropTable(const PropTable&) = delete;
    PropTable& operator=(const PropTable&) = delete;

    // load replaces what the table holds with the table file at path and reports whether the
    // file was accepted. It refuses a null path, a file that cannot be opened, is not a regular
    // file, is shorter than 6 or longer than 0x7FFFFFFF bytes, cannot be read whole, or is not a
    // well-formed table; a refused file leaves the table answering 0. When the file was read but
    // refused, the table keeps its image until the next load, move assignment or destruction.
    // std::bad_alloc propagates after the file is closed, with no image held.
    bool load(const char* path);

    // loadImage replaces what the table holds with the size bytes at image, validated by the
    // rules that load applies to a file, and searches them in place without copying. The caller
    // keeps the bytes alive and unchanged while the table uses them; the table never frees them.
    // A null image, a size below 6 or above 0x7FFFFFFF, or an image that is not a well-formed
    // table is refused: the table then holds nothing and answers 0. This is how a program ships
    // its table inside the executable (tavo-table embed).
    bool loadImage(const unsigned char* image, std::size_t size) noexcept;

    // isLoaded reports whether the last load or loadImage accepted its input (a table of 0
    // entries included). It is false for a table whose last load was refused or that was moved
    // from.
    bool isLoaded() const noexcept { return entriesOffset != 0; }

    // loadError says why the last load or loadImage refused its input: LoadError::none when it
    // was accepted (and for a table moved from), missing, notRegularFile, tooShort, tooLong,
    // unreadable or malformed otherwise.
    LoadError loadError() const noexcept { return static_cast<LoadError>(lastError); }

    // unicodeVersion returns the Unicode version that the table's description gives, for example
    // "18.0.0", or an empty view when it has none (no description, or one that failed its check).
    // The view points into the image and lives as long as the table holds it.
    std::string_view unicodeVersion() const noexcept;

    // propertyName returns the name that the table's description gives bit `bit` (0 to 7), for
    // example "XID_Start", or an empty view when it gives none.
    std::string_view propertyName(unsigned bit) const noexcept;

    // findProperty returns the bit (0 to 7) that the table names name, or noProperty. Names
    // match loosely, as the UCD's rule UAX44-LM3 says: case, spaces, '-' and '_' and an initial
    // "is" are ignored, so "xid_start" finds XID_Start. Bits 0 and 1 are "alphanumeric" and
    // "whitespace" in every table, with a description or without.
    unsigned findProperty(std::string_view name) const noexcept;

    // getProps returns the property byte of codepoint, or 0 when no entry covers it or the table
    // is empty. Any 32-bit value may be asked. Below the limit of a table's accelerator block
    // (U+3FD00, past the CJK ideographs of plane 3, in the shipped tables) it is answered inline
    // from the block; above it, and for tables without a block, by a search of the entries (of the
    // few past the limit, for a table with a block).
    std::uint8_t getProps(std::uint32_t codepoint) const noexcept {
        if (codepoint < bmpLimit) {
            if (codepoint < 0x80) {
                return gather(asciiGroup(codepoint), codepoint);
            }
            return gather(bmpGroup(codepoint), codepoint);
        }
        if (codepoint < blockLimit) {
            return gather(smallGroup(codepoint), codepoint);
        }
        // Past the block, most code points (planes 4 to 16, in Unicode) lie before the first
        // entry that is searched or after the last of all. One unsigned comparison tests both
        // bounds, with one branch that goes the same way for nearly all of them; a test of each
        // would land on either side (planes 4 to 13 before identifier.bin's entries there, 15
        // and 16 after). Where searchFrom lies past lastCodepoint (no entry to search) some code
        // points reach searchEntries, which answers 0 for them.
        if (codepoint - searchFrom > lastCodepoint - searchFrom) {
            return 0;
        }
        return searchEntries(codepoint);
    }

    // hasProperty reports whether bit number `bit` of codepoint's property byte is set: it takes
    // a bit index (alphanumericBit, 0, ... xidContinueBit, 3), not a mask. Where the table has an
    // accelerator block it reads one byte of it. Bits of 8 or more are set for no code point.
    bool hasProperty(std::uint32_t codepoint, unsigned bit) const noexcept {
        // A block has 2 planes at least, so bits 0 and 1 (constants at the call sites of
        // isAlphanumeric and isWhitespace) need no test of blockPlanes.
        if (bit < 2 || bit < blockPlanes) {
            if (codepoint < bmpLimit) {
                // ASCII, most of the text that lexers read, takes one load: the groups of its
                // leaf.
                if (codepoint < 0x80) {
                    return groupBit(asciiGroup(codepoint), codepoint, bit);
                }
                return groupBit(bmpGroup(codepoint), codepoint, bit);
            }
            if (codepoint < blockLimit) {
                return groupBit(smallGroup(codepoint), codepoint, bit);
            }
        }
        return bit < 8 && ((unsigned{getProps(codepoint)} >> bit) & 1u) != 0;
    }

    // readVarint decodes the unsigned LEB128 varint at p and leaves p on the byte after it. Groups
    // land at bits 0, 7, 14, 21 and 28 (of a fifth byte only the low 4 bits count); later bytes
    // add nothing. The caller guarantees a terminated field: it reads until a byte below 0x80.
    static std::uint32_t readVarint(const unsigned char*& p) noexcept;

private:
    template <typename Unit>
    friend std::size_t detail::span(const PropTable&, const Unit*, std::size_t, std::size_t,
                                    unsigned, bool) noexcept;
    template <typename Unit>
    friend std::size_t detail::spanRest(const PropTable&, const Unit*, std::size_t, std::size_t,
                                        unsigned, bool, std::size_t) noexcept;
    template <typename Unit>
    friend std::size_t detail::identifier(const PropTable&, const Unit*, std::size_t) noexcept;

    // asciiPlane returns where bit `bit` of U+0000..U+0007 lies in the accelerator block (the
    // bit of code point c then lies at [(c >> 3) << planeShift], bit c & 7), or null when the
    // block does not hold that bit for U+0000..U+007F.
    const unsigned char* asciiPlane(unsigned bit, unsigned& planeShift) const noexcept {
        // This library leaves blockPlanes 0 without a block, but a program built with this header
        // may run with an older libtavo of the same ABI, whose moved-from tables kept it.
        if (asciiLeaf == nullptr || bit >= blockPlanes) {
            return nullptr;
        }
        planeShift = blockPlaneShift;
        return asciiLeaf + bit;
    }
    // clear releases an owned image and resets every field, so the table answers 0.
    void clear() noexcept;
    // forgetImage leaves a moved-from table without an image or a block.
    void forgetImage() noexcept;
    // validateImage checks the image held in data and size and records what the lookup needs;
    // it returns false, recording nothing, for an image that is not a well-formed table.
    bool validateImage() noexcept;
    // searchEntries answers codepoint from the entries.
    std::uint8_t searchEntries(std::uint32_t codepoint) const noexcept;
    // bmpGroup and smallGroup return the P bytes of the accelerator block that hold
    // codepoint's bits: in the BMP two loads (the index entry, then the group), above it three.
    // ASSERT: codepoint < bmpLimit for bmpGroup, bmpLimit <= codepoint < blockLimit for
    // smallGroup, so that the index entries and the group (and the 8 bytes from its start) lie
    // inside the block that validateImage checked against the image.
    const unsigned char* bmpGroup(std::uint32_t codepoint) const noexcept {
        constexpr unsigned groups = detail::blockLeafShift - detail::blockGroupShift;
        const std::size_t leaf =
            indexEntry(blockIndex, bmpHigh, codepoint >> detail::blockLeafShift);
        const std::size_t group =
            (leaf << groups) + ((codepoint >> detail::blockGroupShift) & ((1u << groups) - 1));
        return blockLeaves + (group << blockPlaneShift);
    }
    // asciiGroup is bmpGroup for a code point below U+0080: one load, from the leaf of U+0000..
    const unsigned char* asciiGroup(std::uint32_t codepoint) const noexcept {
        return asciiLeaf + ((codepoint >> detail::blockGroupShift) << blockPlaneShift);
    }
    const unsigned char* smallGroup(std::uint32_t codepoint) const noexcept {
        constexpr unsigned groups = detail::blockSmallLeafShift - detail::blockGroupShift;
        constexpr unsigned leaves = detail::blockChunkShift - detail::blockSmallLeafShift;
        const std::size_t middle = indexEntry(
            chunkIndex, chunkHigh, (codepoint - detail::blockBmpEnd) >> detail::blockChunkShift);
        const std::size_t leaf =
            indexEntry(middleIndex, middleHigh,
                       (middle << leaves) +
                           ((codepoint >> detail::blockSmallLeafShift) & ((1u << leaves) - 1)));
        const std::size_t group =
            (leaf << groups) + ((codepoint >> detail::blockGroupShift) & ((1u << groups) - 1));
        return smallLeaves + (group << blockPlaneShift);
    }
    // indexEntry reads entry i of an index whose high bytes lie `high` past its low ones. A table
    // of one-byte entries (highMask 0) reads the low byte alone: the test goes the same way for
    // every lookup in a table, and keeps the high byte's load, shift and OR off the path of a
    // lookup that waits for the one before it.
    std::size_t indexEntry(const unsigned char* index, std::uint32_t high,
                           std::size_t i) const noexcept {
        std::size_t entry = index[i];
        if (TAVO_RARELY(highMask != 0)) {
            entry |= std::size_t{index[i + high]} << 8;
        }
        return entry;
    }
    // gather returns codepoint's property byte from its group: the P bytes hold its P bits, one in
    // each, which one load gathers (the block ends in 8 bytes of 0, so 8 bytes can be read at
    // any group).
    std::uint8_t gather(const unsigned char* group, std::uint32_t codepoint) const noexcept {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, group, sizeof bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        bytes = __builtin_bswap64(bytes);
#endif
        const std::uint64_t bits = (bytes >> bitInGroup(codepoint)) & 0x0101010101010101u;
        // Bit 0 of byte p moves to bit 56 + p. The bytes past the group's P belong to the groups
        // after it: their bits are cleared after the multiply, with a mask made from P alone.
        const auto gathered = static_cast<unsigned>((bits * 0x0102040810204080u) >> 56);
        return static_cast<std::uint8_t>(gathered & ~(0xFFu << blockPlanes));
    }
    // groupBit returns bit `bit` of codepoint's property byte from its group.
    static bool groupBit(const unsigned char* group, std::uint32_t codepoint,
                         unsigned bit) noexcept {
        return ((unsigned{group[bit]} >> bitInGroup(codepoint)) & 1u) != 0;
    }
    // bitInGroup is the bit that holds codepoint in each byte of its group.
    static unsigned bitInGroup(std::uint32_t codepoint) noexcept {
        return codepoint & ((1u << detail::blockGroupShift) - 1);
    }

    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t count = 0;
    bool ownsData = false;
    // Facts that a successful load derives while it validates: where entry 0 begins (0 when no
    // table is loaded, which is what isLoaded reads), the widths of every entry's start and length
    // fields when all entries share them (0 when they differ), and the last code point that any
    // entry covers.
    std::uint8_t entriesOffset = 0;
    std::uint8_t startWidth = 0;
    std::uint8_t lengthWidth = 0;
    std::uint32_t lastCodepoint = 0;
    // The entries that searchEntries reads: where the first begins and how many from it on; all of
    // them, or for a table with a block, those from the first that reaches its limit.
    std::uint32_t searchOffset = 0;
    std::uint32_t searchCount = 0;
    // The first code point of the first entry searched (0xFFFFFFFF when there is none).
    std::uint32_t searchFrom = 0;
    // The accelerator block, when the image has one that checks: its BMP index (a leaf number per
    // 128 code points), its chunk index (a middle per 256 code points above the BMP), its middles
    // (a small leaf per 16 code points), its leaves and small leaves, the code point below which
    // it answers (0 without a block), and how many property bits P it holds (0 without a block)
    // with log2 P. asciiLeaf is the leaf of U+0000..U+007F; bmpLimit is 0x10000 with a block, 0
    // without.
    const unsigned char* blockIndex = nullptr;
    const unsigned char* chunkIndex = nullptr;
    const unsigned char* middleIndex = nullptr;
    const unsigned char* blockLeaves = nullptr;
    const unsigned char* smallLeaves = nullptr;
    const unsigned char* asciiLeaf = nullptr;
    std::uint32_t bmpLimit = 0;
    std::uint32_t blockLimit = 0;
    // An index of two-byte entries holds its low bytes, then its high bytes: these are how far
    // past the low bytes the high ones lie, in each index, and the mask (0xFF00) that keeps them.
    // With one-byte entries the offsets are 0 and the mask 0, so that the same code reads them.
    std::uint32_t bmpHigh = 0;
    std::uint32_t chunkHigh = 0;
    std::uint32_t middleHigh = 0;
    std::uint16_t highMask = 0;
    std::uint8_t blockPlanes = 0;
    std::uint8_t blockPlaneShift = 0;
    // Why the last load was refused, a LoadError.
    std::uint8_t lastError = 0;
    // The description's payload, when the image has one that checks, else null.
    const unsigned char* description = nullptr;
};

// builtinProperties returns a table of the alphanumeric and whitespace bits (as out/props.bin,
// Unicode TAVO_UNICODE_VERSION) compiled into the library, loaded on the first call: a program
// needs no file and no build step for it. builtinIdentifiers returns the table with XID_Start and
// XID_Continue too (as out/identifier.bin). Each is created on its function's first call (never
// before main, and never in a program that does not call it) and lives until exit; a static
// build that does not call one does not link its bytes.
TAVO_API const PropTable& builtinProperties() noexcept;
TAVO_API const PropTable& builtinIdentifiers() noexcept;

// isAlphanumeric reports whether codepoint has the alphanumeric bit (0x01) in the table at
// "../out/props.bin", resolved against the working directory at the first call. The table is read
// once, on the first call, and kept until exit; a missing or refused file makes every answer false
// for the rest of the process. This suits the conformance driver and programs run from the build
// tree; an installed program loads a PropTable from the installed table or an embedded image.
//
// Each program holds one table per function, however many of its sources include this header.
// A shared object built with -fvisibility=hidden or -fvisibility-inlines-hidden holds its own
// copy of each inline function, and so its own tables: each such object reads the file again.
inline bool isAlphanumeric(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return table.hasProperty(codepoint, alphanumericBit);
}

// isWhitespace reports whether codepoint has the whitespace bit (0x02) in the table at
// "../out/props.bin", with its own table, read on its own first call as for isAlphanumeric.
inline bool isWhitespace(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return table.hasProperty(codepoint, whitespaceBit);
}

// The decoders and the spans. Runs of ASCII are answered in place from the accelerator block's
// leaf of U+0000..U+007F, runs of 16 units or more 16 units a step; everything else is decoded
// and answered one code point at a time, from the block's BMP leaves in place below U+10000 and
// by PropTable::hasProperty above. A span's first units of ASCII are taken inline, so that a
// lexer's loop over short tokens pays no call per token; the rest of a span is one call.
namespace detail {

inline bool isContinuation(unsigned b) noexcept { return (b & 0xC0u) == 0x80u; }

// threeByteSequence returns the code point of lead byte b0 (E0..EF) with b1 and b2, or
// illFormed when they are not two continuation bytes that give a code point of three bytes:
// U+0800..U+FFFF without the surrogates, one bit of a mask per 2,048 code points.
inline std::uint32_t threeByteSequence(unsigned b0, unsigned b1, unsigned b2) noexcept {
    const std::uint32_t cp = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
    const unsigned notContinuations = ((b1 ^ 0x80u) | (b2 ^ 0x80u)) & 0xC0u;
    const unsigned outOfRange = (~0xF7FFFFFEu >> (cp >> 11)) & 1u;
    return (notContinuations | outOfRange) == 0 ? cp : illFormed;
}

inline std::uint32_t decodeAt(const unsigned char* s, std::size_t n, std::size_t& pos) noexcept {
    const unsigned b0 = s[pos];
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The lead byte fixes the length and the range of the second byte, which excludes overlong
    // forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values past U+10FFFF (F4 90..BF).
    // A sequence that breaks off gives illFormed after its maximal subpart: the bytes that could
    // still have begun a well-formed sequence, at least the lead.
    const std::size_t left = n - pos;
    const unsigned b1 = left > 1 ? s[pos + 1] : 0u;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!isContinuation(b1)) {
            pos += 1;
            return illFormed;
        }
        pos += 2;
        return (b0 & 0x1Fu) << 6 | (b1 & 0x3Fu);
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // Most of the BMP: two continuation bytes that give neither an overlong form nor a
        // surrogate.
        const unsigned b2 = left > 2 ? s[pos + 2] : 0u;
        const std::uint32_t cp = threeByteSequence(b0, b1, b2);
        if (cp != illFormed) {
            pos += 3;
            return cp;
        }
        const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
        // Otherwise the sequence is ill-formed after its lead or after its second byte.
        pos += b1 < low || b1 > high ? 1 : 2;
        return illFormed;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 < low || b1 > high) {
            pos += 1;
            return illFormed;
        }
        const unsigned b2 = left > 2 ? s[pos + 2] : 0u;
        if (!isContinuation(b2)) {
            pos += 2;
            return illFormed;
        }
        const unsigned b3 = left > 3 ? s[pos + 3] : 0u;
        if (!isContinuation(b3)) {
            pos += 3;
            return illFormed;
        }
        pos += 4;
        return (b0 & 0x07u) << 18 | (b1 & 0x3Fu) << 12 | (b2 & 0x3Fu) << 6 | (b3 & 0x3Fu);
    }
    ++pos; // a continuation byte, C0, C1 or F5..FF: no sequence starts here
    return illFormed;
}

inline std::uint32_t decodeAt(const char16_t* s, std::size_t n, std::size_t& pos) noexcept {
    const std::uint32_t u = s[pos++];
    if (u < 0xD800 || u > 0xDFFF) {
        return u;
    }
    if (u <= 0xDBFF && pos < n && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        const std::uint32_t low = s[pos++];
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    return illFormed;
}

// asciiBit returns the bit, 0 or 1, of code point c (below 0x80) at plane (PropTable::asciiPlane).
inline unsigned asciiBit(const unsigned char* plane, unsigned planeShift, unsigned c) noexcept {
    return (unsigned{plane[(c >> blockGroupShift) << planeShift]} >> (c & 7u)) & 1u;
}

inline bool asciiHas(const unsigned char* plane, unsigned planeShift, unsigned c) noexcept {
    return asciiBit(plane, planeShift, c) != 0;
}

// asciiEnds tells whether code point c (below 0x80) answers other than want: the bit compared
// with want as a number, so that compilers test the bit and branch on it (x86 bt and jae) rather
// than make a bool of it first.
inline bool asciiEnds(const unsigned char* plane, unsigned planeShift, unsigned c,
                      bool want) noexcept {
    return (asciiBit(plane, planeShift, c) ^ unsigned{want}) != 0;
}

// allAscii reports whether the 16 units at s are all below 0x80: with SSE2 where the target has
// it, else with an OR of the units, which compilers turn into vector code of their own.
template <typename Unit>
bool allAscii(const Unit* s) noexcept {
#if defined(TAVO_SSE2)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if constexpr (sizeof(Unit) == 1) {
        return _mm_movemask_epi8(a) == 0;
    } else {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(-0x80));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
    }
#else
    unsigned any = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        any |= s[i];
    }
    return any < 0x80;
#endif
}

// asciiChunks returns how many units from s[pos] on answer want, 16 at a time while all 16 are
// ASCII: it stops at the first unit that answers the other way, or before 16 units that are not
// all ASCII, which the caller then takes one by one.
template <typename Unit>
std::size_t asciiChunks(const Unit* s, std::size_t n, std::size_t pos, const unsigned char* plane,
                        unsigned planeShift, bool want) noexcept {
    const std::size_t from = pos;
    while (n - pos >= 16 && allAscii(s + pos)) {
        unsigned other = 0; // bit i: unit i answers the other way
        for (unsigned i = 0; i < 16; ++i) {
            other |= (asciiBit(plane, planeShift, s[pos + i]) ^ unsigned{want}) << i;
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

// spanRest goes on with a span from s[pos] where its first units of ASCII end (run of them): at a
// unit that is not ASCII, after 16 of them, or from the start for a table without a block. Out of
// line, so that the inline part of a span stays small.
template <typename Unit>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
std::size_t
spanRest(const PropTable& table, const Unit* s, std::size_t n, std::size_t pos, unsigned bit,
         bool want, std::size_t run) noexcept {
    unsigned shift = 0;
    const unsigned char* plane = table.asciiPlane(bit, shift);
    if (plane == nullptr) {
        // No block holds the bit: every code point is asked of the table.
        while (pos < n) {
            std::size_t next = pos;
            const std::uint32_t cp = decodeAt(s, n, next);
            if (cp == illFormed || table.hasProperty(cp, bit) != want) {
                return pos;
            }
            pos = next;
        }
        return pos;
    }
    // run counts the ASCII units answered one by one since the last other code point.
    if (run == 16) {
        pos += asciiChunks(s, n, pos, plane, shift, want);
    }
    while (pos < n) {
        const unsigned c = s[pos];
        if (c < 0x80) {
            if (asciiEnds(plane, shift, c, want)) {
                return pos;
            }
            ++pos;
            // Most tokens are short, and a unit at a time ends them soonest; a run that lasts 16
            // units goes on 16 at a step.
            if (++run == 16) {
                pos += asciiChunks(s, n, pos, plane, shift, want);
            }
            continue;
        }
        run = 0;
        std::size_t next = pos;
        std::uint32_t cp = 0;
        if constexpr (sizeof(Unit) == 1) {
            // Most of the BMP is three bytes, decoded here whole when the text holds them.
            if (c - 0xE0u < 0x10u && n - pos >= 3) {
                cp = threeByteSequence(c, s[pos + 1], s[pos + 2]);
                next = pos + 3;
            } else {
                cp = decodeAt(s, n, next);
            }
        } else {
            cp = decodeAt(s, n, next);
        }
        if (cp < blockBmpEnd) {
            // The table has a block (plane is not null), which holds the bit for all the BMP.
            if (PropTable::groupBit(table.bmpGroup(cp), cp, bit) != want) {
                return pos;
            }
        } else if (cp == illFormed || table.hasProperty(cp, bit) != want) {
            return pos;
        }
        pos = next;
    }
    return pos;
}

// span is inlined wherever it is called, even where a compiler would keep one copy for several
// calls: each call then knows its bit and want, and a lexer's loop its span's first units.
template <typename Unit>
TAVO_ALWAYS_INLINE std::size_t span(const PropTable& table, const Unit* s, std::size_t n,
                                    std::size_t pos, unsigned bit, bool want) noexcept {
    // Most tokens are a few units of ASCII: they end here, a unit at a time, without a call.
    unsigned shift = 0;
    const unsigned char* plane = table.asciiPlane(bit, shift);
    std::size_t run = 0;
    if (plane != nullptr) {
        const std::size_t end = n - pos > 16 ? pos + 16 : n;
        const std::size_t from = pos;
        for (; pos < end; ++pos) {
            const unsigned c = s[pos];
            if (c >= 0x80) {
                break;
            }
            if (asciiEnds(plane, shift, c, want)) {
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

template <typename Unit>
std::size_t identifier(const PropTable& table, const Unit* s, std::size_t n) noexcept {
    if (n == 0) {
        return 0;
    }
    std::size_t pos = 0;
    unsigned shift = 0;
    const unsigned char* start = table.asciiPlane(xidStartBit, shift);
    if (s[0] < 0x80 && start != nullptr) {
        if (s[0] != '_' && !asciiHas(start, shift, s[0])) {
            return 0;
        }
        pos = 1;
    } else {
        const std::uint32_t first = decodeAt(s, n, pos);
        if (first == illFormed || (first != '_' && !table.hasProperty(first, xidStartBit))) {
            return 0;
        }
    }
    return span(table, s, n, pos, xidContinueBit, true);
}

inline const unsigned char* bytesOf(std::string_view text) noexcept {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace detail

inline std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos) noexcept {
    return pos < text.size() ? detail::decodeAt(detail::bytesOf(text), text.size(), pos)
                             : illFormed;
}

inline std::uint32_t decodeUtf16(std::u16string_view text, std::size_t& pos) noexcept {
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

inline std::size_t spanIdentifier(const PropTable& table, std::string_view text) noexcept {
    return detail::identifier(table, detail::bytesOf(text), text.size());
}

inline std::size_t spanIdentifier(const PropTable& table, std::u16string_view text) noexcept {
    return detail::identifier(table, text.data(), text.size());
}

} // namespace tavo

#endif // TAVO_H
