#include "table_encoding.h"

#include "accelerator_leaves.h"

#include <algorithm>
#include <iterator>

namespace tavo {
namespace tools {
namespace {

void appendLE32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

} // namespace

void appendVarint(std::vector<unsigned char>& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i + 1 < width; ++i) {
        out.push_back(static_cast<unsigned char>((value & 0x7Fu) | 0x80u));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

std::vector<image::Range> readRanges(const unsigned char* data, const image::TableShape& shape) {
    std::vector<image::Range> ranges;
    image::EntryReader reader(data, shape);
    image::Entry e;
    while (reader.next(e)) {
        ranges.push_back({e.start, e.length, e.props});
    }
    return ranges;
}

std::vector<unsigned char> encodeTable(const std::vector<image::Range>& ranges, Encoding encoding) {
    std::size_t startWidth = 1;
    std::size_t lengthWidth = 1;
    for (const image::Range& r : ranges) {
        startWidth = std::max(startWidth, image::varintLength(r.start));
        lengthWidth = std::max(lengthWidth, image::varintLength(r.length));
    }
    std::vector<unsigned char> out = {'O', 'V', 'A', 'T', image::version};
    const auto count = static_cast<std::uint32_t>(ranges.size());
    appendVarint(out, count, image::varintLength(count));
    const bool fixed = encoding == Encoding::fixed;
    for (const image::Range& r : ranges) {
        appendVarint(out, r.start, fixed ? startWidth : image::varintLength(r.start));
        appendVarint(out, r.length, fixed ? lengthWidth : image::varintLength(r.length));
        out.push_back(r.props);
    }
    return out;
}

void appendAccelerator(std::vector<unsigned char>& image, const std::vector<image::Range>& ranges) {
    // The planes of every bit up to the highest that the ranges in the BMP use, two at least.
    unsigned used = 0x03;
    for (const image::Range& r : ranges) {
        if (r.start < 0x10000) {
            used |= r.props;
        }
    }
    unsigned planes = 2;
    while ((used >> planes) != 0) {
        planes *= 2;
    }
    std::vector<image::Leaf> leaves;
    std::vector<unsigned char> index;
    std::size_t next = 0;
    auto maker = image::makeLeaves([&ranges, &next](image::Range& r) noexcept {
        if (next == ranges.size()) {
            return false;
        }
        r = ranges[next++];
        return true;
    });
    for (std::uint32_t block = 0; block < (0x10000u >> image::leafShift); ++block) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): make fills the planes used
        image::Leaf leaf;
        std::uint32_t lost = 0;
        if (!maker.make(block, planes, leaf, lost)) {
            break; // cannot happen: the planes hold every bit used in the BMP
        }
        // Leaves are numbered in the order they first appear, so the block is deterministic.
        std::size_t n = 0;
        while (n < leaves.size() && !image::sameBits(leaf, leaves[n], planes)) {
            ++n;
        }
        if (n == leaves.size()) {
            if (n == image::maxLeaves) {
                break; // the block covers the code points below this one
            }
            leaves.push_back(leaf);
        }
        index.push_back(static_cast<unsigned char>(n));
    }
    image.insert(image.end(), std::begin(image::acceleratorSignature),
                 std::end(image::acceleratorSignature));
    image.push_back(image::acceleratorVersion);
    image.push_back(static_cast<unsigned char>(planes));
    image.push_back(static_cast<unsigned char>(image::leafShift));
    image.push_back(0);
    appendLE32(image, static_cast<std::uint32_t>(index.size()) << image::leafShift);
    appendLE32(image, static_cast<std::uint32_t>(leaves.size()));
    image.insert(image.end(), index.begin(), index.end());
    for (const image::Leaf& leaf : leaves) {
        unsigned char bytes[image::groupsPerLeaf * 8];
        image::interleave(leaf, planes, bytes);
        image.insert(image.end(), bytes, bytes + image::groupsPerLeaf * planes);
    }
    image.insert(image.end(), image::acceleratorTailSize, 0);
}

void appendPart(std::vector<unsigned char>& image, const unsigned char (&signature)[4],
                const std::vector<unsigned char>& payload) {
    image.insert(image.end(), std::begin(signature), std::end(signature));
    appendLE32(image, static_cast<std::uint32_t>(payload.size()));
    image.insert(image.end(), payload.begin(), payload.end());
}

void appendDescription(std::vector<unsigned char>& image, std::string_view unicodeVersion,
                       const std::string_view (&names)[image::namedBits]) {
    std::vector<unsigned char> payload = {image::descriptionVersion};
    const auto text = [&payload](std::string_view t) {
        payload.push_back(static_cast<unsigned char>(t.size()));
        payload.insert(payload.end(), t.begin(), t.end());
    };
    text(unicodeVersion);
    for (std::string_view name : names) {
        text(name);
    }
    appendPart(image, image::descriptionSignature, payload);
}

} // namespace tools
} // namespace tavo
