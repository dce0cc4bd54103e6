// The spans and decoders on arbitrary text. The first byte of an input chooses a table (the
// shipped props.bin or identifier.bin, with their blocks or their entries alone) and a bit (0 to
// 9); the rest is the text, as UTF-8 and, read in pairs of bytes, as UTF-16. spanWith, spanWithout
// and spanIdentifier must equal a loop of the decoder and hasProperty that stops at illFormed, at
// every starting position; the decoders must move forward and stay inside the text.
#include "memory_file.h"
#include "reference_spans.h"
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

// The table alone, without what follows its entries.
Bytes entriesOf(const Bytes& img) {
    const tavo::image::TableShape shape = tavo::image::checkTable(img.data(), img.size());
    return Bytes(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(shape.entriesEnd));
}

struct Tables {
    Bytes images[4];
    tavo::PropTable tables[4] = {tavo::PropTable(nullptr), tavo::PropTable(nullptr),
                                 tavo::PropTable(nullptr), tavo::PropTable(nullptr)};

    Tables() {
        images[0] = readTable(TAVO_SOURCE_DIR "/out/props.bin");
        images[1] = readTable(TAVO_SOURCE_DIR "/out/identifier.bin");
        images[2] = entriesOf(images[0]);
        images[3] = entriesOf(images[1]);
        for (int i = 0; i < 4; ++i) {
            require(tables[i].loadImage(images[i].data(), images[i].size()),
                    "a shipped table loads");
        }
    }
};

// The decoders move forward inside the text, from every position.
template <typename Text>
void checkDecoder(Text text) {
    for (std::size_t from = 0; from < text.size(); ++from) {
        std::size_t pos = from;
        tavo::reference::decode(text, pos);
        require(pos > from && pos <= text.size(), "a decoder moves forward inside the text");
    }
}

template <typename Text>
void checkSpans(const tavo::PropTable& t, Text text, unsigned bit) {
    checkDecoder(text);
    for (std::size_t from = 0; from <= text.size(); ++from) {
        const Text s = text.substr(from);
        require(tavo::spanWith(t, s, bit) == tavo::reference::span(t, s, bit, true),
                "spanWith equals the loop");
        require(tavo::spanWithout(t, s, bit) == tavo::reference::span(t, s, bit, false),
                "spanWithout equals the loop");
        require(tavo::spanIdentifier(t, s) == tavo::reference::identifier(t, s),
                "spanIdentifier equals the loop");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tables tables;
    if (size == 0) {
        return 0;
    }
    const tavo::PropTable& t = tables.tables[data[0] & 3u];
    const unsigned bit = (data[0] >> 2) % 10u;
    // Exactly the input's bytes, in a buffer of their own size, so that a read past the text is
    // AddressSanitizer's finding.
    const std::vector<char> text(data + 1, data + size);
    checkSpans(t, std::string_view(text.data(), text.size()), bit);
    std::vector<char16_t> text16((size - 1) / 2);
    for (std::size_t i = 0; i < text16.size(); ++i) {
        text16[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    }
    checkSpans(t, std::u16string_view(text16.data(), text16.size()), bit);
    return 0;
}
