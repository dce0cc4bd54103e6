// Writing tables: ranges of code points encoded as entries, the accelerator block appended after
// them, and the entries of a table read back as ranges. The library only reads and checks
// tables; everything that writes one lives here, in tavo-table's kit.
#ifndef TAVO_TABLE_ENCODING_H
#define TAVO_TABLE_ENCODING_H

#include "accelerator_leaves.h"
#include "table_format.h"
#include "table_parts.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo {
namespace tools {

// appendVarint appends value as a varint of exactly width bytes (width at least its minimal
// length, at most 5), padding with continuation bytes.
void appendVarint(std::vector<unsigned char>& out, std::uint32_t value, std::size_t width);

// Encoding is how encodeTable writes the start and length fields.
enum class Encoding : std::uint8_t {
    fixed,   // every field padded to the width that the largest value of its kind needs
    compact, // every field in minimal form
};

// encodeTable writes ranges (sorted, non-overlapping, lengths at least 1, none past 0xFFFFFFFF)
// as a table image.
std::vector<unsigned char> encodeTable(const std::vector<image::Range>& ranges, Encoding encoding);

// acceleratorLimit returns where the block over ranges ends: past the BMP and every range above
// it up to the first stretch of more than 0x10000 code points that no range touches (planes 4 to
// 13, in Unicode), rounded up to a chunk of 256 and at most 0x110000. The entries answer the
// code points from there on, which are few.
std::uint32_t acceleratorLimit(const std::vector<image::Range>& ranges);

// appendAccelerator appends to image, a table that encodeTable wrote from ranges, a block over
// U+0000 up to acceleratorLimit, with a plane for each bit up to the highest that the ranges use
// there (2, 4 or 8 planes), however many distinct leaves it takes. The block is a function of the
// ranges alone.
void appendAccelerator(std::vector<unsigned char>& image, const std::vector<image::Range>& ranges);

// appendValueAccelerator appends the block of a table of values: a byte per code point in leaves
// of 16 (accelerator.h), or, for ranges of more leaves or middles than it can number, the block
// that appendAccelerator writes. pagedBmp pages the BMP as the planes above it, instead of
// indexing each of its leaves: less room, and one more load per lookup in the BMP.
void appendValueAccelerator(std::vector<unsigned char>& image,
                            const std::vector<image::Range>& ranges, bool pagedBmp = false);

// appendPart appends a part after the accelerator block (table_parts.h): its signature, the
// payload's length, and the payload.
void appendPart(std::vector<unsigned char>& image, const unsigned char (&signature)[4],
                const std::vector<unsigned char>& payload);

// appendDescription appends the description part: unicodeVersion (digits and dots, at most 15
// characters, or empty) and the names of bits 0 to 7 (letters, digits, '_', '-' and ' ', at most
// 63 characters, or empty for a bit without a name).
void appendDescription(std::vector<unsigned char>& image, std::string_view unicodeVersion,
                       const std::string_view (&names)[image::namedBits]);

// appendValuesDescription appends the description part of a table of values: unicodeVersion as
// for appendDescription, the long name of property, and the long and short names of values 0 to
// values.size() - 1 (1 to 256 of them; each name at most 63 characters, empty for none).
void appendValuesDescription(std::vector<unsigned char>& image, std::string_view unicodeVersion,
                             std::string_view property,
                             const std::vector<std::pair<std::string, std::string>>& values);

// readRanges returns the entries of an image that checkTable accepted (shape is its verdict).
std::vector<image::Range> readRanges(const unsigned char* data, const image::TableShape& shape);

} // namespace tools
} // namespace tavo

#endif // TAVO_TABLE_ENCODING_H
