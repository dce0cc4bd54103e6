// The table of builtinWidths: out/width.bin compiled into the library, from out/width.inc, which
// this command writes (a test holds the two equal):
//
//   tavo-table embed out/width.bin tavoBuiltinWidths > out/width.inc
//
// A file of its own, so that a static build that never calls the width functions links none of
// it. codePointWidth, displayWidth and spanColumns without a table live here too: they read this
// table's block at addresses fixed when the program links, which the suite holds to what a load
// of the table finds (builtinWidths).
#include "builtin_images.h"
#include "tavo.h"
#include "width_rules.h"

#include <algorithm>

namespace {
#include "../out/width.inc"
// Evaluated as the library compiles: a constexpr variable admits nothing else.
constexpr tavo::image::BuiltinImage described =
    tavo::image::describeBuiltinImage(tavoBuiltinWidths, sizeof tavoBuiltinWidths);

// The parts of its block of paged bytes, where the block's header places them.
constexpr const unsigned char* block = tavoBuiltinWidths + described.shape.entriesEnd;
static_assert(described.size != 0 && block[7] == tavo::image::pagedByteLeaves,
              "the built-in display width classes have a block of paged bytes");
constexpr tavo::image::BlockLayout layout = tavo::image::byteBlockLayout(
    tavo::image::readLE32(block + 12), tavo::image::readLE32(block + 16),
    tavo::image::readLE32(block + 20), true);
// As PropTable::Facts holds them: the plane index from plane 1's page.
constexpr const unsigned char* parts[7] = {nullptr,
                                           nullptr,
                                           nullptr,
                                           block + layout.chunkIndex + 1,
                                           block + layout.upperLeaves,
                                           block + layout.middles,
                                           block + layout.leaves};
constexpr tavo::rules::PagedClasses classes{parts, tavo::rules::bmpPage(parts)};
// The columns of each class, as codePointWidth reads them inline.
constexpr bool columnsAgree() noexcept {
    for (unsigned c = 0; c < tavo::image::widthClassCount; ++c) {
        if (static_cast<int>((tavo::detail::widthColumns >> (4 * c)) & 15) - 1 !=
            tavo::widths::columnsOf[c]) {
            return false;
        }
    }
    return tavo::image::widthClassCount <= 16;
}
static_assert(columnsAgree(), "detail::widthColumns holds the columns of each class");

// The columns of planes 0 to 3 in chunks of 32 code points (detail::WidthChunks), from the
// block: a chunk is two leaves of 16 code points, a pair of a middle's entries, so those pairs
// are the chunks to tell apart, and those of equal columns share their word, two bits a code
// point.
constexpr std::uint64_t leafColumns(std::size_t leaf) noexcept {
    std::uint64_t word = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned c = parts[6][4 * leaf + i] & 15U;
        word |= ((tavo::detail::widthColumns >> (4 * c)) & 3) << (2 * i);
    }
    return word;
}

// The middles' pairs of leaves, eight a middle; a block has at most 256 middles.
constexpr std::size_t pairCount = std::size_t{8} << 8;
constexpr std::size_t chunkWords = tavo::detail::widthChunkWords;
struct ChunkFinder {
    std::uint64_t words[chunkWords] = {}; // the distinct chunks' columns, in order
    unsigned chunkOf[pairCount] = {};     // the distinct chunk of each pair of a middle
    std::size_t count = 0;
};

constexpr ChunkFinder findChunks() noexcept {
    ChunkFinder f;
    const std::size_t pairs =
        std::min<std::size_t>(std::size_t{8} * tavo::image::readLE32(block + 16), pairCount);
    for (std::size_t p = 0; p < pairs; ++p) {
        const unsigned char* entry = parts[5] + 4 * p;
        const std::uint64_t w = leafColumns(entry[0] | std::size_t{entry[1]} << 8) |
                                leafColumns(entry[2] | std::size_t{entry[3]} << 8) << 32;
        std::size_t k = 0;
        while (k < f.count && f.words[k] != w) {
            ++k;
        }
        if (k == f.count) {
            if (k == chunkWords) {
                f.count = chunkWords + 1; // too many for a byte's numbers
                return f;
            }
            f.words[f.count++] = w;
        }
        f.chunkOf[p] = static_cast<unsigned>(k);
    }
    return f;
}

constexpr ChunkFinder distinct = findChunks();
static_assert(distinct.count <= chunkWords,
              "detail::widthChunkWords holds the built-in table's distinct chunks of columns");

constexpr tavo::detail::WidthChunks makeChunks() noexcept {
    tavo::detail::WidthChunks c{};
    const unsigned char* planeIndex = parts[3] - 1;
    constexpr unsigned shift = tavo::detail::widthChunkShift;
    for (std::uint32_t n = 0; n < (tavo::detail::widthChunkEnd >> shift); ++n) {
        const std::uint32_t cp = n << shift;
        const std::size_t middle =
            parts[4][(std::size_t{planeIndex[cp >> 16]} << 8) + ((cp >> 8) & 0xFF)];
        c.index[n] = static_cast<unsigned char>(distinct.chunkOf[8 * middle + ((cp >> 5) & 7)]);
    }
    for (std::size_t k = 0; k < distinct.count; ++k) {
        c.columns[k] = distinct.words[k];
    }
    return c;
}
template <typename Unit>
std::size_t walk(const Unit* s, std::size_t n, const std::size_t* limit,
                 std::size_t& columns) noexcept {
    return tavo::widths::measure(tavo::widths::graphemeClasses(), classes, s, n, false, limit,
                                 columns);
}
} // namespace

namespace tavo {

const rules::PagedClasses& widths::graphemeClasses() noexcept {
    // The parts of the block of builtinGraphemes' table, found as builtin_graphemes.cpp finds
    // them; the call makes sure that the table is linked and loaded.
    static const unsigned char* parts[7] = {};
    static const rules::PagedClasses found = [] {
        static_cast<void>(builtinGraphemes());
        const image::BuiltinImage& g = image::builtinGraphemesImage;
        const unsigned char* b = g.bytes + g.shape.entriesEnd;
        const image::BlockLayout l = image::byteBlockLayout(
            image::readLE32(b + 12), image::readLE32(b + 16), image::readLE32(b + 20), true);
        parts[3] = b + l.chunkIndex + 1;
        parts[4] = b + l.upperLeaves;
        parts[5] = b + l.middles;
        parts[6] = b + l.leaves;
        return rules::PagedClasses{parts, rules::bmpPage(parts)};
    }();
    return found;
}

const PropTable& builtinWidths() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinWidths, sizeof tavoBuiltinWidths);
        return t;
    }();
    return table;
}

const detail::WidthBlock detail::builtinWidthBlock = {parts, classes.bmpPage};
constexpr detail::WidthChunks detail::builtinWidthChunks = makeChunks();

std::size_t displayWidth(std::string_view text) noexcept {
    std::size_t columns = 0;
    walk(text.data(), text.size(), nullptr, columns);
    return columns;
}

std::size_t displayWidth(std::u16string_view text) noexcept {
    std::size_t columns = 0;
    walk(text.data(), text.size(), nullptr, columns);
    return columns;
}

std::size_t spanColumns(std::string_view text, std::size_t columns) noexcept {
    std::size_t used = 0;
    return walk(text.data(), text.size(), &columns, used);
}

std::size_t spanColumns(std::u16string_view text, std::size_t columns) noexcept {
    std::size_t used = 0;
    return walk(text.data(), text.size(), &columns, used);
}

} // namespace tavo
