// build --value Script_Extensions: a table of the sets of scripts of the code points, from a
// ScriptExtensions.txt and the inputs of a table of Script values (Scripts.txt, and
// PropertyValueAliases.txt for the short names).
//
// Each code point's byte is 0 where its Script_Extensions is its Script alone (the ScriptExtensions
// file lists it not, or with that one script) and otherwise the number of its set, 1 to K, the sets
// numbered in the order of their lists of script numbers. The scripts are numbered as the table of
// Script values that `--value Script` builds from the other inputs numbers them; the part "TVSX"
// (script_sets.h) gives those scripts' names and each set's scripts, and the description names
// each set by its scripts' short names.
#include "tablekit.h"

#include "script_sets.h"
#include "table_parts.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace tavo {
namespace tools {

// buildTable asks this before it parses any input, so both spellings of the property, the long and
// the short, bring the inputs here unread.
bool isScriptExtensionsProperty(std::string_view property) {
    return image::looseEqual(property, "Script_Extensions") || image::looseEqual(property, "scx");
}

namespace {

// Either sign is enough: a renamed file is still known by its first line, and a file without that
// line by its base name. rfind with position 0 tests for a prefix only.
bool isScriptExtensionsFile(const InputText& source) {
    std::size_t pos = 0;
    std::string_view first;
    nextLine(source.text, pos, first);
    const std::size_t slash = source.path.rfind('/');
    const std::string_view base =
        std::string_view(source.path).substr(slash == std::string::npos ? 0 : slash + 1);
    return first.rfind("# ScriptExtensions", 0) == 0 || base.rfind("ScriptExtensions", 0) == 0;
}

// The result is a view into the caller's text, empty where there is nothing but blanks. A '\r' is
// dropped at the back only, which takes care of lines that end in CR LF.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// ScriptTable is what the table of Script values says: each code point's number and the values'
// long and short names.
struct ScriptTable {
    // Indexed by code point, with codepointLimit elements once read; 0 where no entry of the table
    // covers the code point.
    std::vector<std::uint8_t> numbers;
    // Indexed by script number, long name first; the short name may be empty, and setName then
    // uses the long one.
    std::vector<std::pair<std::string, std::string>> names;
};

// Works on the finished image rather than on the builder's own data, so the numbers are those the
// Script table really holds. The entries are spread into one byte per code point, which lets the
// later passes look a script up by index.
bool readScriptTable(const std::vector<unsigned char>& image, ScriptTable& scripts,
                     std::string& error) {
    const image::TableShape shape = image::checkTable(image.data(), image.size());
    const image::Accelerator block = image::checkAccelerator(image.data(), image.size(), shape);
    const image::Parts parts = image::checkParts(image.data(), image.size(), shape, block);
    // The description is required here, although a table may lack one, because the script names
    // are read from it.
    if (!shape.ok() || !parts.ok() || parts.descriptionOffset == 0) {
        error = "the table of Script values does not check"; // the tool's own output
        return false;
    }
    scripts.numbers.assign(codepointLimit, 0);
    image::EntryReader reader(image.data(), shape);
    image::Entry e;
    while (reader.next(e)) {
        const auto first = scripts.numbers.begin() + static_cast<std::ptrdiff_t>(e.start);
        std::fill(first, first + static_cast<std::ptrdiff_t>(e.length), e.props);
    }
    const image::DescriptionReader d(image.data() + parts.descriptionOffset);
    // Names are appended in value order, so an index into names is the script's number;
    // parseSetLines stores such indexes as scripts.
    for (unsigned v = 0; v < d.valueCount(); ++v) {
        scripts.names.emplace_back(d.valueName(v, false), d.valueName(v, true));
    }
    return true;
}

// SetLine is one line of ScriptExtensions.txt: code points first..last and their scripts.
struct SetLine {
    // Both ends are inclusive; a line with a single code has first equal to last.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // Also free of duplicates. The list serves as a map key, so two lines that name the same
    // scripts in another order must give equal lists.
    std::vector<std::uint8_t> scripts; // increasing
    // Counted from 1, and kept because the lines are sorted by code point before overlaps are
    // reported.
    std::size_t line = 0;
};

// On success the lines are in code point order and no two overlap. On failure error holds the
// path, the line number and the problem, and lines may be partly filled.
bool parseSetLines(const InputText& source, const ScriptTable& scripts, std::vector<SetLine>& lines,
                   std::string& error) {
    std::size_t pos = 0;
    std::string_view text;
    for (std::size_t number = 1; nextLine(source.text, pos, text); ++number) {
        const std::string where = source.path + ":" + std::to_string(number) + ": ";
        const std::string_view body = trimmed(text.substr(0, text.find('#')));
        if (body.empty()) {
            const std::string_view comment = trimmed(text);
            // "# @missing: 0000..10FFFF; <script>": the others have their Script.
            if (comment.rfind("# @missing:", 0) == 0 &&
                trimmed(comment.substr(comment.find(';') + 1)) != "<script>") {
                // An @missing line without a ';' ends here too: npos + 1 wraps to 0, so the whole
                // comment is compared with "<script>" and differs.
                error = where + "an @missing line of Script_Extensions gives '<script>', not " +
                        quoted(trimmed(comment.substr(comment.find(';') + 1)));
                return false;
            }
            continue;
        }
        const std::size_t semi = body.find(';');
        if (semi == std::string_view::npos) {
            error = where + "a line of Script_Extensions is CODE or CODE..CODE ; SCRIPTS";
            return false;
        }
        const std::string_view codes = trimmed(body.substr(0, semi));
        // Without ".." this is npos, and substr(0, npos) is the whole field, so the same code is
        // parsed as first and as last.
        const std::size_t dots = codes.find("..");
        SetLine l;
        l.line = number;
        std::string problem;
        if (!parseCodepointField(codes.substr(0, dots), "the UCD", l.first, problem) ||
            !parseCodepointField(dots == std::string_view::npos ? codes.substr(0, dots)
                                                                : codes.substr(dots + 2),
                                 "the UCD", l.last, problem)) {
            error = where + problem;
            return false;
        }
        if (l.last < l.first) {
            error = where + "the range " + quoted(codes) + " is reversed";
            return false;
        }
        std::string_view names = trimmed(body.substr(semi + 1));
        if (names.empty() || names.find(';') != std::string_view::npos) {
            error = where + "a line of Script_Extensions gives its scripts in one field, "
                            "separated by spaces";
            return false;
        }
        while (!names.empty()) {
            const std::size_t space = names.find_first_of(" \t");
            const std::string_view name = names.substr(0, space);
            // The last name must leave an empty rest explicitly, since substr(npos) would throw.
            // Trimming the rest keeps a run of spaces from yielding an empty name.
            names = trimmed(space == std::string_view::npos ? "" : names.substr(space));
            std::size_t s = 0;
            while (s < scripts.names.size() && !image::looseEqual(scripts.names[s].first, name) &&
                   !image::looseEqual(scripts.names[s].second, name)) {
                ++s;
            }
            if (s == scripts.names.size()) {
                error = where + quoted(name) +
                        " is not a script that the inputs give a code point (Scripts.txt, with "
                        "PropertyValueAliases.txt for the short names)";
                return false;
            }
            // The cast to a byte relies on the caller having bounded the number of scripts before
            // this call.
            l.scripts.push_back(static_cast<std::uint8_t>(s));
        }
        // Puts the list in its one canonical form: scripts numbered 5, 2, 5 become 2, 5.
        std::sort(l.scripts.begin(), l.scripts.end());
        l.scripts.erase(std::unique(l.scripts.begin(), l.scripts.end()), l.scripts.end());
        lines.push_back(std::move(l));
    }
    std::sort(lines.begin(), lines.end(),
              [](const SetLine& a, const SetLine& b) { return a.first < b.first; });
    // After the sort it is enough to compare neighbours: while no pair has overlapped, the
    // previous line's last is the greatest so far. Ranges 10..20 and 20..25 clash, as both ends
    // are inclusive.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].first <= lines[i - 1].last) {
            error = source.path + ":" + std::to_string(lines[i].line) + ": " +
                    codepointText(lines[i].first) + " has a Script_Extensions on line " +
                    std::to_string(lines[i - 1].line) + " already: a code point has one set";
            return false;
        }
    }
    return true;
}

// setName names a set in the description: its scripts' short names (long, for a script without
// one) separated by spaces, those past 63 characters counted ("Beng Deva Gran and 12 more").
std::string setName(const std::vector<std::uint8_t>& set, const ScriptTable& scripts) {
    std::string name;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto& [longName, shortName] = scripts.names[set[i]];
        const std::string& word = shortName.empty() ? longName : shortName;
        const std::string more = " and " + std::to_string(set.size() - i) + " more";
        const std::string rest = " and " + std::to_string(set.size() - i - 1) + " more";
        // The length if this word is added and the name then has to stop, so the count of the rest
        // must fit as well; the last word needs no count. With 20 four-letter names and a limit of
        // 63, the tenth gives 49 + 12 = 61 and is added, the eleventh gives 54 + 11 = 65, and the
        // name ends in " and 10 more".
        const std::size_t need = name.size() + (name.empty() ? 0 : 1) + word.size() +
                                 (i + 1 < set.size() ? rest.size() : 0);
        // The first word is taken whatever its length, so a name is never just a count.
        if (need > image::maxNameText && !name.empty()) {
            return name + more;
        }
        name += (name.empty() ? "" : " ") + word;
    }
    return name;
}

} // namespace

// Builds the Script table in memory first, then reads the sets against its numbers, numbers the
// distinct sets, and writes the entries, the description and the part of sets. The caller's table
// is assigned only after the last check, so a failed build leaves it as it was.
bool buildScriptExtensionsTable(const std::vector<InputText>& sources, const BuildRequest& request,
                                std::vector<unsigned char>& table, std::string& error) {
    const InputText* extensions = nullptr;
    std::vector<InputText> others;
    for (const InputText& source : sources) {
        if (isScriptExtensionsFile(source)) {
            if (extensions != nullptr) {
                error = "both " + extensions->path + " and " + source.path +
                        " give Script_Extensions: give it once";
                return false;
            }
            extensions = &source;
        } else {
            others.push_back(source);
        }
    }
    if (extensions == nullptr || others.empty()) {
        error = "--value Script_Extensions reads a ScriptExtensions.txt and the Scripts.txt of its "
                "version (and PropertyValueAliases.txt for the scripts' short names)";
        return false;
    }
    // The scripts as the table of Script values numbers them, of the same version.
    BuildRequest scriptRequest;
    // buildTable is the function that called this one; the property "Script" takes it down another
    // branch, so the call does not come back here.
    scriptRequest.valueProperty = "Script";
    scriptRequest.unicodeVersion = request.unicodeVersion;
    std::vector<unsigned char> scriptImage;
    if (!buildTable(others, scriptRequest, scriptImage, error)) {
        return false;
    }
    ScriptTable scripts;
    if (!readScriptTable(scriptImage, scripts, error)) {
        return false;
    }
    // Must come before parseSetLines, which narrows script numbers to bytes; the part also stores
    // the count less one in a single byte.
    if (scripts.names.size() > image::maxSetScripts) {
        error = "the inputs give " + std::to_string(scripts.names.size()) +
                " scripts: the sets number at most " + std::to_string(image::maxSetScripts);
        return false;
    }
    // A version asked for is taken as it is, without comparing the inputs. Otherwise the Script
    // table's version, on which its own inputs have agreed, must equal the one on the first line
    // of the ScriptExtensions file; if neither names one, the build goes on with an empty version.
    std::string version = request.unicodeVersion;
    if (version.empty()) {
        const image::TableShape shape = image::checkTable(scriptImage.data(), scriptImage.size());
        const image::Parts parts = image::checkParts(
            scriptImage.data(), scriptImage.size(), shape,
            image::checkAccelerator(scriptImage.data(), scriptImage.size(), shape));
        version = std::string(image::DescriptionReader(scriptImage.data() + parts.descriptionOffset)
                                  .unicodeVersion());
        const std::string own = inputUnicodeVersion(extensions->text);
        if (own != version) {
            error = "the inputs are not of one Unicode version: " + extensions->path + " " +
                    (own.empty() ? "names none" : "of " + own) + ", the Script inputs " +
                    (version.empty() ? "name none" : "of " + version) +
                    " (--unicode-version X.Y.Z names the table's)";
            return false;
        }
    }
    std::vector<SetLine> lines;
    if (!parseSetLines(*extensions, scripts, lines, error)) {
        return false;
    }

    // The sets, numbered in the order of their lists; a line whose set is the Script of each of
    // its code points needs none.
    std::map<std::vector<std::uint8_t>, unsigned> numberOf;
    // One differing code point is enough to need the set, hence the break. If a line gives script
    // 5 alone to three code points whose Scripts are 5, 5 and 3, the set {5} gets a number for the
    // third, and the first two keep byte 0.
    for (const SetLine& l : lines) {
        for (std::uint32_t cp = l.first; cp <= l.last; ++cp) {
            if (l.scripts.size() != 1 || l.scripts[0] != scripts.numbers[cp]) {
                numberOf.emplace(l.scripts, 0);
                break;
            }
        }
    }
    // Set numbers are stored in a byte and 0 is taken by "Script alone", which leaves 1 to 255.
    if (numberOf.size() > 255) {
        error = extensions->path + " gives " + std::to_string(numberOf.size()) +
                " sets of scripts: a table holds at most 255";
        return false;
    }
    // The empty pair holds place 0, so that a set's number is also its index in names.
    std::vector<std::pair<std::string, std::string>> names = {{"", ""}};
    std::vector<unsigned char> part = {image::scriptSetsVersion,
                                       static_cast<unsigned char>(scripts.names.size() - 1)};
    // One length byte goes before the text, so an empty short name is written as a single 0.
    const auto text = [&part](const std::string& t) {
        part.push_back(static_cast<unsigned char>(t.size()));
        part.insert(part.end(), t.begin(), t.end());
    };
    for (const auto& [longName, shortName] : scripts.names) {
        text(longName);
        text(shortName);
    }
    part.push_back(static_cast<unsigned char>(numberOf.size()));
    unsigned next = 1;
    // The map iterates in lexicographic order of the lists, {2, 5} before {2, 7} before {3}, so
    // the numbers do not depend on the order of the input lines. The same pass writes the sets to
    // the part, which keeps position and number in step.
    for (auto& [set, number] : numberOf) {
        number = next++;
        names.emplace_back(setName(set, scripts), "");
        part.push_back(static_cast<unsigned char>(set.size()));
        part.insert(part.end(), set.begin(), set.end());
    }
    // Shortened names can coincide: two sets of equal size that differ only in scripts past the
    // cut get the same text. The build then fails rather than describe two values alike.
    for (std::size_t a = 1; a < names.size(); ++a) {
        for (std::size_t b = a + 1; b < names.size(); ++b) {
            if (image::looseEqual(names[a].first, names[b].first)) {
                error = "Script_Extensions: the sets " + quoted(names[a].first) + " and " +
                        quoted(names[b].first) + " have names that match loosely";
                return false;
            }
        }
    }
    std::vector<std::uint8_t> numbers(codepointLimit, 0);
    for (const SetLine& l : lines) {
        for (std::uint32_t cp = l.first; cp <= l.last; ++cp) {
            // This has to be the same test as in the pass that collected the sets. If it let
            // through a list that pass had skipped, operator[] would insert it with number 0.
            if (l.scripts.size() != 1 || l.scripts[0] != scripts.numbers[cp]) {
                numbers[cp] = static_cast<std::uint8_t>(numberOf[l.scripts]);
            }
        }
    }
    // Drops the zeros and joins neighbours with equal numbers, even from separate lines: 10..12
    // and 13..15, both of set 4, become one range of six code points.
    const std::vector<image::Range> entries = collectRanges(numbers);
    table = encodeTable(entries, request.encoding);
    if (request.accelerator) {
        appendValueAccelerator(table, entries);
    }
    appendValuesDescription(table, version, "Script_Extensions", names);
    appendPart(table, image::scriptSetsSignature, part);
    return true;
}

} // namespace tools
} // namespace tavo
