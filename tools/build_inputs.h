// The inputs of build, as table_build.cpp reads them for every kind of table, and the modes that
// make a table of them: bits (table_build.cpp), values (property_values.cpp) and grapheme classes
// (grapheme_table.cpp). buildTable reads the inputs and the Unicode version once, then calls the
// mode that the request asks for.
#ifndef TAVO_BUILD_INPUTS_H
#define TAVO_BUILD_INPUTS_H

#include "tablekit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo {
namespace tools {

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

// BuildInputs are build's inputs as read, and the Unicode version that the table's description
// gives (empty for none).
struct BuildInputs {
    std::vector<Input> inputs;
    std::string version;
};

// The modes of build: each makes the table from the inputs, or returns false with a message in
// error.
bool buildBitTable(const BuildInputs& in, const BuildRequest& request,
                   std::vector<unsigned char>& table, std::string& error);
bool buildValueTable(const BuildInputs& in, const BuildRequest& request,
                     std::vector<unsigned char>& table, std::string& error);
bool buildGraphemeTable(const BuildInputs& in, const BuildRequest& request,
                        std::vector<unsigned char>& table, std::string& error);
bool buildWordTable(const BuildInputs& in, const BuildRequest& request,
                    std::vector<unsigned char>& table, std::string& error);

// PropertyValues is one property as the inputs give it: its long name, a number per code point,
// and the long and short names of the numbers 0 to names.size() - 1.
struct PropertyValues {
    std::string property;
    bool numeric = false;
    std::vector<std::uint8_t> numbers;
    std::vector<std::pair<std::string, std::string>> names;
};

// readValues gathers the values that the inputs give the property asked (each input must give
// some, unless everyInput is false): General_Category from a UnicodeData.txt, lines of three
// fields that name it, the lines of two fields of a file that gives it (twoFieldProperty), and the
// @missing lines of either kind, which give the code points that no line lists; then numbers them
// (General_Category as tavo::GeneralCategory, a numeric property by its numbers, any other the
// default 0 and the rest in the byte order of their names, each value once under all of its
// aliases) and names them. It returns false with a message in error.
bool readValues(const std::vector<Input>& inputs, const std::string& asked, PropertyValues& values,
                std::string& error, bool everyInput = true);

// findValueNumber finds the number of the value spelled (by any of its names, or its number in
// a numeric property) among values, which readValues gave from inputs.
bool findValueNumber(const std::vector<Input>& inputs, const PropertyValues& values,
                     std::string_view spelled, std::size_t& number);

// twoFieldProperty returns the property that a file's lines of two fields give a value, by the
// rule build documents: the file's one "# Property:" line, else its UCD file name (from its first
// line, or else the file's name at path), else General_Category for a file whose first data line
// gives one of its values; else empty (the lines are of binary properties).
std::string twoFieldProperty(const PropertyFile& f, std::string_view path);

// givesValues reports whether an input gives property values, on lines of three fields or as
// the property of a file's lines of two fields.
bool givesValues(const Input& input, std::string_view property);

// parseAliases reads the lines of a PropertyValueAliases.txt into their fields.
void parseAliases(std::string_view text, std::vector<std::vector<std::string>>& lines);

// versionBefore reports whether the version X.Y.Z (isVersionText) comes before major.minor.
bool versionBefore(const std::string& version, unsigned major, unsigned minor);

} // namespace tools
} // namespace tavo

#endif // TAVO_BUILD_INPUTS_H
