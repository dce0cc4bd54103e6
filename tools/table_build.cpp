#include "build_inputs.h"

#include "general_category.h"
#include "table_parts.h"
#include "width_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>

namespace tavo {
namespace tools {

void parseAliases(std::string_view text, std::vector<std::vector<std::string>>& lines) {
    std::size_t pos = 0;
    std::string_view line;
    while (nextLine(text, pos, line)) {
        line = line.substr(0, line.find('#'));
        std::vector<std::string> fields;
        while (true) {
            const std::size_t semi = line.find(';');
            std::string_view field = line.substr(0, semi);
            while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) {
                field.remove_prefix(1);
            }
            while (!field.empty() &&
                   (field.back() == ' ' || field.back() == '\t' || field.back() == '\r')) {
                field.remove_suffix(1);
            }
            fields.emplace_back(field);
            if (semi == std::string_view::npos) {
                break;
            }
            line.remove_prefix(semi + 1);
        }
        if (fields.size() >= 3) {
            lines.push_back(std::move(fields));
        }
    }
}

namespace {

// The control characters that are whitespace although their General_Category is Cc.
constexpr CodeRange whitespaceControls[] = {
    {0x09, 0x0D, image::whitespaceMask},
    {0x1C, 0x1F, image::whitespaceMask},
    {0x85, 0x85, image::whitespaceMask},
};

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// isAliasesFile reports whether an input is a PropertyValueAliases.txt, by its first line or its
// file name.
bool isAliasesFile(const InputText& source) {
    std::size_t pos = 0;
    std::string_view first;
    nextLine(source.text, pos, first);
    return first.rfind("# PropertyValueAliases", 0) == 0 ||
           baseName(source.path).rfind("PropertyValueAliases", 0) == 0;
}

// optionText writes a --bit option as the command line gives it.
std::string optionText(const BitOption& bit) {
    std::string text = "--bit " + byteText(bit.mask);
    text += '=';
    text += bit.property;
    if (!bit.value.empty()) {
        text += '=';
        text += bit.value;
    }
    return text;
}

// versionNumbers reads the numbers of a version X.Y.Z (isVersionText), each at most 1000 (a
// larger one is read as 1000).
std::array<unsigned, 3> versionNumbers(std::string_view version) {
    std::array<unsigned, 3> n{};
    std::size_t i = 0;
    for (const char c : version) {
        if (c == '.') {
            ++i;
        } else if (i < n.size()) {
            n[i] = std::min(n[i] * 10 + static_cast<unsigned>(c - '0'), 1000u);
        }
    }
    return n;
}

} // namespace

bool versionBefore(const std::string& version, unsigned major, unsigned minor) {
    const std::array<unsigned, 3> n = versionNumbers(version);
    return n[0] < major || (n[0] == major && n[1] < minor);
}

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

std::string versionProblem(std::string_view version) {
    for (const unsigned n : versionNumbers(version)) {
        if (n > 999) {
            return "a Unicode version's numbers are below 1000";
        }
    }
    return "";
}

std::string inputUnicodeVersion(std::string_view text) {
    // "# DerivedCoreProperties-18.0.0.txt", as the UCD's files begin.
    std::size_t pos = 0;
    std::string_view line;
    if (!nextLine(text, pos, line) || line.rfind("# ", 0) != 0) {
        return "";
    }
    line.remove_prefix(2);
    // The version follows the last '-' of the name ("# emoji-data-18.0.0.txt").
    const std::size_t dot = line.find(".txt");
    const std::size_t dash = dot == std::string_view::npos ? dot : line.rfind('-', dot);
    if (dash == std::string_view::npos) {
        return "";
    }
    const std::string_view name = line.substr(0, dash);
    const std::string_view version = line.substr(dash + 1, dot - dash - 1);
    const bool word =
        !name.empty() && name.front() != '-' && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        });
    return word && image::isVersionText(version) ? std::string(version) : "";
}

namespace {

// readInputs reads each input as what it turns out to be: a PropertyValueAliases.txt, a
// UnicodeData.txt or a property file.
bool readInputs(const std::vector<InputText>& sources, std::vector<Input>& inputs,
                std::string& error) {
    inputs.reserve(sources.size());
    for (const InputText& source : sources) {
        Input input;
        input.source = &source;
        if (isAliasesFile(source)) {
            // Names only: it gives no code point anything, and its version is not checked.
            input.aliases = true;
            parseAliases(source.text, input.aliasLines);
            inputs.push_back(std::move(input));
            continue;
        }
        input.unicodeData = isUnicodeData(source.text);
        ParseError perr;
        const bool parsed = input.unicodeData ? parseUnicodeData(source.text, input.categories,
                                                                 perr, &input.categoryOf)
                                              : parsePropertyFile(source.text, input.file, perr);
        if (!parsed) {
            error = source.path + (perr.line != 0 ? ":" + std::to_string(perr.line) : "") + ": " +
                    perr.message;
            return false;
        }
        inputs.push_back(std::move(input));
    }
    return true;
}

// tableVersion gives the table's Unicode version: the one asked for, or the one that every input
// names on its first line.
bool tableVersion(const std::vector<Input>& inputs, const BuildRequest& request,
                  std::string& version, std::string& error) {
    version = request.unicodeVersion;
    if (version.empty()) {
        std::string each;
        bool differ = false;
        for (const Input& input : inputs) {
            if (input.aliases) {
                continue;
            }
            const std::string v = inputUnicodeVersion(input.source->text);
            differ = differ || (!each.empty() && v != version);
            version = each.empty() ? v : version;
            each += (each.empty() ? "" : ", ") + input.source->path + " " +
                    (v.empty() ? "names none" : "of " + v);
        }
        if (differ) {
            error = "the inputs are not of one Unicode version: " + each +
                    " (--unicode-version X.Y.Z names the table's)";
            return false;
        }
    }
    if (const std::string problem = versionProblem(version); !problem.empty()) {
        error = (request.unicodeVersion.empty() ? inputs.front().source->path + ": names"
                                                : std::string("--unicode-version names")) +
                " the Unicode version " + quoted(version) + ": " + problem;
        return false;
    }
    return true;
}

// categoryInput finds the one input that gives General_Category, which bits 0x01 and 0x02 come
// from, or null; two are an error.
bool categoryInput(const std::vector<Input>& inputs, const Input*& category, std::string& error) {
    category = nullptr;
    for (const Input& input : inputs) {
        if (input.aliases || !(input.unicodeData || input.file.generalCategory)) {
            continue;
        }
        if (category != nullptr) {
            error = "both " + category->source->path + " and " + input.source->path +
                    " give General_Category: give it once";
            return false;
        }
        category = &input;
    }
    return true;
}

// appendValueBit appends the ranges of the code points whose value of a property is the one
// that bit asks for, and names the bit by the long names of both, as --value names them.
bool appendValueBit(const std::vector<Input>& inputs, const BitOption& bit,
                    std::vector<CodeRange>& ranges, std::string& name, std::string& error) {
    PropertyValues values;
    if (!readValues(inputs, bit.property, values, error, false)) {
        error.insert(0, optionText(bit) + ": ");
        return false;
    }
    std::size_t number = 0;
    if (!findValueNumber(inputs, values, bit.value, number)) {
        error = optionText(bit) + ": no input gives " + values.property + " the value " +
                quoted(bit.value);
        return false;
    }
    if (!values.names[number].first.empty()) {
        name = values.property + "_" + values.names[number].first;
    }
    if (name.size() > image::maxNameText) {
        error =
            optionText(bit) + ": the bit's name " + quoted(name) + " is longer than 63 characters";
        return false;
    }
    for (std::uint32_t cp = 0; cp < codepointLimit;) {
        std::uint32_t end = cp;
        while (end < codepointLimit && values.numbers[end] == number) {
            ++end;
        }
        if (end > cp) {
            ranges.push_back({cp, end - 1, bit.mask});
            cp = end;
        } else {
            ++cp;
        }
    }
    return true;
}

// appendBinaryBit appends the ranges of the code points that the inputs give the binary
// property that bit asks for.
bool appendBinaryBit(const std::vector<Input>& inputs, const BitOption& bit,
                     std::vector<CodeRange>& ranges, std::string& error) {
    bool given = false;
    for (const Input& input : inputs) {
        // A line that gives the property a value is not one that a bit can be made of.
        for (const PropertyLine& l : input.file.valued) {
            if (sameProperty(l.value, bit.property)) {
                error = input.source->path + ":" + std::to_string(l.line) + ": --bit " +
                        byteText(bit.mask) + "=" + bit.property + ": " + quoted(bit.property) +
                        " has the value " + quoted(l.field) +
                        " here, but a binary property's lines have two fields";
                return false;
            }
        }
        if (!input.unicodeData && namesProperty(input.file, bit.property)) {
            given = true;
            appendPropertyRanges(input.file, bit.property, bit.mask, ranges);
        }
    }
    if (!given) {
        error = "--bit " + byteText(bit.mask) + "=" + bit.property +
                ": no input gives the binary property " + quoted(bit.property);
        return false;
    }
    return true;
}

} // namespace

bool buildBitTable(const BuildInputs& in, const BuildRequest& request,
                   std::vector<unsigned char>& table, std::string& error) {
    const Input* category = nullptr;
    if (!categoryInput(in.inputs, category, error)) {
        return false;
    }
    // Without it, a table of --bit properties leaves bits 0x01 and 0x02 empty and unnamed.
    if (category == nullptr && request.bits.empty()) {
        error = "no input gives General_Category and no --bit is asked for: give a "
                "UnicodeData.txt or a DerivedGeneralCategory.txt, or --bit MASK=PROPERTY";
        return false;
    }
    std::vector<CodeRange> ranges;
    std::string named[image::namedBits]; // the bits' names, as the description gives them
    if (category != nullptr) {
        ranges = category->unicodeData ? category->categories : categoryRanges(category->file);
        ranges.insert(ranges.end(), std::begin(whitespaceControls), std::end(whitespaceControls));
        named[0] = "alphanumeric";
        named[1] = "whitespace";
    }
    for (const BitOption& bit : request.bits) {
        unsigned index = 0;
        while ((1u << index) != bit.mask) {
            ++index;
        }
        named[index] = bit.name.empty() ? bit.property : bit.name;
        if (!(bit.value.empty() ? appendBinaryBit(in.inputs, bit, ranges, error)
                                : appendValueBit(in.inputs, bit, ranges, named[index], error))) {
            return false;
        }
    }
    const std::vector<image::Range> entries = combineRanges(ranges);
    table = encodeTable(entries, request.encoding);
    if (request.accelerator) {
        appendAccelerator(table, entries);
    }
    std::string_view names[image::namedBits] = {};
    std::copy(std::begin(named), std::end(named), names);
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
    appendDescription(table, in.version, names);
    return true;
}

bool buildTable(const std::vector<InputText>& sources, const BuildRequest& request,
                std::vector<unsigned char>& table, std::string& error) {
    // The NFC classes and the sets of scripts read their inputs themselves.
    if (request.normalization) {
        return buildNormalizationTable(sources, request, table, error);
    }
    if (isScriptExtensionsProperty(request.valueProperty)) {
        return buildScriptExtensionsTable(sources, request, table, error);
    }
    BuildInputs in;
    if (!readInputs(sources, in.inputs, error) ||
        !tableVersion(in.inputs, request, in.version, error)) {
        return false;
    }
    // One line per kind of table.
    if (request.widths) {
        return buildWidthTable(sources, in.version, request, table, error);
    }
    if (request.graphemes) {
        return buildGraphemeTable(in, request, table, error);
    }
    if (request.words) {
        return buildWordTable(in, request, table, error);
    }
    if (!request.valueProperty.empty()) {
        return buildValueTable(in, request, table, error);
    }
    return buildBitTable(in, request, table, error);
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