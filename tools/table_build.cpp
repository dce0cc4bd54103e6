#include "tablekit.h"

#include "general_category.h"
#include "grapheme_classes.h"
#include "table_parts.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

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
    std::vector<CodeRange> categories;    // from a UnicodeData.txt
    std::vector<PropertyLine> categoryOf; // its lines' General_Category
    PropertyFile file;                    // from a property file
    // aliases is set for a PropertyValueAliases.txt, whose lines (property ; short ; long ...,
    // and for Canonical_Combining_Class property ; number ; short ; long) are in aliasLines.
    bool aliases = false;
    std::vector<std::vector<std::string>> aliasLines;
};

// The UCD's files that give one property a value per code point on lines of two fields, and
// name no "# Property:" of their own, by their UCD file names.
constexpr std::pair<std::string_view, std::string_view> fileProperties[] = {
    {"Blocks", "Block"},
    {"DerivedAge", "Age"},
    {"DerivedBidiClass", "Bidi_Class"},
    {"DerivedCombiningClass", "Canonical_Combining_Class"},
    {"DerivedDecompositionType", "Decomposition_Type"},
    {"DerivedEastAsianWidth", "East_Asian_Width"},
    {"DerivedGeneralCategory", "General_Category"},
    {"DerivedJoiningGroup", "Joining_Group"},
    {"DerivedJoiningType", "Joining_Type"},
    {"DerivedLineBreak", "Line_Break"},
    {"DerivedNumericType", "Numeric_Type"},
    {"EastAsianWidth", "East_Asian_Width"},
    {"GraphemeBreakProperty", "Grapheme_Cluster_Break"},
    {"HangulSyllableType", "Hangul_Syllable_Type"},
    {"IndicPositionalCategory", "Indic_Positional_Category"},
    {"IndicSyllabicCategory", "Indic_Syllabic_Category"},
    {"LineBreak", "Line_Break"},
    {"Scripts", "Script"},
    {"SentenceBreakProperty", "Sentence_Break"},
    {"VerticalOrientation", "Vertical_Orientation"},
    {"WordBreakProperty", "Word_Break"},
};

// twoFieldProperty returns the property that a file's lines of two fields give a value, by the
// rule build documents: the file's one "# Property:" line, else its UCD file name (from its first
// line, or else the file's name at path), else
// General_Category for a file whose first data line gives one of its values; else empty (the
// lines are of binary properties).
std::string twoFieldProperty(const PropertyFile& f, std::string_view path) {
    // The name that the first line gives, or else the file's own, without a version.
    std::string_view name = f.name;
    if (name.empty()) {
        const std::size_t slash = path.rfind('/');
        name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
        name = name.substr(0, std::min(name.find('-'), name.find('.')));
    }
    if (!f.declared.empty() &&
        std::all_of(f.declared.begin(), f.declared.end(),
                    [&](const std::string& d) { return d == f.declared.front(); })) {
        return f.declared.front();
    }
    if (f.declared.empty()) {
        for (const auto& [file, property] : fileProperties) {
            if (name == file) {
                return std::string(property);
            }
        }
    }
    return f.generalCategory ? "General_Category" : "";
}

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

// parseAliases reads the lines of a PropertyValueAliases.txt into their fields.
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

// ValueLine is a line that gives code points first..last a value of the property being read.
struct ValueLine {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string value;
    const Input* input = nullptr;
    std::size_t line = 0;
};

std::string whereOf(const ValueLine& l) {
    return l.input->source->path + ":" + std::to_string(l.line);
}

std::string rangeOfLine(const ValueLine& l) {
    return l.first == l.last ? codepointText(l.first)
                             : codepointText(l.first) + ".." + codepointText(l.last);
}

bool isDecimal(std::string_view s) {
    return !s.empty() && s.size() <= 3 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(std::string(s)) <= 255;
}

// PropertyValues is one property as the inputs give it: its long name, a number per code point,
// and the long and short names of the numbers 0 to names.size() - 1.
struct PropertyValues {
    std::string property;
    std::vector<std::uint8_t> numbers;
    std::vector<std::pair<std::string, std::string>> names;
};

// namesFromAliases finds the long and short names of a value of property, as spelled, among the
// lines of the PropertyValueAliases.txt inputs; it returns false when none lists it.
bool namesFromAliases(const std::vector<Input>& inputs, std::string_view property,
                      std::string_view spelled, bool numeric,
                      std::pair<std::string, std::string>& names) {
    for (const Input& input : inputs) {
        for (const std::vector<std::string>& f : input.aliasLines) {
            if (!sameProperty(f[0], property)) {
                continue;
            }
            if (numeric) {
                if (f.size() >= 4 && f[1] == spelled) {
                    names = {f[3], f[2]};
                    return true;
                }
                continue;
            }
            if (std::any_of(f.begin() + 1, f.end(),
                            [&](const std::string& n) { return image::looseEqual(n, spelled); })) {
                names = {f[2], f[1]};
                return true;
            }
        }
    }
    return false;
}

// readValues gathers the values that the inputs give property (each input must give some, unless
// everyInput is false): General_Category from a
// UnicodeData.txt, lines of three fields that name it, the lines of two fields of a file that
// gives it (twoFieldProperty), and the @missing lines of either kind, which give the code points
// that no line lists; then numbers them (General_Category as tavo::GeneralCategory, a numeric
// property by its numbers, any other the default 0 and the rest in the byte order of their
// names as the inputs write them) and names them. It returns false with a message in error.
bool readValues(const std::vector<Input>& inputs, const std::string& asked, PropertyValues& values,
                std::string& error, bool everyInput = true) {
    const std::string_view known = propertyLongName(asked);
    const std::string property = known.empty() ? asked : std::string(known);
    const bool category = sameProperty(property, "General_Category");
    std::vector<ValueLine> data;
    std::vector<ValueLine> missing;
    for (const Input& input : inputs) {
        if (input.aliases) {
            continue;
        }
        bool gives = false;
        if (input.unicodeData) {
            gives = category;
            for (const PropertyLine& l :
                 category ? input.categoryOf : std::vector<PropertyLine>{}) {
                data.push_back({l.first, l.last, l.value, &input, l.line});
            }
        } else {
            const PropertyFile& f = input.file;
            for (const PropertyLine& l : f.valued) {
                if (sameProperty(l.value, property)) {
                    data.push_back({l.first, l.last, l.field, &input, l.line});
                    gives = true;
                }
            }
            const std::string two = twoFieldProperty(f, input.source->path);
            const bool ofTwoFields = !two.empty() && sameProperty(two, property);
            for (const PropertyLine& l : ofTwoFields ? f.lines : std::vector<PropertyLine>{}) {
                data.push_back({l.first, l.last, l.value, &input, l.line});
            }
            gives = gives || ofTwoFields;
            for (const PropertyLine& l : f.missing) {
                if (l.field.empty() ? ofTwoFields : sameProperty(l.value, property)) {
                    missing.push_back(
                        {l.first, l.last, l.field.empty() ? l.value : l.field, &input, l.line});
                }
            }
        }
        if (!gives && everyInput) {
            error = input.source->path + ": gives no values of " + property +
                    " (a file gives a property's values on lines of three fields that name it, or "
                    "on lines of two fields where its '# Property:' line or its UCD file name "
                    "names it)";
            return false;
        }
    }
    if (data.empty()) {
        error = "no input gives values of " + property;
        return false;
    }
    // One value per code point: lines that overlap must agree.
    std::sort(data.begin(), data.end(), [](const ValueLine& a, const ValueLine& b) {
        return a.first < b.first || (a.first == b.first && a.line < b.line);
    });
    const ValueLine* reach = nullptr;
    for (const ValueLine& l : data) {
        if (reach != nullptr && l.first <= reach->last &&
            !image::looseEqual(l.value, reach->value)) {
            error = whereOf(l) + ": " + property + " " + quoted(l.value) + " for " +
                    rangeOfLine(l) + " contradicts " + whereOf(*reach) + ", which gives " +
                    rangeOfLine(*reach) + " " + quoted(reach->value) +
                    ": a code point has one value";
            return false;
        }
        if (reach == nullptr || l.last > reach->last) {
            reach = &l;
        }
    }

    // The numbers of the values.
    const bool numeric = !category && !data.empty() &&
                         std::all_of(data.begin(), data.end(),
                                     [](const ValueLine& l) { return isDecimal(l.value); }) &&
                         std::all_of(missing.begin(), missing.end(),
                                     [](const ValueLine& l) { return isDecimal(l.value); });
    std::vector<std::string> order; // a value's spelling, by number
    const ValueLine* defaultLine = nullptr;
    for (const ValueLine& l : missing) {
        if (l.first == 0 && l.last == codepointLimit - 1) {
            defaultLine = &l;
            break;
        }
    }
    if (!category && !numeric) {
        order.push_back(defaultLine != nullptr ? defaultLine->value : "");
        std::vector<std::string> spelled;
        for (const std::vector<ValueLine>* lines : {&missing, &data}) {
            for (const ValueLine& l : *lines) {
                spelled.push_back(l.value);
            }
        }
        std::sort(spelled.begin(), spelled.end());
        for (const std::string& v : spelled) {
            if (std::none_of(order.begin(), order.end(),
                             [&](const std::string& o) { return image::looseEqual(o, v); })) {
                order.push_back(v);
            }
        }
    }
    const auto numberOf = [&](const ValueLine& l, unsigned& n) {
        if (category) {
            const int c = categoryNumber(l.value);
            if (c < 0) {
                error = whereOf(l) + ": " + quoted(l.value) +
                        " is not a General_Category value (Lu, Ll, ..., Cn)";
                return false;
            }
            n = static_cast<unsigned>(c);
        } else if (numeric) {
            n = static_cast<unsigned>(std::stoi(l.value));
        } else {
            n = static_cast<unsigned>(
                std::find_if(order.begin(), order.end(),
                             [&](const std::string& o) { return image::looseEqual(o, l.value); }) -
                order.begin());
            if (n > 255) {
                error = whereOf(l) + ": " + quoted(l.value) + " is the 257th value of " + property +
                        ": a table holds at most 256";
                return false;
            }
        }
        return true;
    };
    values.property = property;
    values.numbers.assign(codepointLimit, 0);
    unsigned highest = 0;
    for (const std::vector<ValueLine>* lines : {&missing, &data}) {
        for (const ValueLine& l : *lines) {
            unsigned n = 0;
            if (!numberOf(l, n)) {
                return false;
            }
            highest = std::max(highest, n);
            std::fill(values.numbers.begin() + static_cast<std::ptrdiff_t>(l.first),
                      values.numbers.begin() + static_cast<std::ptrdiff_t>(l.last) + 1,
                      static_cast<std::uint8_t>(n));
        }
    }

    // Their names.
    values.names.clear();
    if (category) {
        for (const ValueNames& n : categoryNames) {
            values.names.emplace_back(n.longName, n.shortName);
        }
    } else if (numeric) {
        values.names.resize(highest + 1);
        for (const std::vector<ValueLine>* lines : {&missing, &data}) {
            for (const ValueLine& l : *lines) {
                auto& names = values.names[static_cast<std::size_t>(std::stoi(l.value))];
                if (names.first.empty() &&
                    !namesFromAliases(inputs, property, std::to_string(std::stoi(l.value)), true,
                                      names)) {
                    names = {std::to_string(std::stoi(l.value)), ""};
                }
            }
        }
    } else {
        for (const std::string& v : order) {
            std::pair<std::string, std::string> names{v, ""};
            if (!v.empty()) {
                namesFromAliases(inputs, property, v, false, names);
            }
            values.names.push_back(names);
        }
    }
    // The names must be names that a description holds, and tell the values apart.
    for (std::size_t a = 0; a < values.names.size(); ++a) {
        for (const std::string* n : {&values.names[a].first, &values.names[a].second}) {
            if (n->size() > image::maxNameText) {
                error = property + ": the name " + quoted(*n) + " is longer than 63 characters";
                return false;
            }
        }
        for (std::size_t b = a + 1; b < values.names.size(); ++b) {
            for (const std::string* x : {&values.names[a].first, &values.names[a].second}) {
                for (const std::string* y : {&values.names[b].first, &values.names[b].second}) {
                    if (image::looseEqual(*x, *y)) {
                        error = property + ": the values " + quoted(*x) + " and " + quoted(*y) +
                                " have names that match loosely";
                        return false;
                    }
                }
            }
        }
    }
    return true;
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

// versionBefore reports whether the version X.Y.Z (isVersionText) comes before major.minor.
bool versionBefore(const std::string& version, int major, int minor) {
    const std::size_t dot = version.find('.');
    const int x = std::stoi(version.substr(0, dot));
    const int y = std::stoi(version.substr(dot + 1, version.find('.', dot + 1) - dot - 1));
    return x < major || (x == major && y < minor);
}

// givesValues reports whether an input gives property values, on lines of three fields or as
// the property of a file's lines of two fields.
bool givesValues(const Input& input, std::string_view property) {
    if (input.aliases || input.unicodeData) {
        return false;
    }
    const std::string two = twoFieldProperty(input.file, input.source->path);
    return (!two.empty() && sameProperty(two, property) && !input.file.lines.empty()) ||
           std::any_of(input.file.valued.begin(), input.file.valued.end(),
                       [&](const PropertyLine& l) { return sameProperty(l.value, property); });
}

// graphemeNumbers gives each code point its class of the extended grapheme cluster rules
// (image::graphemeClasses) from the inputs' Grapheme_Cluster_Break, Extended_Pictographic and
// Indic_Conjunct_Break (which Unicode has from 15.1 on). It returns false with a message in error
// for a version before 11.0, a property that no input gives, a Grapheme_Cluster_Break value that
// the rules of 11.0 on do not use, and a code point whose three values no class combines.
bool graphemeNumbers(const std::vector<Input>& inputs, const std::string& version,
                     std::vector<std::uint8_t>& numbers, std::string& error) {
    if (!version.empty() && versionBefore(version, 11, 0)) {
        error = "the grapheme cluster rules of Unicode " + version +
                " are not those of 11.0 and later, which --graphemes builds";
        return false;
    }
    // Every input gives one of the three.
    for (const Input& input : inputs) {
        if (!input.aliases &&
            (input.unicodeData || (!givesValues(input, "Grapheme_Cluster_Break") &&
                                   !givesValues(input, "Indic_Conjunct_Break") &&
                                   !namesProperty(input.file, "Extended_Pictographic")))) {
            error = input.source->path +
                    ": gives none of Grapheme_Cluster_Break, Extended_Pictographic and "
                    "Indic_Conjunct_Break";
            return false;
        }
    }
    PropertyValues gcb;
    if (!readValues(inputs, "Grapheme_Cluster_Break", gcb, error, false)) {
        error += " (give GraphemeBreakProperty.txt)";
        return false;
    }
    // The rules' value of each of the inputs' values; without an @missing line, the code points
    // that no line lists are Other.
    std::vector<image::GraphemeBreak> breakOf;
    for (const auto& names : gcb.names) {
        const std::string& longName = names.first; // a lambda cannot take a structured binding
        if (longName.empty()) {
            breakOf.push_back(image::GraphemeBreak::other);
            continue;
        }
        const auto* known =
            std::find_if(std::begin(image::graphemeBreakNames), std::end(image::graphemeBreakNames),
                         [&](const image::ValueName& n) {
                             return image::looseEqual(n.longName, longName) ||
                                    image::looseEqual(n.shortName, longName);
                         });
        if (known == std::end(image::graphemeBreakNames)) {
            error = "Grapheme_Cluster_Break " + quoted(longName) +
                    " is not a value that the grapheme cluster rules of Unicode 11.0 and later use";
            return false;
        }
        breakOf.push_back(
            static_cast<image::GraphemeBreak>(known - std::begin(image::graphemeBreakNames)));
    }
    std::vector<image::ConjunctBreak> conjunctOf(codepointLimit, image::ConjunctBreak::none);
    if (std::any_of(inputs.begin(), inputs.end(), [](const Input& input) {
            return givesValues(input, "Indic_Conjunct_Break");
        })) {
        PropertyValues incb;
        if (!readValues(inputs, "Indic_Conjunct_Break", incb, error, false)) {
            return false;
        }
        std::vector<image::ConjunctBreak> valueOf;
        for (const auto& names : incb.names) {
            const std::string& longName = names.first;
            if (longName.empty()) {
                valueOf.push_back(image::ConjunctBreak::none);
                continue;
            }
            const auto* known = std::find_if(
                std::begin(image::conjunctBreakNames), std::end(image::conjunctBreakNames),
                [&](std::string_view n) { return image::looseEqual(n, longName); });
            if (known == std::end(image::conjunctBreakNames)) {
                error = "Indic_Conjunct_Break " + quoted(longName) +
                        " is not a value that the grapheme cluster rules use (None, Consonant, "
                        "Extend, Linker)";
                return false;
            }
            valueOf.push_back(
                static_cast<image::ConjunctBreak>(known - std::begin(image::conjunctBreakNames)));
        }
        for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
            conjunctOf[cp] = valueOf[incb.numbers[cp]];
        }
    } else if (!version.empty() && !versionBefore(version, 15, 1)) {
        error = "no input gives Indic_Conjunct_Break, which Unicode " + version +
                " has (from 15.1 on): give its DerivedCoreProperties.txt";
        return false;
    }
    std::vector<CodeRange> pictographic;
    for (const Input& input : inputs) {
        if (!input.aliases && !input.unicodeData &&
            namesProperty(input.file, "Extended_Pictographic")) {
            appendPropertyRanges(input.file, "Extended_Pictographic", 1, pictographic);
        }
    }
    if (pictographic.empty()) {
        error = "no input gives the binary property Extended_Pictographic (give emoji-data.txt)";
        return false;
    }
    std::vector<bool> isPictographic(codepointLimit, false);
    for (const CodeRange& r : pictographic) {
        std::fill(isPictographic.begin() + static_cast<std::ptrdiff_t>(r.first),
                  isPictographic.begin() + static_cast<std::ptrdiff_t>(r.last) + 1, true);
    }
    numbers.assign(codepointLimit, 0);
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        const image::GraphemeBreak b = breakOf[gcb.numbers[cp]];
        const auto* c =
            std::find_if(std::begin(image::graphemeClasses), std::end(image::graphemeClasses),
                         [&](const image::GraphemeClass& g) {
                             return g.gcb == b && g.pictographic == isPictographic[cp] &&
                                    g.incb == conjunctOf[cp];
                         });
        if (c == std::end(image::graphemeClasses)) {
            error = codepointText(cp) + " has Grapheme_Cluster_Break=" +
                    std::string(image::graphemeBreakNames[static_cast<unsigned>(b)].longName) +
                    (isPictographic[cp] ? ", Extended_Pictographic" : "") +
                    " and Indic_Conjunct_Break=" +
                    std::string(image::conjunctBreakNames[static_cast<unsigned>(conjunctOf[cp])]) +
                    ", which no class of the grapheme cluster rules combines";
            return false;
        }
        numbers[cp] = static_cast<std::uint8_t>(c - std::begin(image::graphemeClasses));
    }
    return true;
}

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

bool buildTable(const std::vector<InputText>& sources, const BuildRequest& request,
                std::vector<unsigned char>& table, std::string& error) {
    if (isScriptExtensionsProperty(request.valueProperty)) {
        return buildScriptExtensionsTable(sources, request, table, error);
    }
    const std::vector<BitOption>& bits = request.bits;
    std::vector<Input> inputs;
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

    // The Unicode version: asked for, or the one that every input names on its first line.
    std::string version = request.unicodeVersion;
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
    if (request.graphemes) {
        std::vector<std::uint8_t> numbers;
        if (!graphemeNumbers(inputs, version, numbers, error)) {
            return false;
        }
        std::vector<std::pair<std::string, std::string>> names;
        for (const image::GraphemeClass& c : image::graphemeClasses) {
            names.emplace_back(c.longName, c.shortName);
        }
        const std::vector<image::Range> entries = collectRanges(numbers);
        table = encodeTable(entries, request.encoding);
        // spanGrapheme reads the classes of a text's code points, whose loads do not wait for
        // one another: a paged BMP costs it little and saves a third of the table.
        if (request.accelerator) {
            appendValueAccelerator(table, entries, true);
        }
        appendValuesDescription(table, version, image::graphemeProperty, names);
        return true;
    }
    if (!request.valueProperty.empty()) {
        PropertyValues values;
        if (!readValues(inputs, request.valueProperty, values, error)) {
            return false;
        }
        const std::vector<image::Range> entries = collectRanges(values.numbers);
        table = encodeTable(entries, request.encoding);
        if (request.accelerator) {
            appendValueAccelerator(table, entries);
        }
        appendValuesDescription(table, version, values.property, values.names);
        return true;
    }

    // Bits 0x01 and 0x02 come from General_Category, which at most one input may give.
    const Input* category = nullptr;
    for (const Input& input : inputs) {
        if (input.aliases) {
            continue;
        }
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
        if (!bit.value.empty()) {
            // The code points whose value of the property is the one asked for.
            PropertyValues values;
            if (!readValues(inputs, bit.property, values, error, false)) {
                error.insert(0, optionText(bit) + ": ");
                return false;
            }
            std::size_t number = values.names.size();
            for (std::size_t v = 0; v < values.names.size(); ++v) {
                if (image::looseEqual(values.names[v].first, bit.value) ||
                    image::looseEqual(values.names[v].second, bit.value)) {
                    number = v;
                }
            }
            if (number == values.names.size()) {
                error = optionText(bit) + ": no input gives " + values.property + " the value " +
                        quoted(bit.value);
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
            continue;
        }
        bool named = false;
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
        names[index] = bit.name.empty() ? bit.property : bit.name;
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
