// The parts of tavo-table: reading UnicodeData.txt, encoding tables, and describing them. The
// library never includes this; it only reads tables.
#ifndef TAVO_TABLEKIT_H
#define TAVO_TABLEKIT_H

#include "table_image.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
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

// parseUnicodeData reads the text of a UnicodeData.txt and sets props to one property byte per
// code point from U+0000 to U+10FFFF: 0x01 for General_Category Lu, Ll, Lt, Lm, Lo and Nd, 0x02
// for Zs, Zl and Zp and, whatever the text lists for them, U+0009..U+000D, U+001C..U+001F and
// U+0085. "<..., First>" and
// "<..., Last>" pairs cover their whole range. It returns false and fills err on the first line
// that is malformed, out of order, or out of range, or when the text lists no code point.
bool parseUnicodeData(std::string_view text, std::vector<std::uint8_t>& props, ParseError& err);

// collectRanges returns the maximal runs of code points with the same non-zero byte, in order.
std::vector<image::Range> collectRanges(const std::vector<std::uint8_t>& props);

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

// quoted writes text between single quotes, with control characters, quotes, backslashes and
// bytes above 0x7E escaped (\t, \r, \x00), so that echoed input shows what it holds.
std::string quoted(std::string_view text);

// countText writes a count with its noun: "1 entry", "0 entries".
std::string countText(std::uint64_t n, const char* one, const char* many);

// layoutText describes an accepted table's layout, the same way for every command: "fixed 7-byte
// entries (start 3 bytes, length 3 bytes, props 1 byte)", "variable (entries of different
// sizes)" or "no entries".
std::string layoutText(const image::TableShape& shape);

// propsNames names the set bits of a property byte ("alphanumeric whitespace", "none").
std::string propsNames(unsigned char props);

// writeSummary prints the statistics of an accepted table: entries, bytes, layout, and per
// property bit the code points and maximal ranges that carry it.
void writeSummary(std::ostream& out, const unsigned char* image, std::size_t size,
                  const image::TableShape& shape);

// writeFileAtomically replaces the file at path with bytes: it writes a temporary file beside it
// and renames it over path only once everything is written, so path is either as it was or wholly
// new, also when SIGINT, SIGTERM or SIGHUP arrive meanwhile. A symbolic link at path stays a link
// and the file it points to is replaced. An existing path that is not a regular file is refused;
// an existing file keeps its permission bits, a new one gets 0666 less the umask. On failure it
// returns false with the reason in error.
bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         std::string& error);

// sameFile reports whether paths a and b both exist and name the same file (same device and
// inode), through any links.
bool sameFile(const std::string& a, const std::string& b);

// run is the whole tavo-table command line; it returns the exit status (0 done, 1 bad data or a
// file that cannot be read or written, 2 bad usage).
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace tools
} // namespace tavo

#endif // TAVO_TABLEKIT_H
