// tavo-table build --value against a plain model. The input is turned into one UCD file of a
// property's values, line by line, in one of three forms: two fields of named values (Script's
// form), three fields naming the
// property among lines of another (DerivedNormalizationProps.txt's), or two fields of numbers
// (DerivedCombiningClass.txt's), with '# @missing' lines anywhere. A file of two fields without
// a '# Property:' line is placed by the UCD name on its first line, or without one by its path. The
// model gives every code point its value one by one: the @missing lines in order, each over the
// last, then the data lines; two data lines that give one code point different values are a
// contradiction. Values are spelled in several ways that name one value (Latin, latin, LATIN).
// buildTable must refuse exactly the contradictory inputs, naming the file and a line, and
// otherwise write a table that checks and that the library answers as the model does on every code
// point: by each value's name, its default numbered 0 and the others in the byte order of their
// names, or for numbers by the number itself.
#include "memory_file.h"
#include "tablekit.h"
#include "ucd_lines.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// A spelling of a value, and which value it spells: spellings of one value match loosely.
struct Spelling {
    const char* text;
    int value;
};

constexpr Spelling scriptSpellings[] = {
    {"Latin", 0},      {"latin", 0},      {"LATIN", 0},      {"Greek", 1},
    {"Old_Italic", 2}, {"Old Italic", 2}, {"old-italic", 2}, {"Han", 3},
    {"Common", 4},     {"Inherited", 5},  {"Unknown", 6},
};
constexpr Spelling quickCheckSpellings[] = {
    {"N", 0}, {"n", 0}, {"M", 1}, {"Yes", 2}, {"YES", 2}, {"Maybe", 3},
};
constexpr Spelling numberSpellings[] = {
    {"0", 0}, {"1", 1}, {"7", 7}, {"9", 9}, {"202", 202}, {"230", 230}, {"255", 255},
};
constexpr int noValue = -1;

enum class Form { named, threeFields, numbers };

// Runs gives each code point of U+0000..U+10FFFF a value, held as runs: a run starts at each key
// and lasts up to the next.
class Runs {
public:
    Runs() : starts_{{0, noValue}, {0x110000, noValue}} {}

    // paint gives first..last the value v.
    void paint(std::uint32_t first, std::uint32_t last, int v) {
        split(first);
        split(last + 1);
        starts_.erase(starts_.upper_bound(first), starts_.find(last + 1));
        starts_[first] = v;
    }

    // any tells whether some code point of first..last has a value for which f holds.
    template <typename F>
    bool any(std::uint32_t first, std::uint32_t last, F f) const {
        auto it = std::prev(starts_.upper_bound(first));
        for (; it->first <= last; ++it) {
            if (f(it->second)) {
                return true;
            }
        }
        return false;
    }

    // Each run as (first, end, value), in order.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, int>> runs() const {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, int>> out;
        for (auto it = starts_.begin(); std::next(it) != starts_.end(); ++it) {
            out.emplace_back(it->first, std::next(it)->first, it->second);
        }
        return out;
    }

private:
    void split(std::uint32_t at) {
        auto it = std::prev(starts_.upper_bound(at));
        if (it->first != at) {
            starts_.emplace(at, it->second);
        }
    }

    std::map<std::uint32_t, int> starts_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Runs missingValues; // the @missing lines, each over the ones before it
    Runs dataValues;    // the data lines

    const auto form = static_cast<Form>(in.ConsumeIntegralInRange(0, 2));
    const Spelling* spellings = scriptSpellings;
    std::size_t spellingCount = std::size(scriptSpellings);
    const char* property = "Script";
    if (form == Form::threeFields) {
        spellings = quickCheckSpellings;
        spellingCount = std::size(quickCheckSpellings);
        property = "NFC_Quick_Check";
    } else if (form == Form::numbers) {
        spellings = numberSpellings;
        spellingCount = std::size(numberSpellings);
        property = "Canonical_Combining_Class";
    }
    // The file's name places a file of two fields when it has no '# Property:' line.
    const bool byName = form != Form::threeFields && in.ConsumeBool();
    std::string path = "values.txt";
    std::string text;
    if (form == Form::named) {
        path = byName ? "Scripts.txt" : path;
        text = "# Scripts-18.0.0.txt\n";
    } else if (form == Form::numbers) {
        path = byName ? "DerivedCombiningClass.txt" : path;
        text = "# DerivedCombiningClass-18.0.0.txt\n";
    } else {
        text = "# DerivedNormalizationProps-18.0.0.txt\n";
    }
    if (!byName && form != Form::threeFields) {
        text += std::string("# Property: ") + property + "\n";
    } else if (byName && in.ConsumeBool()) {
        text.clear(); // the file's path names it
    }

    bool contradiction = false;
    int defaultValue = noValue; // the value of the first @missing line over all of Unicode
    const int lines = in.ConsumeIntegralInRange(1, 28);
    for (int i = 0; i < lines; ++i) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        const int kind = in.ConsumeIntegralInRange(0, 7);
        const bool missing = kind == 0;
        const bool everything = missing && in.ConsumeBool();
        if (everything) {
            first = 0;
            last = 0x10FFFF;
        } else {
            pickRange(in, first, last);
        }
        const Spelling& s = spellings[in.ConsumeIntegralInRange<std::size_t>(0, spellingCount - 1)];
        // In the form of three fields, some lines give another property, which is not asked.
        const bool other = form == Form::threeFields && kind == 1;
        const std::string range = rangeText(first, last);
        if (form == Form::threeFields) {
            const char* name = other ? "NFD_QC" : "NFC_QC";
            text += missing ? "# @missing: " + range + "; " + name + "; " + s.text + "\n"
                            : range + " ; " + name + "; " + s.text + " # comment\n";
        } else {
            text += missing ? "# @missing: " + range + "; " + s.text + "\n"
                            : range + " ; " + s.text + " # comment\n";
        }
        if (other) {
            continue;
        }
        if (missing) {
            if (first == 0 && last == 0x10FFFF && defaultValue == noValue) {
                defaultValue = s.value;
            }
            missingValues.paint(first, last, s.value);
            continue;
        }
        contradiction = contradiction || dataValues.any(first, last, [&](int v) {
            return v != noValue && v != s.value;
        });
        dataValues.paint(first, last, s.value);
    }
    const bool anyData = dataValues.any(0, 0x10FFFF, [](int v) { return v != noValue; });

    tavo::tools::BuildRequest request;
    request.valueProperty = in.PickValueInArray({property, "sc", "NFC_QC", "ccc"});
    const bool askedRight =
        request.valueProperty == property ||
        (request.valueProperty == std::string("sc") && form == Form::named) ||
        (request.valueProperty == std::string("NFC_QC") && form == Form::threeFields) ||
        (request.valueProperty == std::string("ccc") && form == Form::numbers);
    request.encoding =
        in.ConsumeBool() ? tavo::tools::Encoding::fixed : tavo::tools::Encoding::compact;
    request.accelerator = in.ConsumeIntegralInRange(0, 3) != 0;
    std::vector<unsigned char> table;
    std::string error;
    const bool built = tavo::tools::buildTable({{path, text}}, request, table, error);
    // On a violation, the file and the build's message come first.
    const auto require = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "%s (--value %s):\n%s\nbuild: %s\n", path.c_str(),
                         request.valueProperty.c_str(), text.c_str(), error.c_str());
        }
        ::require(ok, what);
    };
    if (!askedRight || !anyData) {
        require(!built, "a file that gives no values of the asked property is refused");
        return 0;
    }
    require(built == !contradiction, "build refuses exactly the contradictory inputs");
    if (!built) {
        require(error.rfind(path + ":", 0) == 0, "a contradiction names the file and a line");
        return 0;
    }

    const tavo::image::TableShape shape = tavo::image::checkTable(table.data(), table.size());
    require(shape.ok(), "a built table is well-formed");
    const tavo::image::Accelerator block =
        tavo::image::checkAccelerator(table.data(), table.size(), shape);
    require(block.ok() == request.accelerator, "a built table's block checks");
    tavo::PropTable t(nullptr);
    require(t.loadImage(table.data(), table.size()), "a built table loads");
    require(t.valueProperty() == property, "the description names the property's long name");

    // Each value's number, as the library finds it by any of its spellings.
    std::vector<unsigned> number(256, tavo::noValue);
    for (std::size_t k = 0; k < spellingCount; ++k) {
        const Spelling& s = spellings[k];
        const unsigned n = t.findValue(s.text);
        const auto v = static_cast<std::size_t>(s.value);
        if (n == tavo::noValue) {
            continue; // a spelling that the input did not use
        }
        require(number[v] == tavo::noValue || number[v] == n,
                "the spellings of a value find one number");
        number[v] = n;
        if (form == Form::numbers) {
            require(n == static_cast<unsigned>(s.value), "a number is its own value");
        }
    }
    if (form == Form::numbers) {
        // A numeric property's values are their numbers, however the table names them (value 0
        // of Canonical_Combining_Class is Not_Reordered, NR, by its aliases).
        for (unsigned v = 0; v < 256; ++v) {
            number[v] = v;
        }
    } else {
        // Value 0 is the default (unnamed without one); the rest in the byte order of names.
        if (defaultValue == noValue) {
            require(t.valueName(0).empty(), "without a default, value 0 has no name");
        } else {
            require(number[static_cast<std::size_t>(defaultValue)] == 0, "the default is value 0");
        }
        for (unsigned v = 2; !t.valueName(v).empty(); ++v) {
            require(t.valueName(v - 1) < t.valueName(v), "values are numbered by their names");
        }
    }
    // The model's value of each code point, by its number in the table: the data lines over the
    // @missing lines, and 0 where neither gives one. The entries are its runs of values other
    // than 0; the library answers them, and the block agrees with them (checkAccelerator).
    Runs model = missingValues;
    for (const auto& [first, end, v] : dataValues.runs()) {
        if (v != noValue) {
            model.paint(first, end - 1, v);
        }
    }
    std::vector<tavo::image::Range> runs;
    for (const auto& [first, end, v] : model.runs()) {
        const unsigned n = v == noValue ? 0 : number[static_cast<std::size_t>(v)];
        require(n != tavo::noValue, "every value that a code point has is found by its name");
        for (const std::uint32_t cp : {first, (first + end) / 2, end - 1}) {
            require(t.getProps(cp) == n, "the library answers the model's value");
        }
        if (n == 0) {
            continue;
        }
        if (!runs.empty() && runs.back().props == n &&
            runs.back().start + runs.back().length == first) {
            runs.back().length += end - first;
        } else {
            runs.push_back({first, end - first, static_cast<std::uint8_t>(n)});
        }
    }
    require(tavo::tools::readRanges(table.data(), shape) == runs,
            "the table's entries are the model's runs");
    require(t.getProps(0x110000) == 0 && t.getProps(0xFFFFFFFF) == 0,
            "values past U+10FFFF answer value 0");
    return 0;
}
