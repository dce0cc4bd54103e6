// The plain lookup of a tavo table, the one its format was built around, kept as the baseline that
// benchmarks measure against and that tests and fuzzers hold the fast paths to: a binary search
// over entry positions in which every probe walks from the first entry, skipping varints by their
// continuation bits. It decodes on its own, sharing no code with the library. decodeAll and find
// give the same answers from entries decoded once, for callers that ask many code points.
#ifndef TAVO_REFERENCE_LOOKUP_H
#define TAVO_REFERENCE_LOOKUP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {
namespace reference {

// readVarint decodes the LEB128 field at p (groups at bits 0, 7, 14, 21, 28; later bytes add
// nothing) and moves p past it.
inline std::uint32_t readVarint(const unsigned char*& p) {
    std::uint32_t value = 0;
    unsigned shift = 0;
    unsigned char b;
    do {
        b = *p++;
        if (shift < 32) {
            value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            shift += 7;
        }
    } while ((b & 0x80) != 0);
    return value;
}

inline void skipVarint(const unsigned char*& p) {
    while (*p & 0x80) {
        ++p;
    }
    ++p;
}

// getProps answers codepoint's property byte from a table image with count entries (as decoded
// from its header), for an image that tavo accepts.
inline std::uint8_t getProps(const unsigned char* data, std::size_t count,
                             std::uint32_t codepoint) {
    if (data == nullptr || count == 0) {
        return 0;
    }
    std::size_t first = 5;
    std::size_t n = 1;
    for (std::size_t v = count; v > 127; v >>= 7) {
        ++n;
    }
    first += n;
    std::size_t lo = 0;
    std::size_t hi = count;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const unsigned char* p = data + first;
        for (std::size_t i = 0; i < mid; ++i) {
            skipVarint(p);
            skipVarint(p);
            ++p;
        }
        const std::uint32_t start = readVarint(p);
        const std::uint32_t length = readVarint(p);
        if (codepoint < start) {
            hi = mid;
        } else if (codepoint <= static_cast<std::uint32_t>(start + length - 1)) {
            return *p;
        } else {
            lo = mid + 1;
        }
    }
    return 0;
}

// countOf decodes the entry count of an image whose header is well-formed.
inline std::size_t countOf(const unsigned char* data) {
    const unsigned char* p = data + 5;
    return readVarint(p);
}

// Range is one decoded entry: the code points start .. start + length - 1 have the byte props.
struct Range {
    std::uint32_t start;
    std::uint32_t length;
    std::uint8_t props;
};

// decodeAll decodes the count entries of an image that tavo accepts, in order, in one pass.
inline std::vector<Range> decodeAll(const unsigned char* data, std::size_t count) {
    std::vector<Range> ranges;
    ranges.reserve(count);
    const unsigned char* p = data + 5;
    readVarint(p);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t start = readVarint(p);
        const std::uint32_t length = readVarint(p);
        ranges.push_back({start, length, *p++});
    }
    return ranges;
}

// find answers codepoint's property byte from decoded ranges, as getProps does from the image.
inline std::uint8_t find(const std::vector<Range>& ranges, std::uint32_t codepoint) {
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), codepoint,
                         [](std::uint32_t cp, const Range& r) { return cp < r.start; });
    if (after == ranges.begin()) {
        return 0;
    }
    const Range& r = *(after - 1);
    return codepoint - r.start < r.length ? r.props : 0;
}

} // namespace reference
} // namespace tavo

#endif // TAVO_REFERENCE_LOOKUP_H
