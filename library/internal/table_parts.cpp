#include "table_parts.h"

#include <algorithm>
#include <iterator>

namespace tavo {
namespace image {
namespace {

Parts fail(Parts p, PartsFault fault, std::size_t offset) noexcept {
    p.fault = fault;
    p.offset = offset;
    p.descriptionOffset = 0;
    p.descriptionSize = 0;
    return p;
}

bool isVersionChar(unsigned char c) noexcept { return (c >= '0' && c <= '9') || c == '.'; }

bool isNameChar(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ' ';
}

// checkText checks a length-prefixed text at payload[pos] of at most limit bytes of chars that ok
// accepts, and moves pos past it.
template <typename Ok>
bool checkText(const unsigned char* payload, std::size_t n, std::size_t& pos, std::size_t limit,
               Ok ok) noexcept {
    if (pos >= n) {
        return false;
    }
    const std::size_t length = payload[pos];
    if (length > limit || n - pos - 1 < length) {
        return false;
    }
    if (!std::all_of(payload + pos + 1, payload + pos + 1 + length, ok)) {
        return false;
    }
    pos += 1 + length;
    return true;
}

bool checkDescription(const unsigned char* payload, std::size_t n) noexcept {
    std::size_t pos = 1;
    if (n == 0 || payload[0] != descriptionVersion ||
        !checkText(payload, n, pos, maxVersionText, isVersionChar)) {
        return false;
    }
    for (unsigned bit = 0; bit < namedBits; ++bit) {
        if (!checkText(payload, n, pos, maxNameText, isNameChar)) {
            return false;
        }
    }
    return pos == n;
}

} // namespace

Parts checkParts(const unsigned char* data, std::size_t size, const TableShape& shape,
                 const Accelerator& block) noexcept {
    Parts p;
    if (!shape.ok()) {
        return p;
    }
    std::size_t pos = shape.entriesEnd;
    if (block.framed()) {
        pos = block.offset + block.size;
    } else if (block.fault != AcceleratorFault::absent &&
               block.fault != AcceleratorFault::notABlock) {
        // A block whose signature is there but that fails its check: where it ends is not known.
        return fail(p, PartsFault::unreachable, shape.entriesEnd);
    }
    while (pos < size) {
        if (size - pos < partHeaderSize) {
            return fail(p, PartsFault::truncated, pos);
        }
        const std::uint32_t length = loadLE<std::uint32_t>(data + pos + 4);
        if (size - pos - partHeaderSize < length) {
            return fail(p, PartsFault::truncated, pos);
        }
        const unsigned char* payload = data + pos + partHeaderSize;
        if (std::equal(std::begin(descriptionSignature), std::end(descriptionSignature),
                       data + pos)) {
            if (p.descriptionOffset != 0) {
                return fail(p, PartsFault::twoDescriptions, pos);
            }
            if (!checkDescription(payload, length)) {
                return fail(p, PartsFault::badDescription, pos);
            }
            p.descriptionOffset = pos + partHeaderSize;
            p.descriptionSize = length;
        }
        pos += partHeaderSize + length;
    }
    return p;
}

std::string_view DescriptionReader::name(unsigned bit) const noexcept {
    if (bit >= namedBits) {
        return {};
    }
    const unsigned char* at = payload_ + 1;
    at += 1 + at[0]; // past the Unicode version
    for (unsigned b = 0; b < bit; ++b) {
        at += 1 + at[0];
    }
    return text(at);
}

} // namespace image
} // namespace tavo
