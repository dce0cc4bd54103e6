// tavo: Unicode alphanumeric and whitespace classification from a compact range table.
//
// The table file props.bin lists ranges of code points with one property byte each (bit 0x01
// alphanumeric, bit 0x02 whitespace), as varints. PropTable reads a file whole, or takes an image
// in memory, and searches it in that encoded form; isAlphanumeric and isWhitespace answer from
// "../out/props.bin". For text, decodeUtf8 and decodeUtf16 step through UTF-8 and UTF-16, the
// spans measure runs of code points with or without a property, and identifiers, and
// spanGrapheme where a character ends (extended grapheme clusters). Tables of values answer a
// code point's General_Category and Script.
#ifndef TAVO_H
#define TAVO_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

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
// it is: an address computed from a code point alone, which GCC would otherwise add after a load
// (one operation more on a path of dependent loads), or a value set on a rare path, which a
// compiler would otherwise select on every path.
#if defined(__GNUC__)
#define TAVO_OPAQUE(v) __asm__("" : "+r"(v))
#else
#define TAVO_OPAQUE(v) static_cast<void>(v)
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

// noValue is what PropTable::findValue returns for a name that the table does not give a value.
inline constexpr unsigned noValue = 256;

// GeneralCategory is a code point's General_Category as a table of General_Category values holds
// it: tavo-table numbers the 30 values in this order, the same in every table and every Unicode
// version. It is not ICU's UCharCategory order, which swaps spacingMark and enclosingMark: never
// cast u_charType to it.
enum class GeneralCategory : std::uint8_t {
    unassigned,           // Cn, also every code point that no entry covers
    uppercaseLetter,      // Lu
    lowercaseLetter,      // Ll
    titlecaseLetter,      // Lt
    modifierLetter,       // Lm
    otherLetter,          // Lo
    nonspacingMark,       // Mn
    spacingMark,          // Mc
    enclosingMark,        // Me
    decimalNumber,        // Nd
    letterNumber,         // Nl
    otherNumber,          // No
    spaceSeparator,       // Zs
    lineSeparator,        // Zl
    paragraphSeparator,   // Zp
    control,              // Cc
    format,               // Cf
    privateUse,           // Co
    surrogate,            // Cs
    dashPunctuation,      // Pd
    openPunctuation,      // Ps
    closePunctuation,     // Pe
    connectorPunctuation, // Pc
    otherPunctuation,     // Po
    mathSymbol,           // Sm
    currencySymbol,       // Sc
    modifierSymbol,       // Sk
    otherSymbol,          // So
    initialPunctuation,   // Pi
    finalPunctuation,     // Pf
};

// The Unicode version of the data in the built-in tables (builtinProperties, builtinIdentifiers,
// builtinCategories, builtinScripts) and the shipped tables of out/; the build takes it from
// here.
#define TAVO_UNICODE_VERSION "18.0.0"

// LoadError says why the last PropTable::load or loadImage refused its input.
enum class LoadError : std::uint8_t {
    none,           // the last load was accepted, or the table was moved from
    missing,        // a null path or image, or no file at the path (ENOENT, ENOTDIR)
    notRegularFile, // a directory, FIFO, device or socket
    tooShort,       // fewer than 6 bytes
    tooLong,        // more than 0x7FFFFFFF bytes
    unreadable,     // any other failure to open, take the length of, or read the whole file,
                    // and a load that std::bad_alloc ended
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

// spanGrapheme returns the length, in code units, of the extended grapheme cluster (UAX #29) at
// the start of text, as a reader sees one character: "e" and a combining acute, a flag of two
// regional indicators, an emoji ZWJ sequence, a Hangul syllable of jamo, a Devanagari conjunct;
// 0 for empty text. text starts at a cluster boundary: its start, or the end of the cluster
// before. Counting clusters, or cutting a text at one, is a loop over it. An ill-formed sequence
// (its maximal subpart, as decodeUtf8 and decodeUtf16 find it) is a cluster by itself, which
// never joins what comes before or after it. A cluster cut by the end of text ends there.
//
// The rules are UAX #29's, GB1 to GB999, with the classes of the code points from a table of
// grapheme classes (tavo-table build --graphemes): its data's Grapheme_Cluster_Break,
// Extended_Pictographic and Indic_Conjunct_Break, so that a table of an older Unicode version
// follows the rules as that version's data has them (without Indic_Conjunct_Break, as before
// 15.1, GB9c joins nothing). Nothing before text is read, so GB9c joins a consonant to the
// linker before it only where a consonant precedes that linker in the same cluster (a linker
// that starts a cluster, as U+1CF5 does in 18.0, joins no consonant after it). With any other
// table, each code point is a cluster of its own. Without a table, the clusters are those of
// builtinGraphemes().
inline std::size_t spanGrapheme(std::string_view text) noexcept;
inline std::size_t spanGrapheme(std::u16string_view text) noexcept;
inline std::size_t spanGrapheme(const PropTable& graphemes, std::string_view text) noexcept;
inline std::size_t spanGrapheme(const PropTable& graphemes, std::u16string_view text) noexcept;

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
// The clusters past spanGrapheme's inline start, with a table or with builtinGraphemes().
TAVO_API std::size_t grapheme(const PropTable& graphemes, const char* s, std::size_t n) noexcept;
TAVO_API std::size_t grapheme(const PropTable& graphemes, const char16_t* s,
                              std::size_t n) noexcept;
TAVO_API std::size_t grapheme(const char* s, std::size_t n) noexcept;
TAVO_API std::size_t grapheme(const char16_t* s, std::size_t n) noexcept;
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

// The geometry of the accelerator block that getProps and hasProperty read inline. A leaf holds
// 32 code points (2^blockLeafShift), one 32-bit word per property bit (a plane); the Basic
// Multilingual Plane (below blockBmpEnd) has an index entry per leaf, and above it chunks of 256
// code points (2^blockChunkShift) name a middle of 8 leaves. Programs compile it in, so it is
// part of the ABI: a library that changed it would need a new SOVERSION.
inline constexpr unsigned blockLeafShift = 5;
inline constexpr unsigned blockChunkShift = 8;
inline constexpr std::uint32_t blockBmpEnd = 0x10000;
// A block of bytes (a table of values) has leaves of 16 code points (2^valueLeafShift), 16 of
// them to a chunk.
inline constexpr unsigned valueLeafShift = 4;

// loadLE16 loads an unaligned little-endian 16-bit entry of the block.
inline std::size_t loadLE16(const unsigned char* p) noexcept {
    std::uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = static_cast<std::uint16_t>(v << 8 | v >> 8);
#endif
    return v;
}

// noBits stands in for the block of a table that has none: a chunk index, a middle and a leaf
// that give no code point any bit.
inline constexpr unsigned char noBits[32] = {};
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
    // std::bad_alloc propagates after the file is closed, with no image held and loadError
    // unreadable.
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
    bool isLoaded() const noexcept;

    // loadError says why the last load or loadImage refused its input: LoadError::none when it
    // was accepted (and for a table moved from), missing, notRegularFile, tooShort, tooLong,
    // unreadable or malformed otherwise.
    LoadError loadError() const noexcept;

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
    // "whitespace" in a table without a description and in one whose description names them so;
    // a description that leaves them unnamed leaves them empty (its check makes sure), and those
    // names then give noProperty. A description that gives bit 0 or 1 another name, gives either
    // name to another bit, or names two bits alike fails its check and is ignored.
    unsigned findProperty(std::string_view name) const noexcept;

    // A table holds either property bits or, as a table of values, the value of one enumerated
    // property per code point (out/category.bin: General_Category; out/script.bin: Script); its
    // description says which. In a table of values getProps is the value, and a code point that
    // no entry covers has value 0 (Cn, Unknown); findProperty gives noProperty and propertyName
    // nothing; hasProperty and the spans test bits of the value, which mean nothing there.
    //
    // valueProperty returns the long name of the property whose values the table holds
    // ("General_Category"), or an empty view for a table of bits or without a description.
    std::string_view valueProperty() const noexcept;
    // valueName and valueShortName return the long and short names that the description gives
    // value ("Uppercase_Letter" and "Lu"), or an empty view when it gives none.
    std::string_view valueName(unsigned value) const noexcept;
    std::string_view valueShortName(unsigned value) const noexcept;
    // findValue returns the value whose long or short name matches name loosely (as findProperty
    // matches), or noValue: for an empty name, a name the table does not give, and in a table of
    // bits. Groups of values are not values: in a General_Category table, findValue("L") is
    // noValue (a letter is any of Lu, Ll, Lt, Lm and Lo).
    unsigned findValue(std::string_view name) const noexcept;

    // getProps returns the property byte of codepoint, or 0 when no entry covers it or the table
    // is empty. Any 32-bit value may be asked. Below the limit of a table's accelerator block
    // (U+3FD00, past the CJK ideographs of plane 3, in the shipped tables) it is answered inline
    // from the block, with two dependent loads in the BMP and three above it; above the limit,
    // and for tables without a block, by a search of the entries (of the few past the limit, for
    // a table with a block). Inlined wherever it is called.
    std::uint8_t getProps(std::uint32_t codepoint) const noexcept;

    // hasProperty reports whether bit number `bit` of codepoint's property byte is set: it takes
    // a bit index (alphanumericBit, 0, ... xidContinueBit, 3), not a mask. Where the table has an
    // accelerator block it reads one word of it. Bits of 8 or more are set for no code point.
    // Inlined wherever it is called.
    bool hasProperty(std::uint32_t codepoint, unsigned bit) const noexcept;

    // readVarint decodes the unsigned LEB128 varint at p and leaves p on the byte after it. Groups
    // land at bits 0, 7, 14, 21 and 28 (of a fifth byte only the low 4 bits count); later bytes
    // add nothing. The caller guarantees a terminated field: it reads until a byte below 0x80.
    static std::uint32_t readVarint(const unsigned char*& p) noexcept;

private:
    template <typename Unit>
    friend std::size_t detail::spanRest(const PropTable&, const Unit*, std::size_t, std::size_t,
                                        unsigned, bool, std::size_t) noexcept;
    template <typename Unit>
    friend std::size_t detail::span(const PropTable&, const Unit*, std::size_t, std::size_t,
                                    unsigned, bool) noexcept;
    template <typename Unit>
    friend std::size_t detail::identifier(const PropTable&, const Unit*, std::size_t) noexcept;
    friend std::size_t detail::grapheme(const PropTable&, const char*, std::size_t) noexcept;
    friend std::size_t detail::grapheme(const PropTable&, const char16_t*, std::size_t) noexcept;
    friend std::size_t detail::word(const PropTable&, const char*, std::size_t, bool&) noexcept;
    friend std::size_t detail::word(const PropTable&, const char16_t*, std::size_t, bool&) noexcept;
    friend void detail::wordsOfTable(detail::SegmentBatch<char>&) noexcept;
    friend void detail::wordsOfTable(detail::SegmentBatch<char16_t>&) noexcept;
    friend void detail::graphemesOfTable(detail::SegmentBatch<char>&) noexcept;
    friend void detail::graphemesOfTable(detail::SegmentBatch<char16_t>&) noexcept;

    // lookup is the one dispatch of a code point to where its answer lies: reader.read(*this,
    // at) with where its leaf's words lie in the accelerator block, reader.past(*this) for the
    // entries that are searched. ByteReader reads the property byte, BitReader one bit.
    struct ByteReader;
    struct BitReader;
    template <typename Reader>
    auto lookup(std::uint32_t codepoint, const Reader& reader) const noexcept;
    // bmpWord and upperWord return where codepoint's leaf has its word in each plane (bytes
    // from the plane's start): in the BMP after one load (its index entry), above it after two
    // (the chunk's middle and its entry), the leaf without bits past the limit.
    // ASSERT: codepoint < bmpLimit for bmpWord, codepoint >= 0x10000 for upperWord, so that the
    // index entries and the words lie inside the block that validateImage checked against the
    // image (or in noBits).
    std::size_t bmpWord(std::uint32_t codepoint) const noexcept;
    std::size_t upperWord(std::uint32_t codepoint) const noexcept;
    // leafProps returns codepoint's property byte from the words of its leaf at `at` in each
    // plane, leafBit one bit of it.
    std::uint8_t leafProps(std::size_t at, std::uint32_t codepoint) const noexcept;
    bool leafBit(std::size_t at, std::uint32_t codepoint, unsigned bit) const noexcept;
    // valueProps is getProps for a table whose block holds a byte per code point, paged or not.
    std::uint8_t valueProps(std::uint32_t codepoint) const noexcept;
    // asciiProps returns the property bytes of U+0000..U+007F that the accelerator block holds,
    // one byte per code point, or null for a table without a block.
    const unsigned char* asciiProps() const noexcept;
    // clear releases an owned image and resets every field, so the table answers 0.
    void clear() noexcept;
    // forgetImage leaves a moved-from table without an image or a block.
    void forgetImage() noexcept;
    // validateImage checks the image held in data and size and records what the lookup needs;
    // it returns false, recording nothing, for an image that is not a well-formed table.
    bool validateImage() noexcept;
    // searchEntries answers codepoint out of line: from a block of two-byte index entries, which
    // the inline path leaves alone, or from the entries.
    std::uint8_t searchEntries(std::uint32_t codepoint) const noexcept;

    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t count = 0;
    bool ownsData = false;

    // Facts is everything else a table holds: what a successful load derives while it validates,
    // and why the last load failed. A move takes it whole, and clear and forgetImage reset it
    // whole.
    struct Facts {
        // The accelerator block, when the image has one that checks and its index entries are
        // one byte: the code point below which its BMP index answers (0x10000, else 0) and its
        // chunks of 256 code points above the BMP (C, up to its limit); its BMP index (a leaf
        // per 32 code points), chunk index (a middle per chunk, and one for all the code points
        // past its limit) and middles (a leaf per 32 code points of the chunk); where each of
        // the P planes' words begin, those of the leaves above the BMP upperOffset bytes on;
        // and P. Otherwise the chunk index, middles and planes are noBits, and P is 0.
        std::uint32_t bmpLimit = 0;
        std::uint32_t chunks = 0;
        const unsigned char* bmpIndex = nullptr;
        const unsigned char* chunkIndex = detail::noBits;
        const unsigned char* middles = detail::noBits;
        const unsigned char* plane[8] = {detail::noBits, detail::noBits, detail::noBits,
                                         detail::noBits, detail::noBits, detail::noBits,
                                         detail::noBits, detail::noBits};
        std::uint32_t upperOffset = 0;
        std::uint8_t planes = 0;
        // A table of values whose block holds a byte per code point (valueLeaves 1): the inline
        // path above then reads noBits and sends every lookup to searchEntries, and getProps
        // reads the bytes from plane[2] (the BMP index, a 16-bit leaf number per 16 code
        // points), plane[3] (the plane index, a page per plane 1 to 16 and one past them),
        // plane[4] (the pages, a middle per 256 code points), plane[5] (the middles, 16 16-bit
        // leaf numbers each) and plane[6] (the leaves, 16 bytes from 4 times their number).
        std::uint8_t valueLeaves = 0;
        // A block of paged bytes (pagedBytes 1) has no BMP index: its plane index begins with
        // plane 0's page, at plane[3][-1]. valueLeaves is then 0, so that getProps reads it out
        // of line, through searchEntries, as a program compiled with an earlier tavo.h must.
        std::uint8_t pagedBytes = 0;
        // 1 for a table of the grapheme classes that spanGrapheme reads, 2 for one of the word
        // classes that spanWord reads.
        std::uint8_t graphemes = 0;
        // The block's property bytes of ASCII, which the spans read (with any valid block).
        const unsigned char* ascii = nullptr;
        // Where entry 0 begins (0 when no table is loaded, which is what isLoaded reads), the
        // widths of every entry's start and length fields when all entries share them (0 when
        // they differ), and the last code point that any entry covers.
        std::uint8_t entriesOffset = 0;
        std::uint8_t startWidth = 0;
        std::uint8_t lengthWidth = 0;
        // Why the last load was refused, a LoadError.
        std::uint8_t lastError = 0;
        std::uint32_t lastCodepoint = 0;
        // The entries that searchEntries reads: where the first begins and how many from it on;
        // all of them, or for a table with a block, those from the first that reaches its limit;
        // and the code points from the first of them to the last (0xFFFFFFFF to 0 when there is
        // none, which the lookup's test of the range takes for 0 and 0xFFFFFFFF alone, and
        // searchEntries answers 0).
        std::uint32_t searchOffset = 0;
        std::uint32_t searchCount = 0;
        std::uint32_t searchFrom = 0xFFFFFFFF;
        std::uint32_t searchLast = 0;
        // Where a block of two-byte index entries begins, which searchEntries reads (0 for
        // none): the inline path leaves it to the out-of-line call, so that it pays no test of
        // the width.
        std::uint32_t wideBlock = 0;
        // The description's payload, when the image has one that checks, else null.
        const unsigned char* description = nullptr;
    };
    Facts facts;
};

// builtinProperties returns a table of the alphanumeric and whitespace bits (as out/props.bin,
// Unicode TAVO_UNICODE_VERSION) compiled into the library, loaded on the first call: a program
// needs no file and no build step for it. builtinIdentifiers returns the table with XID_Start and
// XID_Continue too (as out/identifier.bin). Each is created on its function's first call (never
// before main, and never in a program that does not call it) and lives until exit; a static
// build that does not call one does not link its bytes.
TAVO_API const PropTable& builtinProperties() noexcept;
TAVO_API const PropTable& builtinIdentifiers() noexcept;

// builtinCategories returns the table of General_Category values (as out/category.bin, numbered
// as GeneralCategory), and builtinScripts the table of Script values (as out/script.bin, found by
// name with findValue), both of Unicode TAVO_UNICODE_VERSION and created as the two above.
TAVO_API const PropTable& builtinCategories() noexcept;
TAVO_API const PropTable& builtinScripts() noexcept;

// builtinGraphemes returns the table of grapheme classes that spanGrapheme reads (as
// out/grapheme.bin, Unicode TAVO_UNICODE_VERSION), created as the tables above.
TAVO_API const PropTable& builtinGraphemes() noexcept;

// builtinWords returns the table of word classes that spanWord reads (as out/word.bin, Unicode
// TAVO_UNICODE_VERSION), created as the tables above.
TAVO_API const PropTable& builtinWords() noexcept;

// generalCategory returns codepoint's General_Category from builtinCategories(): unassigned for
// any value that is no code point.
inline GeneralCategory generalCategory(std::uint32_t codepoint) noexcept;

// isAlphanumeric reports whether codepoint has the alphanumeric bit (0x01) in the table at
// "../out/props.bin", resolved against the working directory at the first call. The table is read
// once, on the first call, and kept until exit; a missing or refused file makes every answer false
// for the rest of the process. This suits the conformance driver and programs run from the build
// tree; an installed program loads a PropTable from the installed table or an embedded image.
//
// Each program holds one table per function, however many of its sources include this header.
// A shared object built with -fvisibility=hidden or -fvisibility-inlines-hidden holds its own
// copy of each inline function, and so its own tables: each such object reads the file again.
inline bool isAlphanumeric(std::uint32_t codepoint);

// isWhitespace reports whether codepoint has the whitespace bit (0x02) in the table at
// "../out/props.bin", with its own table, read on its own first call as for isAlphanumeric.
inline bool isWhitespace(std::uint32_t codepoint);

// ---------------------------------------------------------------------------------------------
// Implementation: nothing below is part of the interface.
// ---------------------------------------------------------------------------------------------

namespace detail {

// loadLE32 loads an unaligned little-endian word of the block.
inline std::uint32_t loadLE32(const unsigned char* p) noexcept {
    std::uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// bmpWordIn returns where the leaf of codepoint (below 0x10000) has its words, from the BMP
// index; wordBit the bit of codepoint in a plane's word there.
TAVO_ALWAYS_INLINE std::size_t bmpWordIn(const unsigned char* index,
                                         std::uint32_t codepoint) noexcept {
    return std::size_t{index[codepoint >> blockLeafShift]} * 4;
}

TAVO_ALWAYS_INLINE bool wordBit(const unsigned char* plane, std::size_t at,
                                std::uint32_t codepoint) noexcept {
    return ((loadLE32(plane + at) >> (codepoint & ((1u << blockLeafShift) - 1))) & 1u) != 0;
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
    return loadLE16(entry + (std::size_t{chunk[pageAt]} << middleShift));
}

TAVO_ALWAYS_INLINE std::uint8_t leafByte(const unsigned char* leaves, std::size_t leaf,
                                         std::uint32_t codepoint) noexcept {
    return leaves[(leaf << 2) + (codepoint & ((1u << valueLeafShift) - 1))]; // 4 bytes a number
}

// valueByte reads codepoint's byte from a block of bytes, whose parts lie at part[2] to part[6]
// (PropTable::Facts), with a BMP index where directBmp is 1 (else paged). Two dependent loads in
// the BMP (the leaf's number, the byte), four above it (the plane's page, the chunk's middle, the
// leaf's number, the byte) and in a paged BMP; values past U+10FFFF take the page past plane 16,
// whose leaves are 0.
TAVO_ALWAYS_INLINE std::uint8_t valueByte(const unsigned char* const* part, unsigned directBmp,
                                          std::uint32_t codepoint) noexcept {
    std::size_t leaf = 0;
    if (TAVO_MOSTLY((codepoint >> 16) < directBmp)) {
        leaf = loadLE16(part[2] + 2 * std::size_t{codepoint >> valueLeafShift});
    } else {
        // Plane n's page is at part[3][n - 1]: plane 0's, of a paged BMP, one before plane 1's.
        // A test that goes the same way for every code point sends values past U+10FFFF there: a
        // select (a clamp of the plane) would add to every lookup's latency.
        std::uint32_t plane = codepoint >> 16;
        if (TAVO_RARELY(plane > 16)) {
            plane = 17;
            TAVO_OPAQUE(plane);
        }
        const unsigned char* planeIndex = part[3] - 1;
        const std::size_t pageAt = std::size_t{planeIndex[plane]} << 8;
        leaf = pagedLeaf(part[4], pageAt, part[5], codepoint);
    }
    return leafByte(part[6], leaf, codepoint);
}

} // namespace detail

inline bool PropTable::isLoaded() const noexcept { return facts.entriesOffset != 0; }

inline LoadError PropTable::loadError() const noexcept {
    return static_cast<LoadError>(facts.lastError);
}

// Above the BMP the chunk is clamped to the one past the limit, whose leaf has no bits, and a
// table without a block (or with two-byte index entries) reads noBits: so the planes above the
// BMP take one branch, on whether the code point lies among the entries that are searched
// (identifier.bin's U+E0100..U+E01EF, or all of them without a block), which goes the same way
// for nearly all code points. A test of the limit would land on either side for code points drawn
// over all of Unicode.
template <typename Reader>
TAVO_ALWAYS_INLINE auto PropTable::lookup(std::uint32_t codepoint,
                                          const Reader& reader) const noexcept {
    if (TAVO_MOSTLY(codepoint < facts.bmpLimit)) {
        return reader.read(*this, bmpWord(codepoint));
    }
    auto answer = reader.read(*this, upperWord(codepoint));
    if (TAVO_RARELY(codepoint - facts.searchFrom <= facts.searchLast - facts.searchFrom)) {
        answer = reader.past(*this);
    }
    return answer;
}

struct PropTable::ByteReader {
    std::uint32_t codepoint;
    TAVO_ALWAYS_INLINE std::uint8_t read(const PropTable& t, std::size_t at) const noexcept {
        return t.leafProps(at, codepoint);
    }
    std::uint8_t past(const PropTable& t) const noexcept { return t.searchEntries(codepoint); }
};

struct PropTable::BitReader {
    std::uint32_t codepoint;
    unsigned bit;
    TAVO_ALWAYS_INLINE bool read(const PropTable& t, std::size_t at) const noexcept {
        return t.leafBit(at, codepoint, bit);
    }
    bool past(const PropTable& t) const noexcept {
        return ((unsigned{t.searchEntries(codepoint)} >> bit) & 1u) != 0;
    }
};

TAVO_ALWAYS_INLINE std::uint8_t PropTable::getProps(std::uint32_t codepoint) const noexcept {
    if (TAVO_RARELY(facts.valueLeaves != 0)) {
        return valueProps(codepoint);
    }
    return lookup(codepoint, ByteReader{codepoint});
}

TAVO_ALWAYS_INLINE std::uint8_t PropTable::valueProps(std::uint32_t codepoint) const noexcept {
    return detail::valueByte(facts.plane, 1u - facts.pagedBytes, codepoint);
}

TAVO_ALWAYS_INLINE bool PropTable::hasProperty(std::uint32_t codepoint,
                                               unsigned bit) const noexcept {
    if (bit >= 8) {
        return false;
    }
    // Bits 0 and 1 (constants at the call sites of isAlphanumeric and isWhitespace) have planes
    // of noBits where the block has none, so that they need no test of planes.
    if (bit < 2 || bit < facts.planes) {
        return lookup(codepoint, BitReader{codepoint, bit});
    }
    return ((unsigned{getProps(codepoint)} >> bit) & 1u) != 0;
}

TAVO_ALWAYS_INLINE std::size_t PropTable::bmpWord(std::uint32_t codepoint) const noexcept {
    return detail::bmpWordIn(facts.bmpIndex, codepoint);
}

TAVO_ALWAYS_INLINE std::size_t PropTable::upperWord(std::uint32_t codepoint) const noexcept {
    constexpr unsigned leaves = detail::blockChunkShift - detail::blockLeafShift;
    const std::uint32_t chunk = (codepoint - detail::blockBmpEnd) >> detail::blockChunkShift;
    const std::size_t middle = facts.chunkIndex[chunk < facts.chunks ? chunk : facts.chunks];
    const std::size_t leaf =
        facts.middles[(middle << leaves) +
                      ((codepoint >> detail::blockLeafShift) & ((1u << leaves) - 1))];
    return facts.upperOffset + leaf * 4;
}

// A table has 2, 4 or 8 planes (planes 0 and 1 are noBits without a block): the tests of more
// than 2 and 4 go the same way for every lookup in a table.
TAVO_ALWAYS_INLINE std::uint8_t PropTable::leafProps(std::size_t at,
                                                     std::uint32_t codepoint) const noexcept {
    const unsigned char* const* plane = facts.plane;
    unsigned props = unsigned{detail::wordBit(plane[0], at, codepoint)} |
                     unsigned{detail::wordBit(plane[1], at, codepoint)} << 1;
    if (facts.planes > 2) {
        props |= unsigned{detail::wordBit(plane[2], at, codepoint)} << 2 |
                 unsigned{detail::wordBit(plane[3], at, codepoint)} << 3;
        if (facts.planes > 4) {
            for (unsigned p = 4; p < 8; ++p) {
                props |= unsigned{detail::wordBit(plane[p], at, codepoint)} << p;
            }
        }
    }
    return static_cast<std::uint8_t>(props);
}

TAVO_ALWAYS_INLINE bool PropTable::leafBit(std::size_t at, std::uint32_t codepoint,
                                           unsigned bit) const noexcept {
    return detail::wordBit(facts.plane[bit], at, codepoint);
}

inline const unsigned char* PropTable::asciiProps() const noexcept { return facts.ascii; }

TAVO_ALWAYS_INLINE GeneralCategory generalCategory(std::uint32_t codepoint) noexcept {
    static const PropTable& table = builtinCategories();
    return static_cast<GeneralCategory>(table.getProps(codepoint));
}

TAVO_ALWAYS_INLINE bool isAlphanumeric(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return table.hasProperty(codepoint, alphanumericBit);
}

TAVO_ALWAYS_INLINE bool isWhitespace(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return table.hasProperty(codepoint, whitespaceBit);
}

// The decoders and the spans. Runs of ASCII are answered from the accelerator block's property
// bytes of U+0000..U+007F, runs of 16 units or more 16 units a step; everything else is decoded
// and answered one code point at a time, from the block's BMP leaves in place below U+10000 and
// by PropTable::hasProperty above. A span's first units of ASCII are taken inline, so that a
// lexer's loop over short tokens pays no call per token; the rest of a span is one call.
namespace detail {

inline bool isContinuation(unsigned b) noexcept { return (b & 0xC0u) == 0x80u; }

// threeByteSequence returns the code point of lead byte b0 (E0..EF) with b1 and b2, or
// illFormed when they are not two continuation bytes that give a code point of three bytes:
// U+0800..U+FFFF without the surrogates, one bit of a mask per 2,048 code points.
inline std::uint32_t threeByteSequence(unsigned b0, unsigned b1, unsigned b2) noexcept {
    // A continuation byte gives 0..3F here, any other byte (below 0x100) a value with bit 6 or 7
    // set; cp is then no code point, but still at most 0xFFFF.
    const unsigned t1 = b1 ^ 0x80u;
    const unsigned t2 = b2 ^ 0x80u;
    const std::uint32_t cp = (b0 & 0x0Fu) << 12 | t1 << 6 | t2;
    const unsigned outOfRange = (0x08000001u >> (cp >> 11)) & 1u; // below 0x800, or a surrogate
    return ((t1 | t2) >> 6 | outOfRange) == 0 ? cp : illFormed;
}

// twoByteSequence returns the code point of lead byte b0 (C2..DF) with b1, or illFormed when b1
// is not a continuation byte.
inline std::uint32_t twoByteSequence(unsigned b0, unsigned b1) noexcept {
    const unsigned t1 = b1 ^ 0x80u;
    return t1 < 0x40u ? (b0 & 0x1Fu) << 6 | t1 : illFormed;
}

// fourByteSequence returns the code point of lead byte b0 (F0..F4) with b1, b2 and b3, or
// illFormed when they are not three continuation bytes that give U+10000..U+10FFFF: neither an
// overlong form nor a value past the last code point.
inline std::uint32_t fourByteSequence(unsigned b0, unsigned b1, unsigned b2, unsigned b3) noexcept {
    const unsigned t1 = b1 ^ 0x80u;
    const unsigned t2 = b2 ^ 0x80u;
    const unsigned t3 = b3 ^ 0x80u;
    const std::uint32_t cp = (b0 & 0x07u) << 18 | t1 << 12 | t2 << 6 | t3;
    return (t1 | t2 | t3) < 0x40u && cp - 0x10000u < 0x100000u ? cp : illFormed;
}

// Sequence is a decoded sequence: its code point (or illFormed) and its length in bytes.
struct Sequence {
    std::uint32_t codepoint;
    std::uint32_t length;
};

// decodeSequence decodes the sequence of two to four bytes, or the ill-formed one, at s, whose
// lead byte b0 (0x80 or more) is s[0], with left bytes from s on. It returns the length rather
// than moving a position through a reference, so that a caller's position, whose address no call
// then takes, can stay in a register.
inline Sequence decodeSequence(const unsigned char* s, std::size_t left, unsigned b0) noexcept {
    // The lead byte fixes the length and the range of the second byte, which excludes overlong
    // forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values past U+10FFFF (F4 90..BF).
    // A sequence that breaks off gives illFormed after its maximal subpart: the bytes that could
    // still have begun a well-formed sequence, at least the lead.
    const unsigned b1 = left > 1 ? s[1] : 0u;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        const std::uint32_t cp = twoByteSequence(b0, b1);
        return {cp, cp == illFormed ? 1u : 2u};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // Most of the BMP: two continuation bytes that give neither an overlong form nor a
        // surrogate.
        const unsigned b2 = left > 2 ? s[2] : 0u;
        const std::uint32_t cp = threeByteSequence(b0, b1, b2);
        if (cp != illFormed) {
            return {cp, 3};
        }
        const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
        // Otherwise the sequence is ill-formed after its lead or after its second byte.
        return {illFormed, b1 < low || b1 > high ? 1u : 2u};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned b2 = left > 2 ? s[2] : 0u;
        const unsigned b3 = left > 3 ? s[3] : 0u;
        const std::uint32_t cp = fourByteSequence(b0, b1, b2, b3);
        if (cp != illFormed) {
            return {cp, 4};
        }
        const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
        // Otherwise the sequence is ill-formed after its lead, its second or its third byte.
        return {illFormed, b1 < low || b1 > high ? 1u : !isContinuation(b2) ? 2u : 3u};
    }
    return {illFormed, 1}; // a continuation byte, C0, C1 or F5..FF: no sequence starts here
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
    return illFormed;
}

// maskOf returns the mask of bit `bit` in a property byte, 0 for a bit of 8 or more.
inline unsigned maskOf(unsigned bit) noexcept { return bit < 8 ? 1u << bit : 0u; }

// asciiBit returns the bit, 0 or 1, under mask of code point c (below 0x80) in props
// (PropTable::asciiProps).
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
    const unsigned char* props = table.asciiProps();
    const unsigned mask = maskOf(bit);
    if (props == nullptr) {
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
    // The BMP part of hasProperty's lookup, held in locals through the loop (a call on its other
    // paths would make a compiler load the table's fields again for every code point): bmpLimit
    // is 0 where the block's inline part does not hold the bit.
    const bool held = bit < table.facts.planes;
    const std::uint32_t bmpLimit = held ? table.facts.bmpLimit : 0;
    const unsigned char* index = table.facts.bmpIndex;
    const unsigned char* plane = held ? table.facts.plane[bit] : nullptr;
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
        if (cp < bmpLimit) {
            if (wordBit(plane, bmpWordIn(index, cp), cp) != want) {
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
    const unsigned char* props = table.asciiProps();
    const unsigned mask = maskOf(bit);
    std::size_t run = 0;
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
    const unsigned char* props = table.asciiProps();
    if (s[0] < 0x80 && props != nullptr) {
        if (s[0] != '_' && (props[s[0]] & maskOf(xidStartBit)) == 0) {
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

namespace detail {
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

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(std::string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : detail::grapheme(text.data(), text.size());
}

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(std::u16string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : detail::grapheme(text.data(), text.size());
}

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(const PropTable& graphemes,
                                            std::string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : detail::grapheme(graphemes, text.data(), text.size());
}

TAVO_ALWAYS_INLINE std::size_t spanGrapheme(const PropTable& graphemes,
                                            std::u16string_view text) noexcept {
    if (TAVO_MOSTLY(detail::asciiCluster(text.data(), text.size()))) {
        return 1;
    }
    return text.empty() ? 0 : detail::grapheme(graphemes, text.data(), text.size());
}

// ---- Word boundaries, and loops over clusters and words ----
//
// spanWord returns the length, in code units, of the word-boundary segment (UAX #29) at the start
// of text: a word ("can't", "3.14", "e-mail"'s "e"), a run of spaces, a punctuation mark, an
// emoji sequence, a flag; 0 for empty text. text starts at a word boundary: its start, or the end
// of the segment before. The rules are UAX #29's default word boundary rules, WB1 to WB999, with
// the classes of the code points from a table of word classes (tavo-table build --words): its
// data's Word_Break, Extended_Pictographic and Alphabetic. There is no dictionary: the letters of
// Thai, Lao, Khmer and Myanmar, and ideographs, end a segment after each code point (WB999). An
// ill-formed sequence (its maximal subpart) is a segment by itself. With any other table, each
// code point is a segment of its own. Without a table, the segments are those of builtinWords().
inline std::size_t spanWord(std::string_view text) noexcept;
inline std::size_t spanWord(std::u16string_view text) noexcept;
inline std::size_t spanWord(const PropTable& words, std::string_view text) noexcept;
inline std::size_t spanWord(const PropTable& words, std::u16string_view text) noexcept;

// isWordLike reports whether a segment (as spanWord measures one) is a word: one with letters,
// numbers, kana or ideographs, not spaces, punctuation, symbols or emoji alone.
inline bool isWordLike(std::string_view segment) noexcept;
inline bool isWordLike(std::u16string_view segment) noexcept;
inline bool isWordLike(const PropTable& words, std::string_view segment) noexcept;
inline bool isWordLike(const PropTable& words, std::u16string_view segment) noexcept;

// WordSegment is what tavo::words gives: the segment and its word-likeness.
template <typename Char>
struct BasicWordSegment {
    std::basic_string_view<Char> text;
    bool isWordLike;
};
using WordSegment = BasicWordSegment<char>;
using WordSegment16 = BasicWordSegment<char16_t>;

namespace detail {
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

// graphemes(text) walks text's extended grapheme clusters, as spanGrapheme measures them, and
// words(text) its word-boundary segments, as spanWord measures them, each with its word-likeness:
//   for (std::string_view g : tavo::graphemes(text)) ...
//   for (const auto& w : tavo::words(text)) if (w.isWordLike) ... w.text ...
// With a table as the first argument, they read its classes.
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

} // namespace tavo

#endif // TAVO_H
