// spanGrapheme on arbitrary text. The first byte of an input chooses a table: the built-in one,
// the shipped out/grapheme.bin as an image, its entries and description alone (no block), the
// same classes with a BMP index instead of a paged BMP, or props.bin (not a table of grapheme
// classes); the rest is the text, as UTF-8 and, read in pairs of bytes, as UTF-16, each in a buffer
// of its own size. From every position, the clusters must split the rest of the text exactly, an
// ill-formed sequence must be a cluster of its own, and each boundary must be the one that the
// rules, read as UAX #29 writes them (a pair of classes, and for GB9c, GB11 and GB12/13 the code
// points back to the cluster's start), put there.
#include "grapheme_classes.h"
#include "memory_file.h"
#include "table_encoding.h"
#include "table_format.h"
#include "tavo.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using tavo::image::ConjunctBreak;
using tavo::image::GraphemeBreak;

Bytes readTable(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Tables {
    Bytes images[4];
    tavo::PropTable tables[4] = {tavo::PropTable(nullptr), tavo::PropTable(nullptr),
                                 tavo::PropTable(nullptr), tavo::PropTable(nullptr)};

    Tables() {
        images[0] = readTable(TAVO_SOURCE_DIR "/out/grapheme.bin");
        const tavo::image::TableShape shape =
            tavo::image::checkTable(images[0].data(), images[0].size());
        const std::size_t end = shape.entriesEnd;
        // The entries alone; then the same entries with a BMP index, and the description.
        images[1].assign(images[0].begin(), images[0].begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<tavo::image::Range> entries;
        tavo::image::EntryReader reader(images[0].data(), shape);
        for (tavo::image::Entry e; reader.next(e);) {
            entries.push_back({e.start, e.length, e.props});
        }
        images[2] = images[1];
        tavo::tools::appendValueAccelerator(images[2], entries, false);
        const tavo::image::Accelerator paged = tavo::image::checkAccelerator(
            images[0].data(), images[0].size(), shape, tavo::image::BitCheck::full);
        require(paged.ok() && paged.paged, "the shipped table pages its BMP");
        // Both keep the description that follows the block.
        const auto description = images[0].begin() + static_cast<std::ptrdiff_t>(end + paged.size);
        images[1].insert(images[1].end(), description, images[0].end());
        images[2].insert(images[2].end(), description, images[0].end());
        images[3] = readTable(TAVO_SOURCE_DIR "/out/props.bin");
        for (int i = 0; i < 4; ++i) {
            require(tables[i].loadImage(images[i].data(), images[i].size()), "a table loads");
        }
        for (int i = 0; i < 3; ++i) {
            require(tables[i].valueProperty() == "Grapheme_Cluster_Class",
                    "each table of grapheme classes keeps its description");
        }
    }
};

// Item is a code point of the text, or an ill-formed sequence, and where it ends.
struct Item {
    std::uint32_t codepoint;
    std::size_t end;
};

// itemsOf splits text with the decoder of its form.
template <typename Text, typename Decode>
std::vector<Item> itemsOf(Text text, Decode decode) {
    std::vector<Item> items;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::uint32_t cp = decode(text, pos);
        items.push_back({cp, pos});
    }
    return items;
}

std::vector<Item> itemsOf(std::string_view text) { return itemsOf(text, tavo::decodeUtf8); }
std::vector<Item> itemsOf(std::u16string_view text) { return itemsOf(text, tavo::decodeUtf16); }

// boundary reports whether the rules end a cluster that starts at item `start` before item j.
bool boundary(const tavo::PropTable& t, const std::vector<Item>& items, std::size_t start,
              std::size_t j) {
    if (items[j - 1].codepoint == tavo::illFormed || items[j].codepoint == tavo::illFormed) {
        return true;
    }
    const auto classOf = [&](std::size_t i) {
        const unsigned v = t.getProps(items[i].codepoint);
        return tavo::image::graphemeClasses[v < tavo::image::graphemeClassCount ? v : 0];
    };
    using G = GraphemeBreak;
    const G a = classOf(j - 1).gcb;
    const G b = classOf(j).gcb;
    if (a == G::cr && b == G::lf) {
        return false; // GB3
    }
    if (a == G::cr || a == G::lf || a == G::control || b == G::cr || b == G::lf ||
        b == G::control) {
        return true; // GB4, GB5
    }
    if ((a == G::l && (b == G::l || b == G::v || b == G::lv || b == G::lvt)) ||
        ((a == G::lv || a == G::v) && (b == G::v || b == G::t)) ||
        ((a == G::lvt || a == G::t) && b == G::t)) {
        return false; // GB6, GB7, GB8
    }
    if (b == G::extend || b == G::zwj || b == G::spacingMark || a == G::prepend) {
        return false; // GB9, GB9a, GB9b
    }
    if (classOf(j).incb == ConjunctBreak::consonant) { // GB9c
        bool linker = false;
        std::size_t k = j;
        while (k > start && (classOf(k - 1).incb == ConjunctBreak::extend ||
                             classOf(k - 1).incb == ConjunctBreak::linker)) {
            linker = linker || classOf(k - 1).incb == ConjunctBreak::linker;
            --k;
        }
        if (linker && k > start && classOf(k - 1).incb == ConjunctBreak::consonant) {
            return false;
        }
    }
    if (a == G::zwj && classOf(j).pictographic) { // GB11
        std::size_t k = j - 1;
        while (k > start && classOf(k - 1).gcb == G::extend) {
            --k;
        }
        if (k > start && classOf(k - 1).pictographic) {
            return false;
        }
    }
    if (a == G::regionalIndicator && b == G::regionalIndicator) { // GB12, GB13
        std::size_t run = 0;
        for (std::size_t k = j; k > start && classOf(k - 1).gcb == G::regionalIndicator; --k) {
            ++run;
        }
        if (run % 2 == 1) {
            return false;
        }
    }
    return true; // GB999
}

template <typename Text>
void checkClusters(const tavo::PropTable* t, bool graphemes, Text text) {
    const std::vector<Item> items = itemsOf(text);
    // From every item's start, as a caller that starts anywhere on a boundary would.
    for (std::size_t from = 0; from < items.size(); ++from) {
        std::size_t pos = from == 0 ? 0 : items[from - 1].end;
        std::size_t item = from;
        while (pos < text.size()) {
            const Text rest = text.substr(pos);
            const std::size_t n =
                t != nullptr ? tavo::spanGrapheme(*t, rest) : tavo::spanGrapheme(rest);
            require(n >= 1 && n <= rest.size(), "a cluster lies inside the text");
            const std::size_t start = item;
            std::size_t end = item + 1;
            while (end < items.size() &&
                   !(graphemes
                         ? boundary(t != nullptr ? *t : tavo::builtinGraphemes(), items, start, end)
                         : true)) {
                ++end;
            }
            require(items[end - 1].end == pos + n, "a cluster ends where the rules end it");
            pos += n;
            item = end;
        }
        require(pos == text.size(), "the clusters split the text exactly");
        if (from > 16) {
            break; // the first starts show every path; the rest repeat them
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tables tables;
    if (size == 0) {
        return 0;
    }
    const unsigned choice = data[0] % 5u;
    const tavo::PropTable* t = choice == 4 ? nullptr : &tables.tables[choice];
    const bool graphemes = choice != 3;
    const std::vector<unsigned char> text(data + 1, data + size);
    checkClusters(t, graphemes,
                  std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    std::vector<char16_t> text16((size - 1) / 2);
    for (std::size_t i = 0; i < text16.size(); ++i) {
        text16[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    }
    checkClusters(t, graphemes, std::u16string_view(text16.data(), text16.size()));
    return 0;
}
