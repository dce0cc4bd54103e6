// Parses arbitrary text as UnicodeData.txt and as a UCD property file. A rejection names a line of
// the text; an accepted UnicodeData.txt gives ascending ranges of bits 0x01 or 0x02, which must
// encode, in both layouts, to tables that the library accepts and that give back every range, and
// the default layout must have entries of one size; an accepted property file's lines lie within
// U+0000..U+10FFFF, in order first to last, and those of a General_Category file do not overlap.
#include "memory_file.h"
#include "tablekit.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    tavo::tools::ParseError err;
    tavo::tools::PropertyFile file;
    if (tavo::tools::parsePropertyFile(text, file, err)) {
        for (const tavo::tools::PropertyLine& l : file.lines) {
            require(l.first <= l.last && l.last < tavo::tools::codepointLimit,
                    "a property line covers code points in order");
            require(!l.value.empty(), "a property line has a value");
        }
        if (file.generalCategory) {
            std::vector<tavo::tools::PropertyLine> sorted = file.lines;
            std::sort(sorted.begin(), sorted.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t i = 1; i < sorted.size(); ++i) {
                require(sorted[i].first > sorted[i - 1].last,
                        "a General_Category file gives a code point one value");
            }
        }
    } else {
        require(!err.message.empty(), "a rejection says why");
        require(err.line <= lines, "a rejection names a line of the text");
    }
    std::vector<tavo::tools::CodeRange> categories;
    if (!tavo::tools::parseUnicodeData(text, categories, err)) {
        require(!err.message.empty(), "a rejection says why");
        require(err.line <= lines, "a rejection names a line of the text");
        return 0;
    }
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const tavo::tools::CodeRange& r = categories[i];
        require(r.first <= r.last && r.last < tavo::tools::codepointLimit,
                "a range covers code points in order");
        require(r.mask == 0x01 || r.mask == 0x02, "a category gives bit 0x01 or 0x02");
        require(i == 0 || r.first > categories[i - 1].last, "ranges ascend and do not overlap");
    }
    const std::vector<tavo::image::Range> ranges = tavo::tools::combineRanges(categories);
    for (tavo::tools::Encoding layout :
         {tavo::tools::Encoding::fixed, tavo::tools::Encoding::compact}) {
        const std::vector<unsigned char> image = tavo::tools::encodeTable(ranges, layout);
        const tavo::image::TableShape shape = tavo::image::checkTable(image.data(), image.size());
        require(shape.ok(), "a built table is well-formed");
        require(layout != tavo::tools::Encoding::fixed || ranges.empty() ||
                    shape.layout.startWidth != 0,
                "the default build has entries of one size");
        require(tavo::tools::readRanges(image.data(), shape) == ranges,
                "the table gives back every range and no other");
    }
    return 0;
}
