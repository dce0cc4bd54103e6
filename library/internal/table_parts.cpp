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

// DescriptionCheck is the verdict on a description's payload.
enum class DescriptionCheck { ok, badLayout, misnamedBits };

DescriptionCheck checkDescription(const unsigned char* payload, std::size_t n,
                                  unsigned bitsUsed) noexcept {
    std::size_t pos = 1;
    if (n == 0 || payload[0] != descriptionVersion ||
        !checkText(payload, n, pos, maxVersionText, isVersionChar)) {
        return DescriptionCheck::badLayout;
    }
    const std::string_view version(reinterpret_cast<const char*>(payload + 2), payload[1]);
    if (!version.empty() && !isVersionText(version)) {
        return DescriptionCheck::badLayout;
    }
    std::string_view names[namedBits];
    for (std::string_view& name : names) {
        const std::size_t at = pos;
        if (!checkText(payload, n, pos, maxNameText, isNameChar)) {
            return DescriptionCheck::badLayout;
        }
        name = std::string_view(reinterpret_cast<const char*>(payload + at + 1), payload[at]);
    }
    if (pos != n) {
        return DescriptionCheck::badLayout;
    }
    return checkNames(names, bitsUsed).rule == Naming::ok ? DescriptionCheck::ok
                                                          : DescriptionCheck::misnamedBits;
}

// looseKey writes s as looseEqual compares it into buffer, or returns an empty key for a name
// longer than capacity.
std::string_view looseKey(std::string_view s, char* buffer, std::size_t capacity) noexcept {
    std::size_t n = 0;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '_') {
            continue;
        }
        if (n == capacity) {
            return {};
        }
        buffer[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view key(buffer, n);
    if (key.size() > 2 && key.substr(0, 2) == "is") {
        key.remove_prefix(2);
    }
    return key;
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
            if (const DescriptionCheck verdict = checkDescription(payload, length, shape.bitsUsed);
                verdict != DescriptionCheck::ok) {
                return fail(p,
                            verdict == DescriptionCheck::badLayout ? PartsFault::badDescription
                                                                   : PartsFault::misnamedBits,
                            pos);
            }
            p.descriptionOffset = pos + partHeaderSize;
            p.descriptionSize = length;
        }
        pos += partHeaderSize + length;
    }
    return p;
}

NamingFault checkNames(const std::string_view (&names)[namedBits], unsigned bitsUsed) noexcept {
    constexpr std::string_view fixed[2] = {"alphanumeric", "whitespace"};
    for (unsigned bit = 0; bit < 2; ++bit) {
        if (!names[bit].empty() && names[bit] != fixed[bit]) {
            return {Naming::renamedBit, bit, bit};
        }
        if (names[bit].empty() && ((bitsUsed >> bit) & 1u) != 0) {
            return {Naming::unnamedInUse, bit, bit};
        }
    }
    for (unsigned bit = 2; bit < namedBits; ++bit) {
        for (unsigned owner = 0; owner < 2; ++owner) {
            if (looseEqual(names[bit], fixed[owner])) {
                return {Naming::takenName, bit, owner};
            }
        }
    }
    for (unsigned a = 0; a < namedBits; ++a) {
        for (unsigned b = a + 1; b < namedBits; ++b) {
            if (looseEqual(names[a], names[b])) {
                return {Naming::sameNames, b, a};
            }
        }
    }
    return {};
}

bool looseEqual(std::string_view a, std::string_view b) noexcept {
    char ka[maxNameText + 2];
    char kb[maxNameText + 2];
    const std::string_view x = looseKey(a, ka, sizeof ka);
    const std::string_view y = looseKey(b, kb, sizeof kb);
    return !x.empty() && x == y;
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
