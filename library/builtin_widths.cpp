// The table of builtinWidths: out/width.bin compiled into the library, from out/width.inc, which
// this command writes (a test holds the two equal):
//
//   tavo-table embed out/width.bin tavoBuiltinWidths > out/width.inc
//
// A file of its own, so that a static build that never calls the width functions links none of
// it. codePointWidth, displayWidth and spanColumns without a table live here too: they read this
// table's block at addresses fixed when the program links, which the suite holds to what a load
// of the table finds (builtinWidths).
#include "builtin_table.h"
#include "width_rules.h"

#include <algorithm>

#include "../out/width.inc"

TAVO_BUILTIN_TABLE(builtinWidths, tavoBuiltinWidths)

namespace {

static_assert(tavo::builtinWidthsDescribed.size != 0 &&
                  tavoBuiltinWidths[tavo::builtinWidthsDescribed.shape.entriesEnd + 7] ==
                      tavo::image::pagedByteLeaves,
              "the built-in display width classes have a block of paged bytes");

// The block's parts, placed as a load places them.
constexpr tavo::detail::TableData placed() noexcept {
    tavo::detail::TableData d;
    tavo::image::placeValues(d, tavoBuiltinWidths + tavo::builtinWidthsDescribed.shape.entriesEnd);
    return d;
}
constexpr tavo::detail::TableData parts = placed();
constexpr tavo::rules::PagedClasses classes{parts, tavo::detail::bmpPageAt(parts)};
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

// The block of the table, which the chunks are made from.
constexpr const unsigned char* block =
    tavoBuiltinWidths + tavo::builtinWidthsDescribed.shape.entriesEnd;

// The columns of planes 0 to 3 in chunks of 32 code points (detail::WidthChunks), from the
// block: a chunk is two leaves of 16 code points, a pair of a middle's entries, so those pairs
// are the chunks to tell apart, and those of equal columns share their word, two bits a code
// point.
constexpr std::uint64_t leafColumns(std::size_t leaf) noexcept {
    std::uint64_t word = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned c = parts.valueLeaves[4 * leaf + i] & 15U;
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
    const std::size_t pairs = std::min<std::size_t>(
        std::size_t{8} * tavo::detail::loadLE<std::uint32_t>(block + 16), pairCount);
    for (std::size_t p = 0; p < pairs; ++p) {
        const unsigned char* entry = parts.valueMiddles + 4 * p;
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
    const unsigned char* planeIndex = parts.planeIndex - 1;
    constexpr unsigned shift = tavo::detail::widthChunkShift;
    for (std::uint32_t n = 0; n < (tavo::detail::widthChunkEnd >> shift); ++n) {
        const std::uint32_t cp = n << shift;
        const std::size_t middle = tavo::detail::valuePages(
            parts)[(std::size_t{planeIndex[cp >> 16]} << 8) + ((cp >> 8) & 0xFF)];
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
    // The parts of the block of builtinGraphemes' table, placed as builtin_graphemes.cpp places
    // them; the call makes sure that the table is linked and loaded.
    static const rules::PagedClasses found = [] {
        static_cast<void>(builtinGraphemes());
        const image::BuiltinImage& g = image::builtinGraphemesImage;
        detail::TableData d;
        image::placeValues(d, g.bytes + g.shape.entriesEnd);
        return rules::PagedClasses{d, detail::bmpPageAt(d)};
    }();
    return found;
}

const detail::WidthBlock detail::builtinWidthBlock = {&parts, classes.bmpPage};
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
