#include "build_inputs.h"

#include "general_category.h"
#include "table_parts.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tavo {
namespace tools {
namespace {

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

} // namespace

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

bool givesValues(const Input& input, std::string_view property) {
    if (input.aliases || input.unicodeData) {
        return false;
    }
    const std::string two = twoFieldProperty(input.file, input.source->path);
    return (!two.empty() && sameProperty(two, property) && !input.file.lines.empty()) ||
           std::any_of(input.file.valued.begin(), input.file.valued.end(),
                       [&](const PropertyLine& l) { return sameProperty(l.value, property); });
}

namespace {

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
            const ValueAlias* a = aliases.named(static_cast<long>(n));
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

} // namespace

// readValues gathers the values that the inputs give property (gatherValueLines), holds a code
// point to one value, numbers them (Numbering) and names them. It returns false with a message
// in error.
bool readValues(const std::vector<Input>& inputs, const std::string& asked, PropertyValues& values,
                std::string& error, bool everyInput) {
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

bool findValueNumber(const std::vector<Input>& inputs, const PropertyValues& values,
                     std::string_view spelled, std::size_t& number) {
    const ValueAliases aliases(inputs, values.property);
    long asNumber = -1;
    const bool integer = values.numeric && integerValue(spelled, asNumber);
    for (std::size_t v = 0; v < values.names.size(); ++v) {
        if (sameValue(values.names[v].first, spelled, aliases) ||
            sameValue(values.names[v].second, spelled, aliases) ||
            (integer && asNumber == static_cast<long>(v))) {
            number = v;
            return true;
        }
    }
    return false;
}

bool buildValueTable(const BuildInputs& in, const BuildRequest& request,
                     std::vector<unsigned char>& table, std::string& error) {
    PropertyValues values;
    if (!readValues(in.inputs, request.valueProperty, values, error)) {
        return false;
    }
    const std::vector<image::Range> entries = collectRanges(values.numbers);
    table = encodeTable(entries, request.encoding);
    if (request.accelerator) {
        appendValueAccelerator(table, entries);
    }
    appendValuesDescription(table, in.version, values.property, values.names);
    return true;
}

} // namespace tools
} // namespace tavo
