// The normalization part of a table of NFC classes (tavo-table build --normalization), its check
// and a reader of it. Internal to the library.
//
// The table's entries give each code point its class, a value below N, described in the values
// description; the part, "TVNF", which follows that description at once, says what each class is
// and holds the canonical decompositions and the pairs that compose. All numbers are little-endian.
//
//   offset  size  field
//   0       1     version, 1
//   1       1     N - 1: the classes 0 to N - 1, as many as the description names
//   2       2N    per class: its Canonical_Combining_Class, then its flags: bits 0-1 NFC_QC
//                 (0 Yes, 1 Maybe, 2 No), bit 2 decomposes (a canonical decomposition that the
//                 Hangul arithmetic does not give); bits 3-7 are 0. Class 0 is ccc 0, NFC_QC
//                 Yes, no flags: the class of a code point without an entry
//   ...     1024  the quiet words: per block of 64 code points of U+0000..U+FFFF, the number of
//                 its word among the W words below
//   ...     1     W - 1, then W words of 8 bytes: bit (cp & 63) of a block's word is set where cp
//                 has a class of ccc 0 and NFC_QC Yes; never for the surrogates, U+D800..U+DFFF
//   ...     36    18 16-bit record numbers: where the decompositions of planes 0 to 16 begin,
//                 then D, their number; none decreases
//   ...     2D    the decomposed code points, their low 16 bits, increasing within each plane
//   ...     4D    their mappings, in the same order: bits 0-20 the first code point, bits 21-27
//                 the second's number among the seconds (0 for a decomposition of one code point,
//                 k for second k - 1), bit 28 Full_Composition_Exclusion, bits 29-31 0
//   ...     1     S, 0 to 127: the number of second code points
//   ...     3S    the seconds, 3 bytes each (a code point up to U+10FFFF)
//   ...     2     C, then C 16-bit record numbers: the decompositions of two code points without
//                 the exclusion, that is the pairs that compose, sorted by first and then second
//                 code point, no two alike
//
// and nothing after. The check holds the part to the entries: a code point has a class that
// decomposes exactly when it has a record, and a quiet bit is set for no code point of another
// ccc or NFC_QC, nor for a surrogate. Decompositions are one level, as UnicodeData.txt gives them:
// a reader applies them again to the first code point (and to the second) until none applies.
#ifndef TAVO_NORMALIZATION_PART_H
#define TAVO_NORMALIZATION_PART_H

#include "table_format.h"

#include <cstddef>
#include <cstdint>

namespace tavo {
namespace image {

inline constexpr unsigned char normalizationSignature[4] = {'T', 'V', 'N', 'F'};
inline constexpr unsigned char normalizationVersion = 1;
inline constexpr unsigned char quickCheckMask = 0x03;
inline constexpr unsigned char quickCheckMaybe = 1;
inline constexpr unsigned char quickCheckNo = 2;
inline constexpr unsigned char decomposesFlag = 0x04;
inline constexpr std::size_t quietBlocks = 1024;
inline constexpr unsigned normalizationPlanes = 17;
inline constexpr unsigned maxSeconds = 127;
inline constexpr unsigned secondShift = 21;
inline constexpr std::uint32_t excludedBit = 1u << 28;
inline constexpr std::uint32_t firstMask = (1u << secondShift) - 1;

// NormalizationView is where the pieces of a part lie, found from its payload.
struct NormalizationView {
    const unsigned char* classes = nullptr;
    unsigned classCount = 0;
    const unsigned char* quiet = nullptr; // the blocks' word numbers
    const unsigned char* words = nullptr;
    std::size_t wordCount = 0;
    const unsigned char* starts = nullptr;
    const unsigned char* keys = nullptr;
    const unsigned char* mappings = nullptr;
    std::size_t decompositions = 0;
    const unsigned char* seconds = nullptr;
    unsigned secondCount = 0;
    const unsigned char* compositions = nullptr;
    std::size_t compositionCount = 0;
    // end is one past the last byte that the layout gives, for the check of its size.
    const unsigned char* end = nullptr;
};

// viewNormalization finds the pieces of the payload at p of size n, or returns a view whose
// classes are null when the payload is too short for them.
NormalizationView viewNormalization(const unsigned char* p, std::size_t n) noexcept;

// checkNormalization checks the payload (n bytes at payload) of a part "TVNF" of the accepted
// image data (shape its verdict) whose description names valueCount values. It returns the
// offset in the payload of the first fault, or n + 1 when the part is sound.
std::size_t checkNormalization(const unsigned char* payload, std::size_t n,
                               const unsigned char* data, const TableShape& shape,
                               unsigned valueCount) noexcept;

// findNormalization returns the payload of the part "TVNF" among the parts from offset `from`
// (framed as checkParts found them) of the image, with its size in n, or null when there is
// none.
const unsigned char* findNormalization(const unsigned char* data, std::size_t size,
                                       std::size_t from, std::size_t& n) noexcept;

} // namespace image
} // namespace tavo

#endif // TAVO_NORMALIZATION_PART_H
