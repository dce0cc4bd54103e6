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

// integerValue reads a value spelled as a decimal integer with an optional '-' ("230", "-1") into
// n, which stops growing past 1000 (it is refused beyond 255 anyway); it returns false for any
// other spelling.
bool integerValue(std::string_view s, long& n) {
    const bool negative = !s.empty() && s.front() == '-';
    s.remove_prefix(negative ? 1 : 0);
    if (s.empty() ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    n = 0;
    for (const char c : s) {
        n = std::min(n * 10 + (c - '0'), 1000L);
    }
    n = negative ? -n : n;
    return true;
}

// ValueAlias is one line of PropertyValueAliases.txt of the property being read: property ;
// short ; long ; others..., or for Canonical_Combining_Class property ; number ; short ; long.
struct ValueAlias {
    const std::vector<std::string>* fields = nullptr;
    long number = -1; // the number the line names, or -1
    std::string_view shortName() const { return (*fields)[number >= 0 ? 2 : 1]; }
    std::string_view longName() const { return (*fields)[number >= 0 ? 3 : 2]; }
};

// toolAliasLines are valueAliasLines in their fields.
const std::vector<std::vector<std::string>>& toolAliasLines() {
    static const std::vector<std::vector<std::string>> lines = [] {
        std::vector<std::vector<std::string>> parsed;
        for (std::size_t i = 0; i < valueAliasLineCount; ++i) {
            parseAliases(valueAliasLines[i], parsed);
        }
        return parsed;
    }();
    return lines;
}

// ValueAliases are the names that the lines of PropertyValueAliases.txt give the values of one
// property: the inputs' lines first, then the tool's own (valueAliasLines).
class ValueAliases {
public:
    ValueAliases(const std::vector<Input>& inputs, std::string_view property) {
        const auto add = [&](const std::vector<std::vector<std::string>>& lines) {
            for (const std::vector<std::string>& f : lines) {
                if (!sameProperty(f[0], property)) {
                    continue;
                }
                ValueAlias a{&f, -1};
                long n = 0;
                if (f.size() >= 4 && integerValue(f[1], n) && n >= 0) {
                    a.number = n;
                }
                aliases_.push_back(a);
            }
        };
        for (const Input& input : inputs) {
            add(input.aliasLines);
        }
        add(toolAliasLines());
    }

    // find returns the line that names the value spelled (by its number, or loosely by any of
    // its names), or null.
    const ValueAlias* find(std::string_view spelled) const {
        long n = 0;
        const bool integer = integerValue(spelled, n);
        for (const ValueAlias& a : aliases_) {
            if ((a.number >= 0 && integer && a.number == n) ||
                std::any_of(
                    a.fields->begin() + (a.number >= 0 ? 2 : 1), a.fields->end(),
                    [&](const std::string& name) { return image::looseEqual(name, spelled); })) {
                return &a;
            }
        }
        return nullptr;
    }

    // named returns the line of the value numbered n, or null.
    const ValueAlias* named(long n) const {
        const auto a = std::find_if(aliases_.begin(), aliases_.end(),
                                    [&](const ValueAlias& x) { return x.number == n; });
        return a == aliases_.end() ? nullptr : &*a;
    }

private:
    std::vector<ValueAlias> aliases_;
};

// PropertyValues is one property as the inputs give it: its long name, a number per code point,
// and the long and short names of the numbers 0 to names.size() - 1.
struct PropertyValues {
    std::string property;
    bool numeric = false;
    std::vector<std::uint8_t> numbers;
    std::vector<std::pair<std::string, std::string>> names;
};

// ValueLines are the lines that give the property being read its values, and the @missing lines
// that give the code points no line lists theirs.
struct ValueLines {
    std::vector<ValueLine> data;
    std::vector<ValueLine> missing;
};

// gatherValueLines collects the lines of the inputs that give property values: General_Category
// from a UnicodeData.txt, lines of three fields that name it, the lines of two fields of a file
// that gives it (twoFieldProperty), and the @missing lines of either kind. Each input must give
// some unless everyInput is false; it returns false with a message in error.
bool gatherValueLines(const std::vector<Input>& inputs, const std::string& property,
                      bool everyInput, ValueLines& lines, std::string& error) {
    const bool category = sameProperty(property, "General_Category");
    for (const Input& input : inputs) {
        if (input.aliases) {
            continue;
        }
        bool gives = false;
        if (input.unicodeData) {
            gives = category;
            for (const PropertyLine& l :
                 category ? input.categoryOf : std::vector<PropertyLine>{}) {
                lines.data.push_back({l.first, l.last, l.value, &input, l.line});
            }
        } else {
            const PropertyFile& f = input.file;
            for (const PropertyLine& l : f.valued) {
                if (sameProperty(l.value, property)) {
                    lines.data.push_back({l.first, l.last, l.field, &input, l.line});
                    gives = true;
                }
            }
            const std::string two = twoFieldProperty(f, input.source->path);
            const bool ofTwoFields = !two.empty() && sameProperty(two, property);
            for (const PropertyLine& l : ofTwoFields ? f.lines : std::vector<PropertyLine>{}) {
                lines.data.push_back({l.first, l.last, l.value, &input, l.line});
            }
            gives = gives || ofTwoFields;
            for (const PropertyLine& l : f.missing) {
                if (l.field.empty() ? ofTwoFields : sameProperty(l.value, property)) {
                    lines.missing.push_back(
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
    if (lines.data.empty()) {
        error = "no input gives values of " + property;
        return false;
    }
    return true;
}

// checkOneValueEach sorts the data lines and refuses two that give a code point different
// values (different even under their aliases).
bool checkOneValueEach(std::vector<ValueLine>& data, const std::string& property,
                       const ValueAliases& aliases, std::string& error) {
    std::sort(data.begin(), data.end(), [](const ValueLine& a, const ValueLine& b) {
        return a.first < b.first || (a.first == b.first && a.line < b.line);
    });
    const ValueLine* reach = nullptr;
    for (const ValueLine& l : data) {
        if (reach != nullptr && l.first <= reach->last &&
            !image::looseEqual(l.value, reach->value) &&
            (aliases.find(l.value) == nullptr ||
             aliases.find(l.value) != aliases.find(reach->value))) {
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
    return true;
}

// Numbering says how a property's values are numbered: General_Category as
// tavo::GeneralCategory; a numeric property (every value a number, or a name of one, such as
// Canonical_Combining_Class's Not_Reordered) by its numbers; any other by order, which holds the
// default first and the other values in the byte order of their names as the inputs first spell
// them, each value once under all of its aliases.
struct Numbering {
    bool category = false;
    bool numeric = false;
    std::vector<std::string> order;
};

// sameValue reports whether a and b are spellings of one value: they match loosely, or one line
// of aliases names both.
bool sameValue(std::string_view a, std::string_view b, const ValueAliases& aliases) {
    if (image::looseEqual(a, b)) {
        return true;
    }
    const ValueAlias* x = aliases.find(a);
    return x != nullptr && x == aliases.find(b);
}

Numbering chooseNumbering(const std::string& property, const ValueLines& lines,
                          const ValueAliases& aliases) {
    Numbering n;
    n.category = sameProperty(property, "General_Category");
    const auto isNumber = [&](const ValueLine& l) {
        long v = 0;
        const ValueAlias* a = aliases.find(l.value);
        return integerValue(l.value, v) || (a != nullptr && a->number >= 0);
    };
    n.numeric = !n.category && std::all_of(lines.data.begin(), lines.data.end(), isNumber) &&
                std::all_of(lines.missing.begin(), lines.missing.end(), isNumber);
    if (n.category || n.numeric) {
        return n;
    }
    const ValueLine* defaultLine = nullptr;
    for (const ValueLine& l : lines.missing) {
        if (l.first == 0 && l.last == codepointLimit - 1) {
            defaultLine = &l;
            break;
        }
    }
    n.order.push_back(defaultLine != nullptr ? defaultLine->value : "");
    std::vector<std::string> spelled;
    for (const std::vector<ValueLine>* some : {&lines.missing, &lines.data}) {
        for (const ValueLine& l : *some) {
            spelled.push_back(l.value);
        }
    }
    std::sort(spelled.begin(), spelled.end());
    for (const std::string& v : spelled) {
        if (std::none_of(n.order.begin(), n.order.end(),
                         [&](const std::string& o) { return sameValue(o, v, aliases); })) {
            n.order.push_back(v);
        }
    }
    return n;
}

// valueNumber gives the value of line l its number under numbering, or returns false with a
// message in error.
bool valueNumber(const ValueLine& l, const std::string& property, const Numbering& numbering,
                 const ValueAliases& aliases, unsigned& number, std::string& error) {
    if (numbering.category) {
        const int c = categoryNumber(l.value);
        if (c < 0) {
            error = whereOf(l) + ": " + quoted(l.value) +
                    " is not a General_Category value (Lu, Ll, ..., Cn)";
            return false;
        }
        number = static_cast<unsigned>(c);
        return true;
    }
    if (numbering.numeric) {
        long n = 0;
        if (!integerValue(l.value, n)) {
            n = aliases.find(l.value)->number;
        }
        if (n < 0 || n > 255) {
            error = whereOf(l) + ": " + property + " " + quoted(l.value) +
                    " is a number outside 0..255, which a table of values cannot hold";
            return false;
        }
        number = static_cast<unsigned>(n);
        return true;
    }
    const auto& order = numbering.order;
    number = static_cast<unsigned>(
        std::find_if(order.begin(), order.end(),
                     [&](const std::string& o) { return sameValue(o, l.value, aliases); }) -
        order.begin());
    if (number > 255) {
        error = whereOf(l) + ": " + quoted(l.value) + " is the 257th value of " + property +
                ": a table holds at most 256";
        return false;
    }
    return true;
}

// nameValues gives the numbers 0 to highest their long and short names: those of their lines of
// aliases, else the value as spelled (a number that no line gives and no alias names, none).
void nameValues(const Numbering& numbering, const std::vector<bool>& used,
                const ValueAliases& aliases,
                std::vector<std::pair<std::string, std::string>>& names) {
    names.clear();
    if (numbering.category) {
        for (const ValueNames& n : categoryNames) {
            names.emplace_back(n.longName, n.shortName);
        }
        return;
    }
    if (numbering.numeric) {
        for (unsigned n = 0; n < used.size(); ++n) {
            const ValueAlias* a = aliases.named(n);
            names.emplace_back(a != nullptr ? std::string(a->longName())
                               : used[n]    ? std::to_string(n)
                                            : "",
                               a != nullptr ? std::string(a->shortName()) : "");
        }
        return;
    }
    for (const std::string& v : numbering.order) {
        const ValueAlias* a = v.empty() ? nullptr : aliases.find(v);
        names.emplace_back(a != nullptr ? std::string(a->longName()) : v,
                           a != nullptr ? std::string(a->shortName()) : "");
    }
}

// checkValueNames refuses names that a description cannot hold or that do not tell the values
// apart.
bool checkValueNames(const PropertyValues& values, std::string& error) {
    const auto& names = values.names;
    for (std::size_t a = 0; a < names.size(); ++a) {
        for (const std::string* n : {&names[a].first, &names[a].second}) {
            if (n->size() > image::maxNameText || !std::all_of(n->begin(), n->end(), [](char c) {
                    return image::isValueNameChar(static_cast<unsigned char>(c));
                })) {
                error = values.property + ": the name " + quoted(*n) +
                        " is not one that a table's description holds (at most 63 letters, "
                        "digits, spaces, '_', '-' and '.')";
                return false;
            }
        }
        for (std::size_t b = a + 1; b < names.size(); ++b) {
            for (const std::string* x : {&names[a].first, &names[a].second}) {
                for (const std::string* y : {&names[b].first, &names[b].second}) {
                    if (image::looseEqual(*x, *y)) {
                        error = values.property + ": the values " + quoted(*x) + " and " +
                                quoted(*y) + " have names that match loosely";
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// readValues gathers the values that the inputs give property (gatherValueLines), holds a code
// point to one value, numbers them (Numbering) and names them. It returns false with a message
// in error.
bool readValues(const std::vector<Input>& inputs, const std::string& asked, PropertyValues& values,
                std::string& error, bool everyInput = true) {
    const std::string_view known = propertyLongName(asked);
    values.property = known.empty() ? asked : std::string(known);
    const ValueAliases aliases(inputs, values.property);
    ValueLines lines;
    if (!gatherValueLines(inputs, values.property, everyInput, lines, error) ||
        !checkOneValueEach(lines.data, values.property, aliases, error)) {
        return false;
    }
    const Numbering numbering = chooseNumbering(values.property, lines, aliases);
    values.numeric = numbering.numeric;
    values.numbers.assign(codepointLimit, 0);
    std::vector<bool> used;
    for (const std::vector<ValueLine>* some : {&lines.missing, &lines.data}) {
        for (const ValueLine& l : *some) {
            unsigned n = 0;
            if (!valueNumber(l, values.property, numbering, aliases, n, error)) {
                return false;
            }
            used.resize(std::max<std::size_t>(used.size(), n + 1));
            used[n] = true;
            std::fill(values.numbers.begin() + static_cast<std::ptrdiff_t>(l.first),
                      values.numbers.begin() + static_cast<std::ptrdiff_t>(l.last) + 1,
                      static_cast<std::uint8_t>(n));
        }
    }
    nameValues(numbering, used, aliases, values.names);
    return checkValueNames(values, error);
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

// versionBefore reports whether the version X.Y.Z (isVersionText) comes before major.minor.
bool versionBefore(const std::string& version, unsigned major, unsigned minor) {
    const std::array<unsigned, 3> n = versionNumbers(version);
    return n[0] < major || (n[0] == major && n[1] < minor);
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

// checkAsciiClasses refuses an ASCII code point of a class other than Other, CR, LF and Control
// (image::graphemeClasses 0 to 3): spanGrapheme takes ASCII without reading its class, and no
// Unicode version gives ASCII another. The message names the first line that lists it.
bool checkAsciiClasses(const std::vector<Input>& inputs, const std::vector<std::uint8_t>& numbers,
                       std::string& error) {
    for (std::uint32_t cp = 0; cp < 0x80; ++cp) {
        if (numbers[cp] <= 3) {
            continue;
        }
        std::string where;
        for (const Input& input : inputs) {
            for (const auto* lines : {&input.file.lines, &input.file.valued, &input.file.missing}) {
                for (const PropertyLine& l : *lines) {
                    if (where.empty() && l.first <= cp && cp <= l.last) {
                        where = input.source->path + ":" + std::to_string(l.line) + ": ";
                    }
                }
            }
        }
        error = where + codepointText(cp) + " is of the grapheme class " +
                std::string(image::graphemeClasses[numbers[cp]].longName) +
                ": an ASCII code point is Other, CR, LF or Control in every Unicode version, "
                "which spanGrapheme relies on";
        return false;
    }
    return true;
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
    return checkAsciiClasses(inputs, numbers, error);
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

bool buildTable(const std::vector<InputText>& sources, const BuildRequest& request,
                std::vector<unsigned char>& table, std::string& error) {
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
    if (const std::string problem = versionProblem(version); !problem.empty()) {
        error = (request.unicodeVersion.empty() ? inputs.front().source->path + ": names"
                                                : std::string("--unicode-version names")) +
                " the Unicode version " + quoted(version) + ": " + problem;
        return false;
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
    std::string named[image::namedBits]; // the bits' names, as the description gives them
    for (const BitOption& bit : bits) {
        unsigned index = 0;
        while ((1u << index) != bit.mask) {
            ++index;
        }
        named[index] = bit.name.empty() ? bit.property : bit.name;
        if (!bit.value.empty()) {
            // The code points whose value of the property is the one asked for.
            PropertyValues values;
            if (!readValues(inputs, bit.property, values, error, false)) {
                error.insert(0, optionText(bit) + ": ");
                return false;
            }
            const ValueAliases aliases(inputs, values.property);
            long asNumber = -1;
            std::size_t number = values.names.size();
            for (std::size_t v = 0; v < values.names.size(); ++v) {
                if (sameValue(values.names[v].first, bit.value, aliases) ||
                    sameValue(values.names[v].second, bit.value, aliases) ||
                    (values.numeric && integerValue(bit.value, asNumber) &&
                     asNumber == static_cast<long>(v))) {
                    number = v;
                }
            }
            if (number == values.names.size()) {
                error = optionText(bit) + ": no input gives " + values.property + " the value " +
                        quoted(bit.value);
                return false;
            }
            // Named by the long names of the property and of the value, as --value names them.
            if (!values.names[number].first.empty()) {
                named[index] = values.property + "_" + values.names[number].first;
            }
            if (named[index].size() > image::maxNameText) {
                error = optionText(bit) + ": the bit's name " + quoted(named[index]) +
                        " is longer than 63 characters";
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
    for (unsigned bit = 2; bit < image::namedBits; ++bit) {
        if (!named[bit].empty()) {
            names[bit] = named[bit];
        }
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
