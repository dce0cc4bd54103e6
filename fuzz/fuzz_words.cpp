// The loops tavo::words and tavo::graphemes held to the span loops on arbitrary text. The first
// byte of an input chooses a table: the built-in ones, the shipped out/word.bin and
// out/grapheme.bin as images, their entries and description alone (no block), or props.bin (a
// table of neither); the rest is the text, as UTF-8 and, read in pairs of bytes, as UTF-16, each
// in a buffer of its own size. The loops must give exactly the segments (and the word-likeness)
// that spanWord, isWordLike and spanGrapheme give from each segment's start, and those must split
// the text, an ill-formed sequence being a segment of its own.
#include "accelerator.h"
#include "memory_file.h"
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

Bytes readTable(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// entriesAlone is a table's entries and description, without its block.
Bytes entriesAlone(const Bytes& image) {
    const tavo::image::TableShape shape = tavo::image::checkTable(image.data(), image.size());
    const tavo::image::Accelerator block = tavo::image::checkAccelerator(
        image.data(), image.size(), shape, tavo::image::BitCheck::full);
    require(block.ok(), "the shipped table has a block");
    Bytes out(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(shape.entriesEnd));
    out.insert(out.end(),
               image.begin() + static_cast<std::ptrdiff_t>(shape.entriesEnd + block.size),
               image.end());
    return out;
}

struct Tables {
    // Pairs of a table of word classes and one of grapheme classes.
    Bytes images[5];
    tavo::PropTable tables[5] = {tavo::PropTable(nullptr), tavo::PropTable(nullptr),
                                 tavo::PropTable(nullptr), tavo::PropTable(nullptr),
                                 tavo::PropTable(nullptr)};
    Tables() {
        images[0] = readTable(TAVO_SOURCE_DIR "/out/word.bin");
        images[1] = readTable(TAVO_SOURCE_DIR "/out/grapheme.bin");
        images[2] = entriesAlone(images[0]);
        images[3] = entriesAlone(images[1]);
        images[4] = readTable(TAVO_SOURCE_DIR "/out/props.bin");
        for (int i = 0; i < 5; ++i) {
            require(tables[i].loadImage(images[i].data(), images[i].size()), "a table loads");
        }
        require(tables[2].valueProperty() == "Word_Break_Class" &&
                    tables[3].valueProperty() == "Grapheme_Cluster_Class",
                "the tables without a block keep their descriptions");
    }
};

template <typename Text>
void check(const tavo::PropTable* words, const tavo::PropTable* graphemes, Text text) {
    // The words: the loop's segments, each the span's from where it starts.
    std::size_t pos = 0;
    const auto oneWord = [&](const auto& w) {
        require(w.text.data() == text.data() + pos && !w.text.empty(),
                "a word follows the one before");
        const Text rest = text.substr(pos);
        const std::size_t n =
            words != nullptr ? tavo::spanWord(*words, rest) : tavo::spanWord(rest);
        require(n == w.text.size(), "the loop's word is the span's");
        const bool like =
            words != nullptr ? tavo::isWordLike(*words, w.text) : tavo::isWordLike(w.text);
        require(like == w.isWordLike, "the loop's word-likeness is isWordLike's");
        std::size_t next = 0;
        const std::uint32_t cp = [&] {
            if constexpr (sizeof(typename Text::value_type) == 1) {
                return tavo::decodeUtf8(rest, next);
            } else {
                return tavo::decodeUtf16(rest, next);
            }
        }();
        require(cp != tavo::illFormed || n == next, "an ill-formed sequence is a word alone");
        pos += n;
    };
    if (words != nullptr) {
        for (const auto& w : tavo::words(*words, text)) {
            oneWord(w);
        }
    } else {
        for (const auto& w : tavo::words(text)) {
            oneWord(w);
        }
    }
    require(pos == text.size(), "the words split the whole text");
    // The clusters.
    pos = 0;
    const auto oneCluster = [&](Text g) {
        require(g.data() == text.data() + pos && !g.empty(), "a cluster follows the one before");
        const Text rest = text.substr(pos);
        const std::size_t n =
            graphemes != nullptr ? tavo::spanGrapheme(*graphemes, rest) : tavo::spanGrapheme(rest);
        require(n == g.size(), "the loop's cluster is the span's");
        pos += n;
    };
    if (graphemes != nullptr) {
        for (const Text g : tavo::graphemes(*graphemes, text)) {
            oneCluster(g);
        }
    } else {
        for (const Text g : tavo::graphemes(text)) {
            oneCluster(g);
        }
    }
    require(pos == text.size(), "the clusters split the whole text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tables tables;
    if (size == 0) {
        return 0;
    }
    const unsigned choice = data[0] % 4u;
    const tavo::PropTable* words = choice == 0   ? nullptr
                                   : choice == 1 ? &tables.tables[0]
                                   : choice == 2 ? &tables.tables[2]
                                                 : &tables.tables[4];
    const tavo::PropTable* graphemes = choice == 0   ? nullptr
                                       : choice == 1 ? &tables.tables[1]
                                       : choice == 2 ? &tables.tables[3]
                                                     : &tables.tables[4];
    const std::vector<char> text(data + 1, data + size);
    check(words, graphemes, std::string_view(text.data(), text.size()));
    std::vector<char16_t> text16((size - 1) / 2);
    for (std::size_t i = 0; i < text16.size(); ++i) {
        text16[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    }
    check(words, graphemes, std::u16string_view(text16.data(), text16.size()));
    return 0;
}
