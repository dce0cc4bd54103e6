#include "table_encoding.h"

#include "accelerator.h"
#include "accelerator_leaves.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

namespace tavo {
namespace tools {
namespace {

void appendLE32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// startBlock appends a block of the layout's size to image, its header written (planes, index
// width, byte 7, the limit and B, M and S) and the rest zero, and returns where it begins.
unsigned char* startBlock(std::vector<unsigned char>& image, const image::BlockLayout& layout,
                          unsigned planes, unsigned width, unsigned char leafKind,
                          std::uint32_t limit, std::size_t b, std::size_t m, std::size_t s) {
    const std::size_t at = image.size();
    image.insert(image.end(), std::begin(image::acceleratorSignature),
                 std::end(image::acceleratorSignature));
    image.push_back(image::acceleratorVersion);
    image.push_back(static_cast<unsigned char>(planes));
    image.push_back(static_cast<unsigned char>(width));
    image.push_back(leafKind);
    appendLE32(image, limit);
    appendLE32(image, static_cast<std::uint32_t>(b));
    appendLE32(image, static_cast<std::uint32_t>(m));
    appendLE32(image, static_cast<std::uint32_t>(s));
    image.resize(at + layout.size);
    return image.data() + at;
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

std::uint32_t acceleratorLimit(const std::vector<image::Range>& ranges) {
    std::uint64_t end = image::bmpEnd;
    for (const image::Range& r : ranges) {
        const std::uint64_t rangeEnd = std::uint64_t{r.start} + r.length;
        if (rangeEnd <= image::bmpEnd) {
            continue;
        }
        if (r.start > end + image::bmpEnd) {
            break; // more than a plane's worth of code points without an entry
        }
        end = std::max(end, rangeEnd);
    }
    const std::uint64_t chunk = image::chunkCodepoints;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>((end + chunk - 1) / chunk * chunk, 0x110000));
}

namespace {

// bitPlanes returns the planes of a block of bits: every bit up to the highest that the ranges
// below the limit use, two at least, in a power of two.
unsigned bitPlanes(const std::vector<image::Range>& ranges, std::uint32_t limit) {
    unsigned used = 0x03;
    for (const image::Range& r : ranges) {
        if (r.start < limit) {
            used |= r.props;
        }
    }
    unsigned planes = 2;
    while ((used >> planes) != 0) {
        planes *= 2;
    }
    return planes;
}

// numberOf returns the number of key among the keys seen, in the order they first appear, adding
// it to pool when new.
template <typename Seen, typename Key, typename Pool>
std::size_t numberOf(Seen& seen, Key key, Pool& pool) {
    const auto found = seen.find(key);
    if (found != seen.end()) {
        return found->second;
    }
    const std::size_t n = pool.size() / key.size();
    pool.insert(pool.end(), key.begin(), key.end());
    seen.emplace(std::move(key), n);
    return n;
}

// BitBlock is a block of bits' parts before they are written: the leaves of the BMP and of the
// code points above it (4 bytes per plane each), the middles (leavesPerChunk leaf numbers each)
// and the indexes of the BMP's leaves and of the chunks' middles.
struct BitBlock {
    unsigned planes = 2;
    std::string bmpLeaves;
    std::string upperLeaves;
    std::vector<std::size_t> middles;
    std::size_t middleCount = 0;
    std::vector<std::size_t> bmpIndex;
    std::vector<std::size_t> chunkIndex;
};

// numberBitBlock makes the leaves and middles of the code points below limit, numbered in the
// order they first appear, so that the block is a function of the ranges alone.
BitBlock numberBitBlock(const std::vector<image::Range>& ranges, std::uint32_t limit) {
    BitBlock b;
    b.planes = bitPlanes(ranges, limit);
    const unsigned planes = b.planes;
    std::size_t next = 0;
    auto cursor = image::cursorOver([&ranges, &next](image::Range& r) noexcept {
        if (next == ranges.size()) {
            return false;
        }
        r = ranges[next++];
        return true;
    });
    const auto leafOf = [&cursor, planes](std::uint32_t first) {
        std::string bytes(std::size_t{4} * planes, '\0');
        std::uint32_t lost = 0;
        // The planes hold every bit used below the limit, so make cannot fail here.
        cursor.make(first, planes, reinterpret_cast<unsigned char*>(bytes.data()), // NOLINT
                    lost);
        return bytes;
    };
    std::map<std::string, std::size_t> bmpSeen;
    std::map<std::string, std::size_t> upperSeen;
    std::map<std::vector<std::size_t>, std::size_t> middleSeen;
    for (std::uint32_t block = 0; block < image::bmpBlocks; ++block) {
        b.bmpIndex.push_back(numberOf(bmpSeen, leafOf(block << image::leafShift), b.bmpLeaves));
    }
    for (std::uint32_t first = image::bmpEnd; first < limit; first += image::chunkCodepoints) {
        std::vector<std::size_t> middle;
        for (std::size_t j = 0; j < image::leavesPerChunk; ++j) {
            middle.push_back(numberOf(
                upperSeen, leafOf(first + static_cast<std::uint32_t>(j << image::leafShift)),
                b.upperLeaves));
        }
        b.chunkIndex.push_back(numberOf(middleSeen, std::move(middle), b.middles));
    }
    // Past the last chunk, a middle of leaves without bits: what a reader answers from the limit
    // on, where no entry does.
    const std::string noBits(std::size_t{4} * planes, '\0');
    const std::size_t noLeaf = numberOf(upperSeen, noBits, b.upperLeaves);
    b.chunkIndex.push_back(
        numberOf(middleSeen, std::vector<std::size_t>(image::leavesPerChunk, noLeaf), b.middles));
    b.middleCount = middleSeen.size();
    return b;
}

} // namespace

void appendAccelerator(std::vector<unsigned char>& image, const std::vector<image::Range>& ranges) {
    const std::uint32_t limit = acceleratorLimit(ranges);
    const BitBlock b = numberBitBlock(ranges, limit);
    const unsigned planes = b.planes;
    const std::size_t leafBytes = std::size_t{4} * planes;
    const std::size_t bmpCount = b.bmpLeaves.size() / leafBytes;
    const std::size_t upperCount = b.upperLeaves.size() / leafBytes;
    const std::size_t most = std::max({bmpCount, b.middleCount, upperCount});
    const unsigned width = most > 256 ? 2 : 1;
    // Each part where the block's layout places it: the layout is the one that the check and
    // the library derive from the header written here.
    const image::BlockLayout layout = image::blockLayout(
        planes, width, limit, static_cast<std::uint32_t>(bmpCount),
        static_cast<std::uint32_t>(b.middleCount), static_cast<std::uint32_t>(upperCount));
    unsigned char* block = startBlock(image, layout, planes, width, image::bitLeaves, limit,
                                      bmpCount, b.middleCount, upperCount);
    // An index of two-byte entries is its low bytes, then its high bytes.
    const auto writeIndex = [width](unsigned char* at, const std::vector<std::size_t>& entries) {
        for (unsigned byte = 0; byte < width; ++byte) {
            for (const std::size_t e : entries) {
                *at++ = static_cast<unsigned char>(e >> (8 * byte));
            }
        }
    };
    // ASCII's property bytes.
    for (const image::Range& r : ranges) {
        for (std::uint64_t c = r.start;
             c < std::uint64_t{r.start} + r.length && c < image::asciiBytes; ++c) {
            block[layout.ascii + c] = r.props;
        }
    }
    writeIndex(block + layout.index, b.bmpIndex);
    writeIndex(block + layout.chunkIndex, b.chunkIndex);
    writeIndex(block + layout.middles, b.middles);
    // The leaves' words plane by plane: each plane's words of the BMP's leaves, then of those
    // above it.
    for (unsigned p = 0; p < planes; ++p) {
        unsigned char* plane = block + layout.leaves + p * layout.planeBytes;
        for (const std::string* pool : {&b.bmpLeaves, &b.upperLeaves}) {
            for (std::size_t at = std::size_t{4} * p; at < pool->size(); at += leafBytes) {
                plane = std::copy_n(pool->begin() + static_cast<std::ptrdiff_t>(at), 4, plane);
            }
        }
    }
}

namespace {

// ByteLeaves numbers the leaves of a block of bytes, in the order they first appear. A new leaf
// takes the place of 16 bytes of the pool that it equals, at a multiple of 4, or overlaps the
// pool's last 12, 8 or 4 bytes where it begins with them; its number counts 4 bytes.
class ByteLeaves {
public:
    explicit ByteLeaves(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    // of returns the number of the leaf of the code points from first.
    std::size_t of(std::uint64_t first) {
        std::string key(image::byteLeafCodepoints, '\0');
        for (std::size_t k = 0; k < key.size(); ++k) {
            key[k] = first + k < bytes_.size()
                         ? static_cast<char>(bytes_[static_cast<std::size_t>(first + k)])
                         : '\0';
        }
        const auto found = seen_.find(key);
        if (found != seen_.end()) {
            return found->second;
        }
        std::size_t at = pool_.size();
        for (std::size_t p = 0; p + key.size() <= pool_.size(); p += 4) {
            if (pool_.compare(p, key.size(), key) == 0) {
                at = p;
                break;
            }
        }
        if (at == pool_.size()) {
            for (std::size_t overlap = key.size() - 4; overlap > 0; overlap -= 4) {
                if (pool_.size() >= overlap &&
                    pool_.compare(pool_.size() - overlap, overlap, key, 0, overlap) == 0) {
                    at = pool_.size() - overlap;
                    break;
                }
            }
            pool_.append(key, pool_.size() - at, std::string::npos);
        }
        seen_.emplace(key, at / 4);
        return at / 4;
    }

    const std::string& pool() const { return pool_; }

private:
    const std::vector<unsigned char>& bytes_;
    std::map<std::string, std::size_t> seen_;
    std::string pool_;
};

// ByteBlock is a block of bytes' parts before they are written: the BMP's leaf numbers (none
// where the BMP is paged), the middles (byteLeavesPerChunk leaf numbers each), the pages
// (pageEntries middle numbers each) and the planes' page numbers.
struct ByteBlock {
    std::vector<std::size_t> bmpIndex;
    std::vector<std::size_t> middles;
    std::size_t middleCount = 0;
    std::vector<std::size_t> pages;
    std::size_t pageCount = 0;
    std::vector<std::size_t> planeIndex;
};

// numberByteBlock makes the parts of a block over the code points' bytes, the leaves in leaves.
ByteBlock numberByteBlock(ByteLeaves& leaves, bool pagedBmp) {
    ByteBlock b;
    for (std::uint64_t first = 0; !pagedBmp && first < image::bmpEnd;
         first += image::byteLeafCodepoints) {
        b.bmpIndex.push_back(leaves.of(first));
    }
    std::map<std::vector<std::size_t>, std::size_t> middleSeen;
    std::map<std::vector<std::size_t>, std::size_t> pageSeen;
    // Planes 1 to 16 (0 to 16 where the BMP is paged), then one past them, whose code points lie
    // at and above the limit: 0.
    for (std::uint64_t plane = pagedBmp ? 0 : 1; plane <= 17; ++plane) {
        std::vector<std::size_t> page;
        for (std::uint64_t c = 0; c < image::pageEntries; ++c) {
            const std::uint64_t first = (plane << 16) + (c << image::chunkShift);
            std::vector<std::size_t> middle;
            for (std::size_t j = 0; j < image::byteLeavesPerChunk; ++j) {
                middle.push_back(leaves.of(first + j * image::byteLeafCodepoints));
            }
            const auto found = middleSeen.find(middle);
            if (found != middleSeen.end()) {
                page.push_back(found->second);
                continue;
            }
            page.push_back(middleSeen.size());
            middleSeen.emplace(middle, middleSeen.size());
            b.middles.insert(b.middles.end(), middle.begin(), middle.end());
        }
        const auto found = pageSeen.find(page);
        if (found != pageSeen.end()) {
            b.planeIndex.push_back(found->second);
            continue;
        }
        b.planeIndex.push_back(pageSeen.size());
        pageSeen.emplace(page, pageSeen.size());
        b.pages.insert(b.pages.end(), page.begin(), page.end());
    }
    b.middleCount = middleSeen.size();
    b.pageCount = pageSeen.size();
    return b;
}

} // namespace

void appendValueAccelerator(std::vector<unsigned char>& image,
                            const std::vector<image::Range>& ranges, bool pagedBmp) {
    // The whole code space, so that no value needs a search.
    const std::uint32_t limit = 0x110000;
    std::vector<unsigned char> bytes(limit, 0);
    for (const image::Range& r : ranges) {
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{r.start} + r.length, limit);
        for (auto c = static_cast<std::size_t>(r.start); c < end; ++c) {
            bytes[c] = r.props;
        }
    }
    // Leaves and middles in the order they first appear, the leaves of the BMP first.
    ByteLeaves leaves(bytes);
    const ByteBlock b = numberByteBlock(leaves, pagedBmp);
    const std::string& pool = leaves.pool();
    const bool pastTheCodeSpace =
        !ranges.empty() && std::uint64_t{ranges.back().start} + ranges.back().length > limit;
    if (pool.size() / 4 > image::maxByteLeaves || b.middleCount > image::maxByteMiddles ||
        pastTheCodeSpace) {
        // More than a block of bytes can number, or values past U+10FFFF: one of bits answers.
        appendAccelerator(image, ranges);
        return;
    }
    const image::BlockLayout layout = image::byteBlockLayout(
        static_cast<std::uint32_t>(pool.size() / 4), static_cast<std::uint32_t>(b.middleCount),
        static_cast<std::uint32_t>(b.pageCount), pagedBmp);
    unsigned char* block =
        startBlock(image, layout, 8, 1, pagedBmp ? image::pagedByteLeaves : image::byteLeaves,
                   limit, pool.size() / 4, b.middleCount, b.pageCount);
    const auto write16 = [](unsigned char* at, const std::vector<std::size_t>& entries) {
        for (const std::size_t n : entries) {
            *at++ = static_cast<unsigned char>(n);
            *at++ = static_cast<unsigned char>(n >> 8);
        }
    };
    const auto write8 = [](unsigned char* at, const std::vector<std::size_t>& entries) {
        for (const std::size_t n : entries) {
            *at++ = static_cast<unsigned char>(n);
        }
    };
    write16(block + layout.index, b.bmpIndex);
    write8(block + layout.chunkIndex, b.planeIndex);
    write8(block + layout.upperLeaves, b.pages);
    write16(block + layout.middles, b.middles);
    std::copy(pool.begin(), pool.end(), block + layout.leaves);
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

void appendValuesDescription(std::vector<unsigned char>& image, std::string_view unicodeVersion,
                             std::string_view property,
                             const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<unsigned char> payload = {image::valuesDescriptionVersion};
    const auto text = [&payload](std::string_view t) {
        payload.push_back(static_cast<unsigned char>(t.size()));
        payload.insert(payload.end(), t.begin(), t.end());
    };
    text(unicodeVersion);
    text(property);
    payload.push_back(static_cast<unsigned char>(values.size() - 1));
    for (const auto& [longName, shortName] : values) {
        text(longName);
        text(shortName);
    }
    appendPart(image, image::descriptionSignature, payload);
}

} // namespace tools
} // namespace tavo
