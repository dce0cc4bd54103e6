/*
 * Converts between per-code-point property bytes, lists of ranges and the bytes of a table image.
 * collectRanges and readRanges both yield ranges, and encodeTable writes such a list as it stands,
 * without sorting or checking it. The caller must therefore supply ranges in valid table order.
 */
#include "tablekit.h"

#include <algorithm>

namespace tavo {
namespace tools {

std::vector<Range> collectRanges(const std::vector<std::uint8_t>& props) {
    std::vector<Range> ranges;
    const std::size_t n = props.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t p = props[i];
        std::size_t j = i + 1;
        while (j < n && props[j] == p) {
            ++j;
        }
        if (p != 0) {
            ranges.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j - i), p});
        }
        i = j;
    }
    return ranges;
}

std::vector<Range> readRanges(const unsigned char* image, const format::TableShape& shape) {
    std::vector<Range> ranges;
    format::EntryReader reader(image, shape);
    format::Entry e;
    while (reader.next(e)) {
        ranges.push_back({e.start, e.length, e.props});
    }
    return ranges;
}

void appendVarint(std::vector<unsigned char>& out, std::uint32_t value, std::size_t width) {
    // Bytes before the last carry the continuation bit, which pads short values: 0x41 at width 2
    // becomes C1 00. A width below the value's own varint length would lose its high bits.
    for (std::size_t i = 0; i + 1 < width; ++i) {
        out.push_back(static_cast<unsigned char>((value & 0x7Fu) | 0x80u));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

std::vector<unsigned char> encodeTable(const std::vector<Range>& ranges, Layout layout) {
    std::size_t startWidth = 1;
    std::size_t lengthWidth = 1;
    // A fixed layout needs the widest start and length before the first entry is written, hence
    // the separate pass.
    for (const Range& r : ranges) {
        startWidth = std::max(startWidth, format::varintLength(r.start));
        lengthWidth = std::max(lengthWidth, format::varintLength(r.length));
    }
    std::vector<unsigned char> out = {'O', 'V', 'A', 'T', format::version};
    const auto count = static_cast<std::uint32_t>(ranges.size());
    appendVarint(out, count, format::varintLength(count));
    for (const Range& r : ranges) {
        const bool fixed = layout == Layout::fixed;
        appendVarint(out, r.start, fixed ? startWidth : format::varintLength(r.start));
        appendVarint(out, r.length, fixed ? lengthWidth : format::varintLength(r.length));
        out.push_back(r.props);
    }
    return out;
}

} // namespace tools
} // namespace tavo
