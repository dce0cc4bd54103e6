// displayWidth and spanColumns on arbitrary text. The first byte of an input chooses the table
// (the built-in one, the shipped out/width.bin as an image with ambiguous code points narrow or
// wide, or props.bin, which is not a table of display width classes and answers 0) and the next
// two a column limit; the rest is the text, as UTF-8 and, read in pairs of bytes, as UTF-16, each
// in a buffer of its own size. The width of a text is the sum of its clusters' widths; the span
// for a limit ends at a cluster boundary, its width is at most the limit, and one more cluster
// would pass it; the UTF-8 text written as UTF-16 has the same columns; with the shipped table
// and ambiguous narrow, the answers are the built-in ones.
#include "memory_file.h"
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

struct Tables {
    Bytes widths = readTable(TAVO_SOURCE_DIR "/out/width.bin");
    Bytes props = readTable(TAVO_SOURCE_DIR "/out/props.bin");
    tavo::PropTable width{nullptr};
    tavo::PropTable other{nullptr};
    Tables() {
        require(width.loadImage(widths.data(), widths.size()), "out/width.bin loads");
        require(other.loadImage(props.data(), props.size()), "out/props.bin loads");
    }
};

// Measure is one way to measure: the built-in table, or a table and an ambiguous width.
struct Measure {
    const tavo::PropTable* table;
    tavo::AmbiguousWidth ambiguous;

    template <typename View>
    std::size_t width(View text) const {
        return table == nullptr ? tavo::displayWidth(text)
                                : tavo::displayWidth(*table, text, ambiguous);
    }
    template <typename View>
    std::size_t span(View text, std::size_t columns) const {
        return table == nullptr ? tavo::spanColumns(text, columns)
                                : tavo::spanColumns(*table, text, columns, ambiguous);
    }
};

template <typename View>
void checkText(const Measure& m, View text, std::size_t limit, bool answersZero) {
    if (answersZero) {
        require(m.width(text) == 0 && m.span(text, limit) == 0,
                "a table of another kind answers 0");
        return;
    }
    // The clusters, and the width as their sum.
    std::vector<std::size_t> ends{0};
    std::size_t sum = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = tavo::spanGrapheme(text.substr(pos));
        require(n > 0, "a cluster has a length");
        sum += m.width(text.substr(pos, n));
        pos += n;
        ends.push_back(pos);
    }
    const std::size_t whole = m.width(text);
    require(whole == sum, "a text is as wide as its clusters together");
    for (const std::size_t columns :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, limit, whole, whole + 1}) {
        const std::size_t end = m.span(text, columns);
        std::size_t k = 0;
        while (k < ends.size() && ends[k] < end) {
            ++k;
        }
        require(k < ends.size() && ends[k] == end, "a span ends at a cluster boundary");
        require(m.width(text.substr(0, end)) <= columns, "a span fits its columns");
        if (end < text.size()) {
            require(m.width(text.substr(0, ends[k + 1])) > columns,
                    "one more cluster would not fit");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tables tables;
    if (size < 3) {
        return 0;
    }
    const unsigned choice = data[0] % 4;
    const std::size_t limit = (std::size_t{data[1]} << 8 | data[2]) % 512;
    const Measure measures[] = {{nullptr, tavo::AmbiguousWidth::narrow},
                                {&tables.width, tavo::AmbiguousWidth::narrow},
                                {&tables.width, tavo::AmbiguousWidth::wide},
                                {&tables.other, tavo::AmbiguousWidth::narrow}};
    const Measure& m = measures[choice];
    const bool zero = choice == 3;

    // The text in buffers of its own size, so that a read past it is the sanitizer's finding.
    const std::vector<char> utf8(data + 3, data + size);
    const std::string_view text8(utf8.data(), utf8.size());
    std::vector<char16_t> utf16((size - 3) / 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        utf16[i] = static_cast<char16_t>(data[3 + 2 * i] | data[4 + 2 * i] << 8);
    }
    const std::u16string_view text16(utf16.data(), utf16.size());
    checkText(m, text8, limit, zero);
    checkText(m, text16, limit, zero);
    // The UTF-8 text as UTF-16, an ill-formed sequence as an unpaired surrogate: the same
    // columns, and spans of the same columns.
    std::vector<char16_t> converted;
    for (std::size_t pos = 0; pos < text8.size();) {
        const std::uint32_t cp = tavo::decodeUtf8(text8, pos);
        if (cp == tavo::illFormed) {
            converted.push_back(0xD800);
        } else if (cp >= 0x10000) {
            converted.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            converted.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            converted.push_back(static_cast<char16_t>(cp));
        }
    }
    const std::u16string_view same(converted.data(), converted.size());
    require(m.width(same) == m.width(text8), "UTF-8 and UTF-16 agree");
    require(m.width(same.substr(0, m.span(same, limit))) ==
                m.width(text8.substr(0, m.span(text8, limit))),
            "UTF-8 and UTF-16 spans agree");
    if (choice == 1) {
        require(m.width(text8) == tavo::displayWidth(text8) &&
                    m.span(text8, limit) == tavo::spanColumns(text8, limit),
                "the shipped table answers as the built-in one");
    }
    return 0;
}
