#include "tablekit.h"

#include "general_category.h"

#include <algorithm>
#include <array>

namespace tavo {
namespace tools {
namespace {

// The control characters that are whitespace although their General_Category is Cc.
constexpr CodeRange whitespaceControls[] = {
    {0x09, 0x0D, image::whitespaceMask},
    {0x1C, 0x1F, image::whitespaceMask},
    {0x85, 0x85, image::whitespaceMask},
};

// Input is one input of build, as what it turned out to be.
struct Input {
    const InputText* source = nullptr;
    bool unicodeData = false;
    std::vector<CodeRange> categories; // from a UnicodeData.txt
    PropertyFile file;                 // from a property file
};

} // namespace

std::vector<image::Range> combineRanges(const std::vector<CodeRange>& ranges) {
    // A sweep over the ends of the ranges, with a count per bit of the ranges that hold the
    // code points from one end to the next.
    struct Edge {
        std::uint64_t at;
        std::uint8_t mask;
        bool opens;
    };
    std::vector<Edge> edges;
    edges.reserve(2 * ranges.size());
    for (const CodeRange& r : ranges) {
        if (r.mask != 0) {
            edges.push_back({r.first, r.mask, true});
            edges.push_back({std::uint64_t{r.last} + 1, r.mask, false});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::array<std::size_t, 8> open{};
    std::vector<image::Range> out;
    std::uint8_t current = 0;
    std::uint64_t since = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const std::uint64_t at = edges[i].at;
        for (; i < edges.size() && edges[i].at == at; ++i) {
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (((unsigned{edges[i].mask} >> bit) & 1u) != 0) {
                    open[bit] = edges[i].opens ? open[bit] + 1 : open[bit] - 1;
                }
            }
        }
        std::uint8_t now = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            now = static_cast<std::uint8_t>(now | (open[bit] != 0 ? 1u << bit : 0u));
        }
        if (now == current) {
            continue;
        }
        if (current != 0) {
            out.push_back({static_cast<std::uint32_t>(since),
                           static_cast<std::uint32_t>(at - since), current});
        }
        current = now;
        since = at;
    }
    return out;
}

std::string inputUnicodeVersion(std::string_view text) {
    // "# DerivedCoreProperties-18.0.0.txt", as the UCD's files begin.
    std::size_t pos = 0;
    std::string_view line;
    if (!nextLine(text, pos, line) || line.rfind("# ", 0) != 0) {
        return "";
    }
    line.remove_prefix(2);
    const std::size_t dash = line.find('-');
    const std::size_t dot = line.find(".txt");
    if (dash == std::string_view::npos || dot == std::string_view::npos || dot < dash) {
        return "";
    }
    const std::string_view name = line.substr(0, dash);
    const std::string_view version = line.substr(dash + 1, dot - dash - 1);
    const bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    return word && image::isVersionText(version) ? std::string(version) : "";
}

bool buildTable(const std::vector<InputText>& sources, const BuildRequest& request,
                std::vector<unsigned char>& table, std::string& error) {
    const std::vector<BitOption>& bits = request.bits;
    std::vector<Input> inputs;
    inputs.reserve(sources.size());
    for (const InputText& source : sources) {
        Input input;
        input.source = &source;
        input.unicodeData = isUnicodeData(source.text);
        ParseError perr;
        const bool parsed = input.unicodeData
                                ? parseUnicodeData(source.text, input.categories, perr)
                                : parsePropertyFile(source.text, input.file, perr);
        if (!parsed) {
            error = source.path + (perr.line != 0 ? ":" + std::to_string(perr.line) : "") + ": " +
                    perr.message;
            return false;
        }
        inputs.push_back(std::move(input));
    }

    // Bits 0x01 and 0x02 come from General_Category, which exactly one input must give.
    const Input* category = nullptr;
    for (const Input& input : inputs) {
        if (input.unicodeData || input.file.generalCategory) {
            if (category != nullptr) {
                error = "both " + category->source->path + " and " + input.source->path +
                        " give General_Category: give it once";
                return false;
            }
            category = &input;
        }
    }
    // Without it, a table of --bit properties leaves bits 0x01 and 0x02 empty and unnamed.
    if (category == nullptr && bits.empty()) {
        error = "no input gives General_Category and no --bit is asked for: give a "
                "UnicodeData.txt or a DerivedGeneralCategory.txt, or --bit MASK=PROPERTY";
        return false;
    }
    std::vector<CodeRange> ranges;
    if (category != nullptr) {
        ranges = category->unicodeData ? category->categories : categoryRanges(category->file);
        ranges.insert(ranges.end(), std::begin(whitespaceControls), std::end(whitespaceControls));
    }
    for (const BitOption& bit : bits) {
        bool named = false;
        for (const Input& input : inputs) {
            // A line that gives the property a value is not one that a bit can be made of.
            for (const PropertyLine& l : input.file.valued) {
                if (l.value == bit.property) {
                    error = input.source->path + ":" + std::to_string(l.line) + ": --bit " +
                            byteText(bit.mask) + "=" + bit.property + ": " + quoted(bit.property) +
                            " has the value " + quoted(l.field) +
                            " here, but a binary property's lines have two fields";
                    return false;
                }
            }
            if (!input.unicodeData && namesProperty(input.file, bit.property)) {
                named = true;
                appendPropertyRanges(input.file, bit.property, bit.mask, ranges);
            }
        }
        if (!named) {
            error = "--bit " + byteText(bit.mask) + "=" + bit.property +
                    ": no input gives the binary property " + quoted(bit.property);
            return false;
        }
    }

    // The Unicode version: asked for, or the one that the inputs name, which must agree.
    std::string version = request.unicodeVersion;
    if (version.empty()) {
        const InputText* from = nullptr;
        for (const InputText& source : sources) {
            const std::string v = inputUnicodeVersion(source.text);
            if (v.empty()) {
                continue;
            }
            if (from != nullptr && v != version) {
                error = "the inputs are of different Unicode versions: ";
                error += from->path + " of " + version + ", ";
                error += source.path + " of " + v;
                error += " (--unicode-version X.Y.Z names the table's)";
                return false;
            }
            from = &source;
            version = v;
        }
    }

    const std::vector<image::Range> entries = combineRanges(ranges);
    table = encodeTable(entries, request.encoding);
    if (request.accelerator) {
        appendAccelerator(table, entries);
    }
    std::string_view names[image::namedBits] = {};
    if (category != nullptr) {
        names[0] = "alphanumeric";
        names[1] = "whitespace";
    }
    for (const BitOption& bit : bits) {
        unsigned index = 0;
        while ((1u << index) != bit.mask) {
            ++index;
        }
        names[index] = bit.property;
    }
    // The options were checked for names that collide; this holds the table to the rule that
    // its readers apply.
    unsigned used = 0;
    for (const image::Range& e : entries) {
        used |= e.props;
    }
    if (image::checkNames(names, used).rule != image::Naming::ok) {
        error = "the bits' names break the rules of a description (bits 0x01 and 0x02 are "
                "alphanumeric and whitespace; no two bits are named alike)";
        return false;
    }
    appendDescription(table, version, names);
    return true;
}

std::vector<image::Range> collectRanges(const std::vector<std::uint8_t>& props) {
    std::vector<image::Range> ranges;
    const std::size_t n = props.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t p = props[i];
        std::size_t j = i + 1;
        while (j < n && props[j] == p) {
            ++j;
        }
        if (p != 0) {
            ranges.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j - i), p});
        }
        i = j;
    }
    return ranges;
}

} // namespace tools
} // namespace tavo
