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
#include <iterator>
#include <string>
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
    TAVO_API TAVO_PURE std::uint8_t searchProps(std::uint32_t codepoint) const noexcept;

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
    // The library's own readers of what it alone reads (library/internal/table_access.h).
    friend struct detail::LibraryAccess;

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
        // A table of the word classes that spanWord reads.
        bool words = false;
        // A table of NFC classes whose normalization part, right after the description, checks.
        bool normalization = false;
    };
    Facts facts;
};

// builtinProperties returns a table of the alphanumeric and whitespace bits (as out/props.bin,
// Unicode TAVO_UNICODE_VERSION) compiled into the library, loaded on the first call: a program
// needs no file and no build step for it. builtinIdentifiers returns the table with XID_Start and
// XID_Continue too (as out/identifier.bin). Each is created on its function's first call (never
// before main, and never in a program that does not call it) and lives until exit; a static
// build that does not call one does not link its bytes. Each returns the same table on every call
// and is declared so (TAVO_SAME_TABLE): a loop that calls one at each step, as a lexer passing
// builtinIdentifiers() to every span does, calls it once and keeps the table's fields in
// registers.
TAVO_API TAVO_SAME_TABLE const PropTable& builtinProperties() noexcept;
TAVO_API TAVO_SAME_TABLE const PropTable& builtinIdentifiers() noexcept;

// builtinCategories returns the table of General_Category values (as out/category.bin, numbered
// as GeneralCategory), and builtinScripts the table of Script values (as out/script.bin, found by
// name with findValue), both of Unicode TAVO_UNICODE_VERSION and created as the two above.
TAVO_API TAVO_SAME_TABLE const PropTable& builtinCategories() noexcept;
TAVO_API TAVO_SAME_TABLE const PropTable& builtinScripts() noexcept;

// builtinGraphemes returns the table of grapheme classes that spanGrapheme reads (as
// out/grapheme.bin, Unicode TAVO_UNICODE_VERSION), created as the tables above.
TAVO_API TAVO_SAME_TABLE const PropTable& builtinGraphemes() noexcept;

// builtinWords returns the table of word classes that spanWord reads (as out/word.bin, Unicode
// TAVO_UNICODE_VERSION), created as the tables above.
TAVO_API TAVO_SAME_TABLE const PropTable& builtinWords() noexcept;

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

// SegmentRange is what tavo::words and tavo::graphemes return: a range that a for loop walks, in
// batches, whose elements are WordSegment (words) or string views (graphemes). It lives as long
// as the loop, and neither copies nor moves.
template <typename Char, bool OfWords>
class SegmentRange;

// graphemes(text) walks text's extended grapheme clusters, as spanGrapheme measures them, and
// words(text) its word-boundary segments, as spanWord measures them, each with its word-likeness:
//   for (std::string_view g : tavo::graphemes(text)) ...
//   for (const auto& w : tavo::words(text)) if (w.isWordLike) ... w.text ...
// With a table as the first argument, they read its classes.
inline SegmentRange<char, false> graphemes(std::string_view text) noexcept;
inline SegmentRange<char16_t, false> graphemes(std::u16string_view text) noexcept;
inline SegmentRange<char, false> graphemes(const PropTable& graphemes,
                                           std::string_view text) noexcept;
inline SegmentRange<char16_t, false> graphemes(const PropTable& graphemes,
                                               std::u16string_view text) noexcept;
inline SegmentRange<char, true> words(std::string_view text) noexcept;
inline SegmentRange<char16_t, true> words(std::u16string_view text) noexcept;
inline SegmentRange<char, true> words(const PropTable& words, std::string_view text) noexcept;
inline SegmentRange<char16_t, true> words(const PropTable& words,
                                          std::u16string_view text) noexcept;

// ---- Display width: the columns that a terminal gives a text ---------------------------------
//
// codePointWidth returns the columns of one code point as wcwidth counts them: -1 for the C0 and
// C1 controls and DEL (and for a value that is no code point: a surrogate, above U+10FFFF); 2 for
// the Hangul leading consonants (U+1100..U+115F, U+A960..U+A97F); 0 for nonspacing and enclosing
// marks, Default_Ignorable_Code_Point, ZWJ, the variation selectors and the Hangul medial vowels
// and final consonants (U+1160..U+11FF, U+D7B0..U+D7FF), so U+3099, a wide mark, is 0; 2 for
// East_Asian_Width W and F and for Emoji_Presentation; 1 for the rest, East_Asian_Width A (and
// unassigned code points) included. The first of these that applies wins.
//
// displayWidth returns the columns of a text, cluster by cluster (spanGrapheme's clusters, of
// builtinGraphemes()): a cluster is as wide as its first code point of non-zero width, except
// that VS16 right after a narrow or ambiguous one (an emoji of text presentation) makes it 2
// (U+2764 U+FE0F, a red heart, and the keycap 1 U+FE0F U+20E3); VS15 right after a wide one
// (an emoji of emoji presentation) makes it 1; a pair of regional indicators (a flag), an emoji
// ZWJ sequence (the family U+1F468 ZWJ U+1F469 ZWJ U+1F467 ZWJ U+1F466: a wide code point after
// a ZWJ) and an emoji modifier sequence (a skin tone after its base) are 2; a Hangul syllable of
// jamo (L V T) is 2, as its leading consonant is. A cluster of zero-width code points is 0, and
// so is a control (TAB, LF, CR, ESC: a terminal moves or does not print); an ill-formed sequence
// is 1, as it prints U+FFFD. wcwidth summed per code point says 8 for the family and 1 for the
// heart; terminals that draw clusters show 2 and 2.
//
// spanColumns returns the length, in code units, of the longest start of text whose width is at
// most columns, never cutting a cluster: a cluster wider than what is left ends the span. It cuts
// a line to a column limit, and with a limit of k columns tells where column k begins.
//
// Without a table these read builtinWidths() (out/width.bin, of Unicode 16.0: the newest
// East_Asian_Width at hand when it was built), with ambiguous code points narrow. With a table,
// they read the table of display width classes that tavo-table build --widths writes, and
// AmbiguousWidth::wide makes East_Asian_Width A (Cyrillic, Greek, box drawing, private use) 2,
// as East Asian legacy terminals show it. A table that is not one of display width classes (an
// empty one included) answers 0 to each of them, spanColumns included. Each function is
// noexcept and reads its text only.
enum class AmbiguousWidth : std::uint8_t { narrow, wide };

inline int codePointWidth(std::uint32_t codepoint) noexcept;
TAVO_API int codePointWidth(const PropTable& widths, std::uint32_t codepoint,
                            AmbiguousWidth ambiguous = AmbiguousWidth::narrow) noexcept;
TAVO_API std::size_t displayWidth(std::string_view text) noexcept;
TAVO_API std::size_t displayWidth(std::u16string_view text) noexcept;
TAVO_API std::size_t displayWidth(const PropTable& widths, std::string_view text,
                                  AmbiguousWidth ambiguous = AmbiguousWidth::narrow) noexcept;
TAVO_API std::size_t displayWidth(const PropTable& widths, std::u16string_view text,
                                  AmbiguousWidth ambiguous = AmbiguousWidth::narrow) noexcept;
TAVO_API std::size_t spanColumns(std::string_view text, std::size_t columns) noexcept;
TAVO_API std::size_t spanColumns(std::u16string_view text, std::size_t columns) noexcept;
TAVO_API std::size_t spanColumns(const PropTable& widths, std::string_view text,
                                 std::size_t columns,
                                 AmbiguousWidth ambiguous = AmbiguousWidth::narrow) noexcept;
TAVO_API std::size_t spanColumns(const PropTable& widths, std::u16string_view text,
                                 std::size_t columns,
                                 AmbiguousWidth ambiguous = AmbiguousWidth::narrow) noexcept;

// builtinWidths returns the table of display width classes that the functions above read without
// a table (as out/width.bin; its unicodeVersion says which), created as the tables above.
TAVO_API TAVO_SAME_TABLE const PropTable& builtinWidths() noexcept;

// ---- End of display width ---------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Normalization: NFC (UAX #15), as UAX #31 asks of identifiers.
//
// A table of NFC classes (tavo-table build --normalization, out/normalization.bin) gives each code
// point its Canonical_Combining_Class and NFC_QC and holds the canonical decompositions, the
// composition exclusions and so the pairs that compose; Hangul syllables take their arithmetic.
// builtinNormalization() is out/normalization.bin (Unicode 16.0, the latest version whose
// combining classes are at hand: see README), compiled in and created on its first call as the
// other built-in tables are; a static program that calls none of the functions below without a
// table links none of it. The functions that take a table read that table instead (the tests
// use one of 15.0); with a table that holds no NFC classes, isNFC is false, toNFC and appendNFC
// copy the text as it is, and combiningClass is 0.
//
// An ill-formed sequence (as decodeUtf8 and decodeUtf16 find it) is copied as it is by toNFC and
// appendNFC, and never composes, reorders or joins with what comes before or after it: it is a
// boundary, as a starter that composes with nothing would be. isNFC(s) is true exactly when
// toNFC(s) == s.
TAVO_API const PropTable& builtinNormalization() noexcept;

// combiningClass returns codepoint's Canonical_Combining_Class (0 to 254; 0 for any value that
// is no code point).
TAVO_API std::uint8_t combiningClass(std::uint32_t codepoint) noexcept;
TAVO_API std::uint8_t combiningClass(const PropTable& normalization,
                                     std::uint32_t codepoint) noexcept;

// isNFC reports whether text is in NFC. It answers from NFC_QC and the combining classes, and
// decides a Maybe by normalizing only the stretch around it, from the starter before it to the
// next; it allocates nothing, unless such a stretch holds more than 256 code points once
// decomposed (then it takes a buffer from the heap, and answers false if none is to be had).
TAVO_API bool isNFC(std::string_view text) noexcept;
TAVO_API bool isNFC(std::u16string_view text) noexcept;
TAVO_API bool isNFC(const PropTable& normalization, std::string_view text) noexcept;
TAVO_API bool isNFC(const PropTable& normalization, std::u16string_view text) noexcept;

// toNFC returns text in NFC: canonical decomposition, canonical ordering and canonical
// composition, without the composition exclusions. Text that is in NFC is copied once, as it is;
// otherwise only the stretches around what is not are normalized. appendNFC appends the NFC of
// text to out instead, so that a lexer reuses one buffer for every identifier. Only allocation
// failure throws (std::bad_alloc), leaving out with what was appended so far.
TAVO_API std::string toNFC(std::string_view text);
TAVO_API std::u16string toNFC(std::u16string_view text);
TAVO_API std::string toNFC(const PropTable& normalization, std::string_view text);
TAVO_API std::u16string toNFC(const PropTable& normalization, std::u16string_view text);
TAVO_API void appendNFC(std::string& out, std::string_view text);
TAVO_API void appendNFC(std::u16string& out, std::u16string_view text);
TAVO_API void appendNFC(const PropTable& normalization, std::string& out, std::string_view text);
TAVO_API void appendNFC(const PropTable& normalization, std::u16string& out,
                        std::u16string_view text);

// generalCategory returns codepoint's General_Category from builtinCategories(): unassigned for
// any value that is no code point. It reads builtinCategoriesData, a constant: no first call
// loads anything, and no call pays a test of whether one did.
inline GeneralCategory generalCategory(std::uint32_t codepoint) noexcept;

// builtinCategoriesData is the part of builtinCategories() that generalCategory reads inline: the
// table's block of bytes, placed as a load of the table places it, fixed when the library
// compiles and constant-initialised (nothing is constructed for it, before main or after). It is
// part of the built-in tables' interface, and its layout (detail::TableData) of the ABI; a static
// program that never calls generalCategory or builtinCategories links none of it.
TAVO_API extern const detail::TableData builtinCategoriesData;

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
// Script_Extensions and the scripts of a text (UAX #24, UTS #39 section 5.1).
//
// A ScriptSet is a set of scripts by their numbers in a table of Script values: for the built-in
// tables, the values of builtinScripts() (findValue("Latin"), valueName(n)). Numbers 253 to 255
// are the three scripts that UTS #39 adds to Han's sets, which the Script property has no value
// for: Han with Bopomofo (Hanb), Japanese (Jpan) and Korean (Kore).
inline constexpr unsigned scriptHanWithBopomofo = 253;
inline constexpr unsigned scriptJapanese = 254;
inline constexpr unsigned scriptKorean = 255;

class ScriptSet {
public:
    constexpr ScriptSet() noexcept = default;
    // of returns the set of one script (0 to 255).
    static constexpr ScriptSet of(unsigned script) noexcept {
        ScriptSet s;
        s.insert(script);
        return s;
    }
    constexpr void insert(unsigned script) noexcept {
        words_[(script >> 6) & 3] |= std::uint64_t{1} << (script & 63);
    }
    // contains reports whether script is in the set; a number above 255 is in none.
    constexpr bool contains(unsigned script) const noexcept {
        return script < 256 && ((words_[script >> 6] >> (script & 63)) & 1) != 0;
    }
    constexpr bool empty() const noexcept {
        return (words_[0] | words_[1] | words_[2] | words_[3]) == 0;
    }
    // size returns how many scripts the set holds.
    constexpr unsigned size() const noexcept {
        unsigned n = 0;
        for (std::uint64_t w : words_) {
            for (; w != 0; w &= w - 1) {
                ++n;
            }
        }
        return n;
    }
    constexpr ScriptSet& operator&=(const ScriptSet& other) noexcept {
        for (unsigned i = 0; i < 4; ++i) {
            words_[i] &= other.words_[i];
        }
        return *this;
    }
    constexpr ScriptSet& operator|=(const ScriptSet& other) noexcept {
        for (unsigned i = 0; i < 4; ++i) {
            words_[i] |= other.words_[i];
        }
        return *this;
    }
    friend constexpr ScriptSet operator&(ScriptSet a, const ScriptSet& b) noexcept {
        return a &= b;
    }
    friend constexpr ScriptSet operator|(ScriptSet a, const ScriptSet& b) noexcept {
        return a |= b;
    }
    friend constexpr bool operator==(const ScriptSet& a, const ScriptSet& b) noexcept {
        return a.words_[0] == b.words_[0] && a.words_[1] == b.words_[1] &&
               a.words_[2] == b.words_[2] && a.words_[3] == b.words_[3];
    }
    friend constexpr bool operator!=(const ScriptSet& a, const ScriptSet& b) noexcept {
        return !(a == b);
    }

    // The iteration gives the scripts' numbers in increasing order.
    class iterator {
    public:
        using value_type = unsigned;
        using difference_type = std::ptrdiff_t;
        using pointer = const unsigned*;
        using reference = unsigned;
        using iterator_category = std::forward_iterator_tag;
        constexpr iterator() noexcept = default;
        constexpr unsigned operator*() const noexcept { return at_; }
        constexpr iterator& operator++() noexcept {
            at_ = next(at_ + 1);
            return *this;
        }
        constexpr iterator operator++(int) noexcept {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend constexpr bool operator==(const iterator& a, const iterator& b) noexcept {
            return a.at_ == b.at_;
        }
        friend constexpr bool operator!=(const iterator& a, const iterator& b) noexcept {
            return a.at_ != b.at_;
        }

    private:
        friend class ScriptSet;
        constexpr iterator(const ScriptSet* set, unsigned at) noexcept : set_(set), at_(at) {}
        // next returns the first script at or after from, or 256.
        constexpr unsigned next(unsigned from) const noexcept {
            while (from < 256) {
                const std::uint64_t w = set_->words_[from >> 6] >> (from & 63);
                if (w != 0) {
                    return from + lowestBit(w);
                }
                from = (from | 63) + 1;
            }
            return 256;
        }
        static constexpr unsigned lowestBit(std::uint64_t w) noexcept {
#if defined(__GNUC__)
            return static_cast<unsigned>(__builtin_ctzll(w));
#else
            unsigned n = 0;
            for (; (w & 1) == 0; w >>= 1) {
                ++n;
            }
            return n;
#endif
        }
        const ScriptSet* set_ = nullptr;
        unsigned at_ = 256;
    };
    constexpr iterator begin() const noexcept {
        iterator it(this, 0);
        it.at_ = it.next(0);
        return it;
    }
    constexpr iterator end() const noexcept { return iterator(this, 256); }

private:
    std::uint64_t words_[4] = {};
};

// ScriptExtensions answers the Script_Extensions of a code point from a table that
// `tavo-table build --value Script_Extensions` writes (out/script-extensions.bin) and the table
// of Script values whose numbers its sets use (out/script.bin). The table's byte is 0 for a code
// point whose Script_Extensions is its Script alone and otherwise names one of the sets that its
// part "TVSX" lists (doc/format.md). Both images and the Script table are borrowed: they must
// outlive the object, which is about 33 KB (a set per byte and the sets augmented as UTS #39 says)
// and holds about 82 KB more (for the built-in table), allocated at load, for its map.
namespace detail {
struct ScriptResolver;
} // namespace detail

class TAVO_API ScriptExtensions {
public:
    ScriptExtensions() noexcept = default;
    ScriptExtensions(const ScriptExtensions&) = delete;
    ScriptExtensions& operator=(const ScriptExtensions&) = delete;
    ScriptExtensions(ScriptExtensions&&) = delete;
    ScriptExtensions& operator=(ScriptExtensions&&) = delete;
    ~ScriptExtensions();

    // loadImage takes a table of Script_Extensions and the table of Script values that numbers
    // its scripts, and returns whether it took them: a refused image, a table that is not of
    // Script_Extensions, a part of sets that fails its check, or a Script table whose values are
    // not the scripts that the part names, leaves the object empty, answering empty sets.
    bool loadImage(const unsigned char* image, std::size_t size, const PropTable& scripts) noexcept;
    bool isLoaded() const noexcept { return scripts_ != nullptr; }

    // of returns codepoint's Script_Extensions, or its Script where it has none: {Unknown} for
    // an unassigned code point and any value that is no code point; the empty set while nothing
    // is loaded. The set lies in the object, as long as it holds the table. It reads a map that
    // the load makes, of 256 code points a chunk, the chunks that repeat held once: the chunk's
    // entry, then the code point's byte, then its set (without the map, both tables).
    const ScriptSet& of(std::uint32_t codepoint) const noexcept {
        if (TAVO_MOSTLY(codepoint < mapLimit && chunks_ != nullptr)) {
            return mapSets_[mapped(codepoint)];
        }
        return ofTables(codepoint, false);
    }
    // augmented returns codepoint's augmented set (UTS #39 section 5.1): with Han, Hanb, Jpan and
    // Kore; with Hiragana or Katakana, Jpan; with Hangul, Kore; with Bopomofo, Hanb; and for
    // Common and Inherited every script (all()).
    const ScriptSet& augmented(std::uint32_t codepoint) const noexcept {
        if (TAVO_MOSTLY(codepoint < mapLimit && chunks_ != nullptr)) {
            return augmentedMapSets_[mapped(codepoint)];
        }
        return ofTables(codepoint, true);
    }
    // The map covers every code point: those below mapLimit.
    static constexpr std::uint32_t mapLimit = 0x110000;
    // all returns every script of the Script table, and Hanb, Jpan and Kore: the set of a text
    // of Common and Inherited code points alone, and of empty text.
    const ScriptSet& all() const noexcept { return all_; }

    // resolved returns the resolved script set of text (UTS #39 section 5.1): the intersection of
    // its code points' augmented sets. An ill-formed sequence is of no script: the set is empty.
    ScriptSet resolved(std::string_view text) const noexcept;
    ScriptSet resolved(std::u16string_view text) const noexcept;

    // table returns the table of sets, scripts the table of Script values.
    const PropTable& table() const noexcept { return table_; }
    const PropTable* scripts() const noexcept { return scripts_; }

private:
    // ScriptResolver is resolved over code units of one byte or two, inside the library
    // (library/internal/script_resolver.h).
    friend struct detail::ScriptResolver;
    // The map numbers at most 256 sets in each of its two parts.
    static constexpr unsigned maxMapSets = 512;
    // makeMap makes the map from the loaded tables; freeMap releases it.
    void makeMap() noexcept;
    void freeMap() noexcept;
    // mapped returns the number of codepoint's set among mapSets_ (below mapLimit, with a map).
    unsigned mapped(std::uint32_t codepoint) const noexcept {
        const unsigned byte =
            chunks_[static_cast<std::uint32_t>(chunkIndex_[codepoint >> 8] + codepoint)];
        return byte + (codepoint > 0xFFFF ? supplementaryBase_ : 0u);
    }
    // mappedBmp is mapped for a code point of the BMP.
    unsigned mappedBmp(std::uint32_t codepoint) const noexcept {
        return chunks_[static_cast<std::uint32_t>(chunkIndex_[codepoint >> 8] + codepoint)];
    }
    // ofTables answers of (augmented, with augment) from both tables, out of line.
    const ScriptSet& ofTables(std::uint32_t codepoint, bool augment) const noexcept;

    PropTable table_{nullptr};
    const PropTable* scripts_ = nullptr;
    // The augmented set of the ASCII code points that are not of every script (Latin's), and
    // which those are; asciiSimple is false where a table gives ASCII more than that one set.
    ScriptSet asciiSet_;
    std::uint64_t asciiOwn_[2] = {};
    bool asciiSimple_ = false;
    bool asciiLetters_ = false;
    ScriptSet all_;
    ScriptSet sets_[256];
    ScriptSet scriptSets_[256]; // {s} for each script s of the Script table
    ScriptSet augmentedSets_[256];
    ScriptSet augmentedScripts_[256];
    // The map, one allocation (null when the BMP, or planes 1 to 16, meet more than 256 sets, or
    // more than 1024 chunks differ, or an allocation failed): an entry per 256 code points (the
    // offset of its chunk less its first code point, modulo 2^32), and chunks of
    // 256 bytes, each the number of a code point's set among those of its part (the BMP's
    // numbered from 0, those of planes 1 to 16 from supplementaryBase_) in mapSets_ and
    // augmentedMapSets_.
    void* map_ = nullptr;
    const std::uint32_t* chunkIndex_ = nullptr;
    const std::uint8_t* chunks_ = nullptr;
    const ScriptSet* mapSets_ = nullptr;
    const ScriptSet* augmentedMapSets_ = nullptr;
    unsigned supplementaryBase_ = 0;
};

// builtinScriptExtensions returns the table of out/script-extensions.bin compiled into the
// library over builtinScripts(), created on the first call as the built-in tables above.
TAVO_API const ScriptExtensions& builtinScriptExtensions() noexcept;

// scriptExtensions returns codepoint's Script_Extensions (its Script where it has none) from
// builtinScriptExtensions(), numbered as builtinScripts(): scriptExtensions(0x30FC) holds
// Hiragana and Katakana, scriptExtensions('a') Latin alone. The set lives until exit.
inline const ScriptSet& scriptExtensions(std::uint32_t codepoint) noexcept {
    static const ScriptExtensions& extensions = builtinScriptExtensions();
    return extensions.of(codepoint);
}

// resolvedScripts returns the resolved script set of text (UTS #39 section 5.1) from
// builtinScriptExtensions(), and isSingleScript whether it is not empty: "abc123" and
// "日本語のカナ" (Jpan) are single script, "pаypal" with a Cyrillic U+0430 is not.
TAVO_API ScriptSet resolvedScripts(std::string_view text) noexcept;
TAVO_API ScriptSet resolvedScripts(std::u16string_view text) noexcept;
TAVO_API bool isSingleScript(std::string_view text) noexcept;
TAVO_API bool isSingleScript(std::u16string_view text) noexcept;

} // namespace tavo

#include "tavo/impl.h"

#endif // TAVO_H
