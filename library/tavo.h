// tavo: Unicode alphanumeric and whitespace classification from a compact range table.
//
// The table file props.bin lists ranges of code points with one property byte each (bit 0x01
// alphanumeric, bit 0x02 whitespace), as varints. PropTable reads a file whole, or takes an image
// in memory, and searches it in that encoded form; isAlphanumeric and isWhitespace answer from
// "../out/props.bin". For text, decodeUtf8 and decodeUtf16 step through UTF-8 and UTF-16, the
// spans measure runs of code points with or without a property, and identifiers, and
// spanGrapheme where a character ends (extended grapheme clusters). Tables of values answer a
// code point's General_Category and Script.
//
// This header is the contract: each name with what it does. Its inline bodies lie in tavo/impl.h,
// included at its end, on the ground floor of tavo/base.h; neither is to be included alone.
#ifndef TAVO_H
#define TAVO_H

#include "tavo/base.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// graphemeLength returns what spanGrapheme(text) returns, always from one call into the library:
// spanGrapheme answers a cluster of one ASCII unit inline and calls it for the rest.
TAVO_API TAVO_PURE std::size_t graphemeLength(std::string_view text) noexcept;
TAVO_API TAVO_PURE std::size_t graphemeLength(std::u16string_view text) noexcept;

// PropTable holds one table image, byte for byte, and answers the property byte of any code point
// by searching the encoded entries in place. It owns the image it read from a file (one array of
// the file's size, and nothing else), can be moved but not copied, and never writes to standard
// output or error. getProps only reads, so one loaded table may be searched from many threads at
// once; load, loadImage, the moves and the destructor must not run while another thread uses it.
class PropTable {
public:
    // The default constructor makes an empty table, which answers 0 for every code point and
    // is not loaded (loadError none) until a load or loadImage.
    constexpr PropTable() noexcept = default;
    // PropTable loads the table file at path as load does and ignores the result: a missing or
    // refused file gives a table that answers 0 for every code point (isLoaded tells). Only
    // allocation failure propagates (std::bad_alloc).
    TAVO_API explicit PropTable(const char* path);
    // ~PropTable releases the image the table owns and leaves the table empty, so that a call
    // that still reaches it during exit (from an atexit handler or a later static destructor)
    // reads nothing freed and answers 0.
    TAVO_API ~PropTable();

    // The move constructor and assignment take the other table's image; the other table is then
    // empty (isLoaded false, every answer 0) and may be loaded again, assigned to or destroyed.
    TAVO_API PropTable(PropTable&& other) noexcept;
    TAVO_API PropTable& operator=(PropTable&& other) noexcept;
    PropTable(const PropTable&) = delete;
    PropTable& operator=(const PropTable&) = delete;

    // load replaces what the table holds with the table file at path and reports whether the
    // file was accepted. It refuses a null path, a file that cannot be opened, is not a regular
    // file, is shorter than 6 or longer than 0x7FFFFFFF bytes, cannot be read whole, or is not a
    // well-formed table; a refused file leaves the table answering 0. When the file was read but
    // refused, the table keeps its image until the next load, move assignment or destruction.
    // std::bad_alloc propagates after the file is closed, with no image held and loadError
    // unreadable.
    TAVO_API bool load(const char* path);

    // loadImage replaces what the table holds with the size bytes at image, validated by the
    // rules that load applies to a file, and searches them in place without copying. The caller
    // keeps the bytes alive and unchanged while the table uses them; the table never frees them.
    // A null image, a size below 6 or above 0x7FFFFFFF, or an image that is not a well-formed
    // table is refused: the table then holds nothing and answers 0. This is how a program ships
    // its table inside the executable (tavo-table embed).
    TAVO_API bool loadImage(const unsigned char* image, std::size_t size) noexcept;

    // isLoaded reports whether the last load or loadImage accepted its input (a table of 0
    // entries included). It is false for a table whose last load was refused or that was moved
    // from.
    TAVO_API bool isLoaded() const noexcept;

    // loadError says why the last load or loadImage refused its input: LoadError::none when it
    // was accepted (and for a table moved from), missing, notRegularFile, tooShort, tooLong,
    // unreadable or malformed otherwise.
    TAVO_API LoadError loadError() const noexcept;

    // unicodeVersion returns the Unicode version that the table's description gives, for example
    // "18.0.0", or an empty view when it has none (no description, or one that failed its check).
    // The view points into the image and lives as long as the table holds it.
    TAVO_API std::string_view unicodeVersion() const noexcept;

    // propertyName returns the name that the table's description gives bit `bit` (0 to 7), for
    // example "XID_Start", or an empty view when it gives none.
    TAVO_API std::string_view propertyName(unsigned bit) const noexcept;

    // findProperty returns the bit (0 to 7) that the table names name, or noProperty. Names
    // match loosely, as the UCD's rule UAX44-LM3 says: case, spaces, '-' and '_' and an initial
    // "is" are ignored, so "xid_start" finds XID_Start. Bits 0 and 1 are "alphanumeric" and
    // "whitespace" in a table without a description and in one whose description names them so;
    // a description that leaves them unnamed leaves them empty (its check makes sure), and those
    // names then give noProperty. A description that gives bit 0 or 1 another name, gives either
    // name to another bit, or names two bits alike fails its check and is ignored.
    TAVO_API unsigned findProperty(std::string_view name) const noexcept;

    // A table holds either property bits or, as a table of values, the value of one enumerated
    // property per code point (out/category.bin: General_Category; out/script.bin: Script); its
    // description says which. In a table of values getProps is the value, and a code point that
    // no entry covers has value 0 (Cn, Unknown); findProperty gives noProperty and propertyName
    // nothing; hasProperty and the spans test bits of the value, which mean nothing there.
    //
    // valueProperty returns the long name of the property whose values the table holds
    // ("General_Category"), or an empty view for a table of bits or without a description.
    TAVO_API std::string_view valueProperty() const noexcept;
    // valueName and valueShortName return the long and short names that the description gives
    // value ("Uppercase_Letter" and "Lu"), or an empty view when it gives none.
    TAVO_API std::string_view valueName(unsigned value) const noexcept;
    TAVO_API std::string_view valueShortName(unsigned value) const noexcept;
    // findValue returns the value whose long or short name matches name loosely (as findProperty
    // matches), or noValue: for an empty name, a name the table does not give, and in a table of
    // bits. Groups of values are not values: in a General_Category table, findValue("L") is
    // noValue (a letter is any of Lu, Ll, Lt, Lm and Lo).
    TAVO_API unsigned findValue(std::string_view name) const noexcept;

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

    // searchProps returns getProps(codepoint), always from one call into the library: getProps
    // calls it for the code points that its inline part leaves to a search of the entries.
    TAVO_API std::uint8_t searchProps(std::uint32_t codepoint) const noexcept;

    // graphemeLength returns what spanGrapheme(*this, text) returns, always from one call into
    // the library: spanGrapheme answers a cluster of one ASCII unit inline and calls it for the
    // rest.
    TAVO_API TAVO_PURE std::size_t graphemeLength(std::string_view text) const noexcept;
    TAVO_API TAVO_PURE std::size_t graphemeLength(std::u16string_view text) const noexcept;

    // readVarint decodes the unsigned LEB128 varint at p and leaves p on the byte after it. Groups
    // land at bits 0, 7, 14, 21 and 28 (of a fifth byte only the low 4 bits count); later bytes
    // add nothing. The caller guarantees a terminated field: it reads until a byte below 0x80.
    TAVO_API static std::uint32_t readVarint(const unsigned char*& p) noexcept;

private:
    friend struct detail::Access;

    // validateImage checks the size bytes of the image held and records what the lookups need;
    // it returns false, recording nothing, for an image that is not a well-formed table.
    bool validateImage(std::size_t size) noexcept;
    // clear releases an owned image and resets every field, so the table answers 0.
    void clear() noexcept;

    // What the inline lookups and spans read (tavo/base.h).
    detail::TableData reads;

    // Facts is what the library alone reads, which a successful load derives while it validates,
    // and why the last load failed. A move takes it whole, and clear resets it whole.
    struct Facts {
        // The image, which the table owns when it read it from a file.
        const unsigned char* image = nullptr;
        // The description's payload, when the image has one that checks, else null.
        const unsigned char* description = nullptr;
        // The entries that searchProps reads: where the first begins and how many from it on;
        // all of them, or for a table with a block of bits, those from the first that reaches
        // its limit.
        std::uint32_t searchOffset = 0;
        std::uint32_t searchCount = 0;
        // The last code point that any entry covers.
        std::uint32_t lastCodepoint = 0;
        // Where a block of bits with two-byte index entries begins, which searchProps reads (0
        // for none): the inline path leaves it to the call, so that it pays no test of the width.
        std::uint32_t wideBlock = 0;
        // Where entry 0 begins (0 when no table is loaded, which is what isLoaded reads), and
        // the widths of every entry's start and length fields when all entries share them (0
        // when they differ).
        std::uint8_t entriesOffset = 0;
        std::uint8_t startWidth = 0;
        std::uint8_t lengthWidth = 0;
        // Why the last load was refused, a LoadError.
        std::uint8_t lastError = 0;
        bool ownsImage = false;
        // A table of the grapheme classes that spanGrapheme reads.
        bool graphemes = false;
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

} // namespace tavo

#include "tavo/impl.h"

#endif // TAVO_H
