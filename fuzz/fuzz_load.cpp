// Loads arbitrary bytes as a table image, in place. Where they form a well-formed table, every
// answer must equal the plain reference lookup's, which reads the entries only, whatever follows
// them (an accelerator block, a damaged one, other bytes); where they don't, loadImage must refuse
// them and every answer be 0. Where a block checks, every code point of two of its leaves, chosen
// by the input, is asked for its byte and each of its 8 bits, so that a fault of the inline read
// shows on large tables too. libFuzzer hands over exactly size bytes, so under AddressSanitizer
// any read past the image is a finding.
#include "accelerator.h"
#include "memory_file.h"
#include "reference_lookup.h"
#include "table_parts.h"
#include "tavo.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tavo::PropTable table(nullptr);
    // loadImage judges the image with checkTable, whose verdict fuzz_check holds to the tool's.
    const bool loaded = table.loadImage(data, size);
    require(table.isLoaded() == loaded, "isLoaded tells whether the image was accepted");

    const std::vector<tavo::reference::Range> ranges =
        loaded ? tavo::reference::decodeAll(data, tavo::reference::countOf(data))
               : std::vector<tavo::reference::Range>{};
    static std::vector<std::uint32_t> probes;
    probes.assign({0, 1, 0x41, 0x7F, 0x80, 0x10FFFF, 0xFFFFFFFE, 0xFFFFFFFF});
    const auto addEdges = [](const tavo::reference::Range& r) {
        const std::uint32_t last = r.start + (r.length - 1);
        for (std::uint32_t cp : {r.start - 1, r.start, r.start + r.length / 2, last, last + 1}) {
            probes.push_back(cp);
        }
    };
    // The edges of entries and a point inside each: of every entry in a small table, of 32
    // spread evenly over a large one, and of the last entry always.
    const std::size_t stride = ranges.size() / 32 + 1;
    for (std::size_t i = 0; i < ranges.size(); i += stride) {
        addEdges(ranges[i]);
    }
    if (!ranges.empty()) {
        addEdges(ranges.back());
    }
    // A few code points taken from the input itself.
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        probes.push_back(std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 |
                         std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24);
    }
    // A description that passed its checks names each value or bit once: every name finds what
    // it names (a name of separators alone, whose loose form is empty, finds nothing), and a
    // table of values names no bits.
    if (!table.valueProperty().empty()) {
        for (unsigned v = 0; v < 256; ++v) {
            for (const std::string_view name : {table.valueName(v), table.valueShortName(v)}) {
                require(!tavo::image::looseEqual(name, name) || table.findValue(name) == v,
                        "a value's name finds that value");
            }
        }
        require(table.propertyName(0).empty() &&
                    table.findProperty("alphanumeric") == tavo::noProperty,
                "a table of values names no bits");
    } else {
        for (unsigned bit = 0; bit < 8; ++bit) {
            const std::string_view name = table.propertyName(bit);
            require(!tavo::image::looseEqual(name, name) || table.findProperty(name) == bit,
                    "a bit's name finds that bit");
        }
        require(table.findValue("alphanumeric") == tavo::noValue, "a table of bits has no values");
    }
    // The block answers without a search: whole leaves cost little however large the table is.
    const tavo::image::TableShape shape = tavo::image::checkTable(data, size);
    const tavo::image::Accelerator block =
        loaded ? tavo::image::checkAccelerator(data, size, shape) : tavo::image::Accelerator{};
    if (block.ok()) {
        // Where the block ends and the entries past it answer.
        for (const std::uint32_t cp : {block.limit - 1, block.limit, block.limit + 1}) {
            const unsigned want = tavo::reference::find(ranges, cp);
            require(table.getProps(cp) == want,
                    "getProps at the block's limit equals the reference");
        }
    }
    if (block.ok() && size >= 2) {
        const std::uint32_t leaves = block.limit >> tavo::image::leafShift;
        for (const std::uint32_t pick : {std::uint32_t{data[size - 1]} << 8 | data[size - 2],
                                         std::uint32_t{data[0]} ^ std::uint32_t{data[size / 2]}}) {
            const std::uint32_t first = (pick % leaves) << tavo::image::leafShift;
            for (std::uint32_t cp = first; cp < first + tavo::image::leafCodepoints; ++cp) {
                const unsigned want = tavo::reference::find(ranges, cp);
                require(table.getProps(cp) == want, "getProps in the block equals the reference");
                for (unsigned bit = 0; bit < 8; ++bit) {
                    require(table.hasProperty(cp, bit) == (((want >> bit) & 1u) != 0),
                            "hasProperty in the block equals the reference lookup's bit");
                }
            }
        }
    }
    // A compact table is walked from its first entry for every code point: the larger it is, the
    // fewer code points each input asks (spread over all the kinds above), so that the walking per
    // input stays about the same.
    const std::size_t asked =
        std::min(probes.size(), std::max<std::size_t>(2, 1024 / (ranges.size() + 1)));
    for (std::size_t i = 0; i < asked; ++i) {
        const std::uint32_t cp = probes[i * probes.size() / asked];
        const unsigned want = tavo::reference::find(ranges, cp);
        require(table.getProps(cp) == want, "getProps equals the reference lookup");
        // One bit per code point, a different one from probe to probe (a table without a block
        // is searched again for it).
        const unsigned bit = (cp ^ (cp >> 3)) & 7u;
        require(table.hasProperty(cp, bit) == (((want >> bit) & 1u) != 0),
                "hasProperty equals the reference lookup's bit");
    }
    // Any table that loads may be given to the normalization functions: whatever classes and
    // decompositions it holds, they read nothing outside it (AddressSanitizer) and end.
    static const std::string text =
        "e\xCC\x81\xCC\xA7 \xE1\x84\x80\xE1\x85\xA1 \xC3\xA9\xEF\xAC\x80\xF0\xAF\xA0\x80";
    const std::string nfc = tavo::toNFC(table, text);
    require(nfc.size() <= 4 * text.size(), "toNFC ends");
    static_cast<void>(tavo::isNFC(table, text));
    static_cast<void>(tavo::isNFC(table, std::u16string_view(u"e\u0301\u1100\u1161\xD800")));
    static_cast<void>(tavo::combiningClass(table, 0x301));
    return 0;
}
