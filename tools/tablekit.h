// The parts of tavo-table: the UCD readers (unicode_data.cpp, property_files.cpp), the text of
// its reports (table_report.cpp), replacing files safely (output_file.cpp) and the command line
// (cli.cpp). Writing tables is in table_encoding.h, General_Category in general_category.h. The
// library never includes this; it only reads and checks tables.
#ifndef TAVO_TABLEKIT_H
#define TAVO_TABLEKIT_H

#include "accelerator.h"
#include "file_reading.h"
#include "table_encoding.h"
#include "table_format.h"
#include "tavo.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo {
namespace tools {

// codepointLimit is one past the last Unicode code point.
inline constexpr std::uint32_t codepointLimit = 0x110000;

// ParseError says where and why a UnicodeData.txt was rejected; line is 1-based, 0 when the
// problem belongs to no one line (an empty file).
struct ParseError {
    std::size_t line = 0;
    std::string message;
};

// CodeRange is a run of code points first..last (inclusive) that an input gives the property bits
// mask: General_Category bits from a category, a --bit from a binary property.
struct CodeRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint8_t mask = 0;
};

// PropertyLine is one data line of a UCD property file: the code points first..last have value;
// line is its 1-based number in the file. On a line of three fields (094D ; InCB ; Linker), value
// is the second (the property) and field the third (its value).
struct PropertyLine {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string value;
    std::size_t line = 0;
    std::string field;
};

// parseUnicodeData reads the text of a UnicodeData.txt into the ranges of code points whose
// General_Category gives them bit 0x01 (Lu, Ll, Lt, Lm, Lo, Nd) or 0x02 (Zs, Zl, Zp), in order,
// and, where categories is not null, each line's (or First/Last pair's) General_Category;
// "<..., First>" and "<..., Last>" pairs cover their whole range. It returns false and fills err on
// the first line that is malformed, out of order, or out of range, or when the text lists no code
// point. The whitespace controls are buildTable's to add.
bool parseUnicodeData(std::string_view text, std::vector<CodeRange>& ranges, ParseError& err,
                      std::vector<PropertyLine>* categories = nullptr);

// parseCodepointField reads a code point field of a UCD file: hexadecimal digits, at most 6 (as
// writer, the file's producer, writes 4 to 6), of a value up to U+10FFFF. It returns false with
// what is wrong in problem otherwise.
bool parseCodepointField(std::string_view field, const char* writer, std::uint32_t& cp,
                         std::string& problem);

// nextLine takes the line of text that begins at pos, without its LF or CR LF ending, and moves
// pos past it; it returns false at the end of the text.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line);

// isUnicodeData reports whether text is a UnicodeData.txt: its first data line has five fields or
// more separated by ';' (a property file's lines have two or three). Anything else is read as a
// property file.
bool isUnicodeData(std::string_view text);

// PropertyFile is what a file in the UCD's property-file syntax gives: lines "CODE" or
// "CODE..CODE", ';', a value, an optional '# comment'. A file whose first value is a
// General_Category value (Lu, Nd, ...) gives General_Category, as
// extracted/DerivedGeneralCategory.txt does; the values of any other (PropList.txt,
// DerivedCoreProperties.txt) are binary properties.
struct PropertyFile {
    bool generalCategory = false;
    std::vector<PropertyLine> lines;
    // valued holds the lines of three fields, which give a property that is not binary a value.
    std::vector<PropertyLine> valued;
    // missing holds the "# @missing: RANGE; VALUE" lines (and "RANGE; PROPERTY; VALUE", with the
    // property in value and the value in field), which give the code points that no line lists
    // a value, in order: a later one overrides an earlier one.
    std::vector<PropertyLine> missing;
    // declared holds the properties that "# Property: NAME" lines name, in order.
    std::vector<std::string> declared;
    // name is the UCD file name that the first line gives ("# Scripts-18.0.0.txt" gives
    // "Scripts"), or empty.
    std::string name;
};

// parsePropertyFile reads text in the property-file syntax. Blank lines and comments are skipped;
// lines of three fields are kept apart, in valued. It returns false and fills err on a malformed
// line, a CR that does not end a line, a code point above U+10FFFF, a reversed range, a line of a
// General_Category file whose value is not one or that has a third field, two lines that give one
// code point a General_Category each, or a text without data lines.
bool parsePropertyFile(std::string_view text, PropertyFile& file, ParseError& err);

// categoryRanges returns the ranges to which a General_Category file gives bit 0x01 or 0x02, as
// parseUnicodeData gives them from a UnicodeData.txt.
std::vector<CodeRange> categoryRanges(const PropertyFile& file);

// namesProperty reports whether file gives the binary property named property (loosely, or by
// an alias).
bool namesProperty(const PropertyFile& file, std::string_view property);

// appendPropertyRanges appends to ranges, with mask, the code points that file gives the binary
// property property; lines may overlap and repeat.
void appendPropertyRanges(const PropertyFile& file, std::string_view property, std::uint8_t mask,
                          std::vector<CodeRange>& ranges);

// combineRanges returns the table's entries for ranges that may overlap: each code point gets the
// OR of the masks of the ranges that hold it, and the maximal runs of one non-zero byte become
// entries. Its time and memory grow with the number of ranges, not with the code points they
// cover.
std::vector<image::Range> combineRanges(const std::vector<CodeRange>& ranges);

// collectRanges returns the maximal runs of code points with the same non-zero byte, in order,
// of one byte per code point.
std::vector<image::Range> collectRanges(const std::vector<std::uint8_t>& props);

// BitOption is one --bit MASK=PROPERTY or MASK=PROPERTY=VALUE of build.
struct BitOption {
    std::uint8_t mask = 0;
    std::string property;
    // value, when not empty, makes the bit of the code points whose value of property it is
    // (--bit MASK=PROPERTY=VALUE); name is what the description calls the bit: property, or
    // PROPERTY_VALUE.
    std::string value;
    std::string name;
};

// InputText is one input of build: its name, for messages, and its text.
struct InputText {
    std::string path;
    std::string_view text;
};

// BuildRequest is what build is asked to write besides its inputs.
struct BuildRequest {
    std::vector<BitOption> bits;
    Encoding encoding = Encoding::fixed;
    bool accelerator = true;
    // unicodeVersion, when not empty, is the Unicode version the description gives; otherwise
    // the inputs' own first lines ("# DerivedCoreProperties-18.0.0.txt") give it, if any does.
    std::string unicodeVersion;
    // valueProperty, when not empty, makes a table of the values of this property instead of
    // bits (--value); bits is then empty.
    std::string valueProperty;
    // graphemes makes a table of the classes of the extended grapheme cluster rules
    // (--graphemes): Grapheme_Cluster_Class, from Grapheme_Cluster_Break, Extended_Pictographic
    // and Indic_Conjunct_Break; bits and valueProperty are then empty.
    bool graphemes = false;
    // words makes a table of the classes of the word boundary rules (--words):
    // Word_Break_Class, from Word_Break, Extended_Pictographic and Alphabetic (word_table.cpp).
    bool words = false;
    // widths makes a table of display width classes (--widths, width_table.h): bits and
    // valueProperty are then empty, and graphemes false.
    bool widths = false;
    // normalization makes the table of NFC classes that isNFC, toNFC and combiningClass read
    // (--normalization), from UnicodeData.txt and DerivedNormalizationProps.txt.
    bool normalization = false;
};

// versionProblem returns why a version X.Y.Z (image::isVersionText) is no Unicode version's (a
// number above 999), or "".
std::string versionProblem(std::string_view version);

// WordInputs is what a table of word classes is made of: each code point's number among the
// Word_Break values named (long names, "" for the code points that no line lists), and whether
// it is Extended_Pictographic and Alphabetic (empty when no input gives Alphabetic).
struct WordInputs {
    std::vector<std::string> breakNames;
    std::vector<std::uint8_t> breakNumbers;
    std::vector<bool> pictographic;
    std::vector<bool> alphabetic;
};

// wordNumbers gives each code point its class of the word boundary rules (image::wordClasses)
// from in. It returns false with a message in error for a Word_Break value that the rules of 11.0
// on do not use, and a code point whose values no class combines.
bool wordNumbers(const WordInputs& in, std::vector<std::uint8_t>& numbers, std::string& error);

// isScriptExtensionsProperty reports whether --value names Script_Extensions (or scx), which
// buildScriptExtensionsTable builds (tools/script_extensions_table.cpp): a table of the sets of
// scripts, from a ScriptExtensions.txt and the inputs of the table of Script values.
bool isScriptExtensionsProperty(std::string_view property);
bool buildScriptExtensionsTable(const std::vector<InputText>& sources, const BuildRequest& request,
                                std::vector<unsigned char>& table, std::string& error);

// inputUnicodeVersion returns the Unicode version that a UCD file's first line names
// ("# PropList-15.0.0.txt" gives "15.0.0"), or "" when it names none.
std::string inputUnicodeVersion(std::string_view text);

// buildTable makes a table image from the texts of build's inputs: reads them and the Unicode
// version once, then makes the kind of table that request asks for (build_inputs.h): grapheme
// classes, values of one property, or bits. A table of bits has bits 0x01 and 0x02 from the
// one input that gives General_Category (with the whitespace controls U+0009..U+000D,
// U+001C..U+001F and U+0085), each --bit from the inputs that give its binary property, the
// entries in request.encoding, the accelerator block when request.accelerator is true, and a
// description of the Unicode version and the bits' names. It returns false with the message in
// error (a file and line where one is at fault) when an input is malformed, when not exactly one
// gives General_Category, when no input gives a --bit's property, or when the inputs name
// different Unicode versions.
bool buildTable(const std::vector<InputText>& inputs, const BuildRequest& request,
                std::vector<unsigned char>& table, std::string& error);

// buildNormalizationTable makes the table of NFC classes (normalization_table.cpp), for
// buildTable with request.normalization.
bool buildNormalizationTable(const std::vector<InputText>& inputs, const BuildRequest& request,
                             std::vector<unsigned char>& table, std::string& error);

// describeFault explains, in a phrase, why shape refuses image (which checkTable gave it).
std::string describeFault(const unsigned char* image, std::size_t size,
                          const image::TableShape& shape);

// codepointText writes a code point as "U+" and at least four upper-case hexadecimal digits
// (U+0041, U+1F600).
std::string codepointText(std::uint64_t codepoint);

// rangeText writes the code points an entry covers, as U+0041..U+005A.
std::string rangeText(const image::Entry& e);

// byteText writes a byte as "0x" and two upper-case hexadecimal digits.
std::string byteText(unsigned char b);

// digitValue returns the value of the character c as a digit in base 10 or 16, or -1.
int digitValue(char c, unsigned base);

// quoteLimit is how many bytes of a text that a message echoes quoted shows at most.
inline constexpr std::size_t quoteLimit = 64;

// quoted writes text between single quotes, with control characters, quotes, backslashes and
// bytes above 0x7E escaped (\t, \r, \x00), so that echoed input shows what it holds. Of a text
// longer than limit bytes it shows the first limit, then "... (N bytes)" after the quotes.
std::string quoted(std::string_view text, std::size_t limit = quoteLimit);

// pathText writes a file name for a message: as it is, unless it holds a control character, a
// byte that is not UTF-8 or a C1 control, which would drive the terminal; then quoted as a
// shell reads it, those bytes in $'\ooo' ('a'$'\033''b', as coreutils writes such names).
std::string pathText(std::string_view path);

// countText writes a count with its noun: "1 entry", "0 entries".
std::string countText(std::uint64_t n, const char* one, const char* many);

// layoutText describes an accepted table's layout, the same way for every command: "fixed 7-byte
// entries (start 3 bytes, length 3 bytes, props 1 byte)", "variable (entries of different
// sizes)" or "no entries".
std::string layoutText(const image::TableShape& shape);

// acceleratorText describes an accelerator block as check reports it: "2 planes over
// U+0000..U+FFFF, 90 leaves, 3408 bytes", "none", or what is wrong with it and at which offset.
std::string acceleratorText(const image::Accelerator& block);

// TableDescription is what a table's description says, as the library reads it: its Unicode
// version (empty when none) and the names of its bits (bits 0 and 1 named alphanumeric and
// whitespace in a table without a description); described tells whether the table has a
// description that gives anything.
struct TableDescription {
    bool described = false;
    std::string_view unicodeVersion;
    std::string_view names[8];
    // For a table of values: the property, and the long and short names of its values.
    std::string_view valueProperty;
    std::vector<std::pair<std::string_view, std::string_view>> values;
};

// describeTable reads the description of an image that checkTable accepted, or of a table that
// holds one; the names point into the image.
TableDescription describeTable(const unsigned char* image, std::size_t size);
TableDescription describeTable(const PropTable& table);

// descriptionText writes a description as check, dump and lookup print it: "Unicode 18.0.0;
// bits: 0x01 alphanumeric 0x02 whitespace 0x04 XID_Start", "Unicode 18.0.0; values of Script
// (178)", or "Unicode version: none; ...".
std::string descriptionText(const TableDescription& d);

// propsNames names the set bits of a property byte ("alphanumeric whitespace", "XID_Start",
// "bit-0x10" for a bit the table does not name, "none"), or in a table of values the value
// ("Latin (Latn)", "value-0x05" for one the table does not name).
std::string propsNames(unsigned char props, const TableDescription& d);

// partsText describes what is wrong with the parts after a table's entries, or "" when nothing
// is: a damaged accelerator block, or a damaged part after it, with its offset.
std::string partsFaultText(const unsigned char* image, std::size_t size,
                           const image::TableShape& shape);

// normalizationFaultText explains, in a phrase with its offset, why the library refuses a table
// whose parts checkParts accepts for its normalization part (normalization_part.h): one that does
// not follow a description of values at once, or that breaks its layout or disagrees with the
// entries; or returns "" when the table has no such part or a sound one.
std::string normalizationFaultText(const unsigned char* image, std::size_t size,
                                   const image::TableShape& shape);

// writeSummary prints the statistics of an accepted table: entries, bytes, layout, and per
// property bit the code points and maximal ranges that carry it.
void writeSummary(std::ostream& out, const unsigned char* image, std::size_t size,
                  const image::TableShape& shape);

// writeFileAtomically replaces the file at path with bytes: it writes a temporary file beside it
// and renames it over path only once everything is written, so path is either as it was or wholly
// new, also when a signal from outside (SIGHUP, SIGINT, SIGTERM, SIGPIPE, ...) ends the process
// meanwhile, which removes the temporary file. A symbolic link at path stays a link and the file it
// points to is replaced. An existing path that is not a regular file is refused; an existing file
// keeps its permission bits, and its owner and group where the process may set them (else it loses
// setuid and setgid); a new one gets 0666 less the umask. On failure it returns false with the
// reason in error, and leaves no temporary file.
// Once it has replaced path, the process has done what it was asked: until restoreSignals, any
// of those signals ends it with status 0 (SIGPIPE is ignored, so that a write to a closed pipe
// fails with EPIPE instead), and none can arrive between the rename and that switch.
bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         std::string& error);

// restoreSignals gives the signals back the dispositions they had before writeFileAtomically
// replaced a file, for a process that goes on to other work; run calls it as it begins.
void restoreSignals() noexcept;

// sameFile reports whether paths a and b both exist and name the same file (same device and
// inode), through any links.
bool sameFile(const std::string& a, const std::string& b);

// arrayNameProblem returns why name cannot be the name of the global array that embed writes (not
// an identifier, a keyword, main, a reserved name, a macro that compilers or the standard library
// define), or "" when it can.
std::string arrayNameProblem(std::string_view name);

// run is the whole tavo-table command line; it returns the exit status (0 done, 1 bad data or a
// file that cannot be read or written, 2 bad usage).
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace tools
} // namespace tavo

#endif // TAVO_TABLEKIT_H
