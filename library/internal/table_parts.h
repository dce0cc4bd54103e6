// The parts of a table file after its entries. The accelerator block (accelerator.h) comes first,
// right after the entries, where readers of its first version look for it; then any number of
// parts, each framed as
//
//   offset  size  field
//   0       4     signature, four ASCII letters
//   4       4     payload length N, little-endian
//   8       N     payload
//
// so that a reader finds each part it knows and skips the others. The parts end exactly at the end
// of the file. A reader that ignores everything after the last entry answers the same: no part
// changes what the entries say. Internal to the library.
//
// The description part, "TVDS", says what a table holds:
//
//   0       1     description version, 1
//   1       1     length V of the Unicode version, 0 to 15, then V bytes: digits and dots
//   ...           8 times, for bits 0 to 7: a length L, 0 to 63, then L bytes of the bit's name
//                 (letters, digits, '_', '-' and ' '); L = 0 leaves the bit unnamed
//
// and nothing after the last name.
#ifndef TAVO_TABLE_PARTS_H
#define TAVO_TABLE_PARTS_H

#include "accelerator.h"
#include "table_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavo {
namespace image {

inline constexpr std::size_t partHeaderSize = 8;
inline constexpr unsigned char descriptionSignature[4] = {'T', 'V', 'D', 'S'};
inline constexpr unsigned char descriptionVersion = 1;
inline constexpr std::size_t maxVersionText = 15;
inline constexpr std::size_t maxNameText = 63;
inline constexpr unsigned namedBits = 8;

// PartsFault names what is wrong with the parts after the accelerator block.
enum class PartsFault : std::uint8_t {
    none,
    truncated,       // a part's header or payload runs past the end of the file
    unreachable,     // bytes after a damaged accelerator block, which hide where parts begin
    twoDescriptions, // a second description part
    badDescription,  // a description whose payload breaks its layout
};

// Parts is the verdict of checkParts and where the description's payload is (0 when none).
struct Parts {
    PartsFault fault = PartsFault::none;
    std::size_t offset = 0; // where the fault was found
    std::size_t descriptionOffset = 0;
    std::size_t descriptionSize = 0;

    bool ok() const noexcept { return fault == PartsFault::none; }
};

// checkParts walks the parts of an image that checkTable accepted (shape) after its accelerator
// block (block, the verdict of checkAccelerator), checks each part's frame against the image's
// size and the description's layout, and reads no byte at or past data + size.
Parts checkParts(const unsigned char* data, std::size_t size, const TableShape& shape,
                 const Accelerator& block) noexcept;

// DescriptionReader reads a description payload that checkParts accepted.
class DescriptionReader {
public:
    DescriptionReader(const unsigned char* payload) noexcept : payload_(payload) {}

    std::string_view unicodeVersion() const noexcept { return text(payload_ + 1); }
    // name returns the name of bit (0 to 7), empty when the description leaves it unnamed.
    std::string_view name(unsigned bit) const noexcept;

private:
    static std::string_view text(const unsigned char* at) noexcept {
        return std::string_view(reinterpret_cast<const char*>(at + 1), at[0]);
    }
    const unsigned char* payload_;
};

} // namespace image
} // namespace tavo

#endif // TAVO_TABLE_PARTS_H
