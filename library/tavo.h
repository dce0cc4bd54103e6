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
inline constexpr unsigned whitespaceBit = 1;   // White_Space (mask 0x02)
inline constexpr unsigned xidStartBit = 2;     // XID_Start, in identifier.bin (mask 0x04)
inline constexpr unsigned xidContinueBit = 3;  // XID_Continue, in identifier.bin (mask 0x08)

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
TAVO_API std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos) noexcept;

// decodeUtf16 returns the code point at text[pos], one unit or a surrogate pair, and moves pos
// past it. An unpaired surrogate gives illFormed, and pos moves past it. At pos >= text.size()
// it returns illFormed and leaves pos as it is.
TAVO_API std::uint32_t decodeUtf16(std::u16string_view text, std::size_t& pos) noexcept;

// spanWith returns the length, in code units, of the longest start of text whose code points
// all have bit `bit` (0 to 7) in table; spanWithout of the longest whose code points all lack
// it, which skips to the next such code point. An ill-formed sequence ends either span, so that
// the caller sees it at the returned position and decides (decodeUtf8 steps past it). A bit of 8
// or more is had by no code point.
TAVO_API std::size_t spanWith(const PropTable& table, std::string_view text, unsigned bit) noexcept;
TAVO_API std::size_t spanWith(const PropTable& table, std::u16string_view text,
                              unsigned bit) noexcept;
TAVO_API std::size_t spanWithout(const PropTable& table, std::string_view text,
                                 unsigned bit) noexcept;
TAVO_API std::size_t spanWithout(const PropTable& table, std::u16string_view text,
                                 unsigned bit) noexcept;

// spanIdentifier returns the length, in code units, of the UAX #31 identifier at the start of
// text: a code point with xidStartBit or '_', then code points with xidContinueBit, as the
// shipped identifier.bin holds them; 0 when text does not start with one. An ill-formed sequence
// ends it.
TAVO_API std::size_t spanIdentifier(const PropTable& table, std::string_view text) noexcept;
TAVO_API std::size_t spanIdentifier(const PropTable& table, std::u16string_view text) noexcept;

namespace detail {
// The geometry of the accelerator block that getProps and hasProperty read inline: leaves of 128
// code points (2^blockLeafShift), each 16 groups of 8 code points (2^blockGroupShift), one bit of
// a byte per code point and plane. Programs compile it in, so it is part of the ABI: a library
// that changed it would need a new SOVERSION.
inline constexpr unsigned blockLeafShift = 7;
inline constexpr unsigned blockGroupShift = 3;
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

    // getProps returns the property byte of codepoint, or 0 when no entry covers it or the table
    // is empty. Any 32-bit value may be asked. Below the limit of a table's accelerator block
    // (the Basic Multilingual Plane, in the tables tavo-table writes) it is answered inline from
    // the block; elsewhere, and for tables without a block, by a search of the entries.
    std::uint8_t getProps(std::uint32_t codepoint) const noexcept {
        if (codepoint < blockLimit) {
            // The P bytes of codepoint's group hold its P bits, one in each: one load gathers
            // them (the block ends in 8 bytes of 0, so 8 bytes can be read at any group).
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, blockGroup(codepoint), sizeof bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            bytes = __builtin_bswap64(bytes);
#endif
            const std::uint64_t ones = 0x0101010101010101u >> (64u - (8u << blockPlaneShift));
            const std::uint64_t bits = (bytes >> bitInGroup(codepoint)) & ones;
            // Bit 0 of byte p moves to bit 56 + p.
            return static_cast<std::uint8_t>((bits * 0x0102040810204080u) >> 56);
        }
        return searchEntries(codepoint);
    }

    // hasProperty reports whether bit number `bit` of codepoint's property byte is set: it takes
    // a bit index (alphanumericBit, 0, ... xidContinueBit, 3), not a mask. Where the table has an
    // accelerator block it reads one byte of it. Bits of 8 or more are set for no code point.
    bool hasProperty(std::uint32_t codepoint, unsigned bit) const noexcept {
        // A block has 2 planes at least, so bits 0 and 1 (constants at the call sites of
        // isAlphanumeric and isWhitespace) need no test of blockPlanes.
        if (codepoint < blockLimit && (bit < 2 || bit < blockPlanes)) {
            return ((unsigned{blockGroup(codepoint)[bit]} >> bitInGroup(codepoint)) & 1u) != 0;
        }
        return bit < 8 && ((unsigned{getProps(codepoint)} >> bit) & 1u) != 0;
    }

    // readVarint decodes the unsigned LEB128 varint at p and leaves p on the byte after it. Groups
    // land at bits 0, 7, 14, 21 and 28 (of a fifth byte only the low 4 bits count); later bytes
    // add nothing. The caller guarantees a terminated field: it reads until a byte below 0x80.
    static std::uint32_t readVarint(const unsigned char*& p) noexcept;

private:
    friend std::size_t spanWith(const PropTable&, std::string_view, unsigned) noexcept;
    friend std::size_t spanWith(const PropTable&, std::u16string_view, unsigned) noexcept;
    friend std::size_t spanWithout(const PropTable&, std::string_view, unsigned) noexcept;
    friend std::size_t spanWithout(const PropTable&, std::u16string_view, unsigned) noexcept;
    friend std::size_t spanIdentifier(const PropTable&, std::string_view) noexcept;
    friend std::size_t spanIdentifier(const PropTable&, std::u16string_view) noexcept;

    // asciiBits gathers bit `bit` of U+0000..U+007F from the accelerator block, bit c of the
    // pair for code point c, and returns false (leaving words alone) when the block does not
    // hold that bit there.
    bool asciiBits(unsigned bit, std::uint64_t (&words)[2]) const noexcept;
    // clear releases an owned image and resets every field, so the table answers 0.
    void clear() noexcept;
    // forgetImage leaves a moved-from table without an image or a block.
    void forgetImage() noexcept;
    // validateImage checks the image held in data and size and records what the lookup needs;
    // it returns false, recording nothing, for an image that is not a well-formed table.
    bool validateImage() noexcept;
    // searchEntries answers codepoint from the entries.
    std::uint8_t searchEntries(std::uint32_t codepoint) const noexcept;
    // blockGroup returns the P bytes of the accelerator block that hold codepoint's bits.
    // ASSERT: codepoint < blockLimit, so the index byte and the group (and the 8 bytes from its
    // start) lie inside the block that validateImage checked against the image.
    const unsigned char* blockGroup(std::uint32_t codepoint) const noexcept {
        constexpr unsigned groupsShift = detail::blockLeafShift - detail::blockGroupShift;
        constexpr std::uint32_t inLeaf = (std::uint32_t{1} << detail::blockLeafShift) - 1;
        const std::size_t group =
            (std::size_t{blockIndex[codepoint >> detail::blockLeafShift]} << groupsShift) +
            ((codepoint & inLeaf) >> detail::blockGroupShift);
        return blockLeaves + (group << blockPlaneShift);
    }
    // bitInGroup is the bit that holds codepoint in each byte of its group.
    static unsigned bitInGroup(std::uint32_t codepoint) noexcept {
        return codepoint & ((1u << detail::blockGroupShift) - 1);
    }

    const unsigned char* data;
    std::size_t size;
    std::size_t count;
    bool ownsData;
    // Facts that a successful load derives while it validates: where entry 0 begins (0 when no
    // table is loaded, which is what isLoaded reads), the widths of every entry's start and length
    // fields when all entries share them (0 when they differ), and the last code point that any
    // entry covers.
    std::uint8_t entriesOffset;
    std::uint8_t startWidth;
    std::uint8_t lengthWidth;
    std::uint32_t lastCodepoint;
    // The accelerator block, when the image has one that checks: its index (one leaf number per
    // 128 code points), its leaves, the code point below which it answers (0 without a block),
    // and how many property bits P it holds, with log2 P.
    const unsigned char* blockIndex;
    const unsigned char* blockLeaves;
    std::uint32_t blockLimit;
    std::uint8_t blockPlanes;
    std::uint8_t blockPlaneShift;
};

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

} // namespace tavo

#endif // TAVO_H
