// Script_Extensions: the built-in table against the vendored Unicode 18.0 data on every code
// point, the resolved script sets of the identifiers that a lexer warns about, the tool's errors,
// and the images that a load refuses.
#include "script_sets.h"
#include "tablekit.h"
#include "tables.h"
#include "utf_encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tavo {
namespace {

// TAVO_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time. The
// slash at the end lets a caller add a bare file name, as in data + "Scripts.txt".
const std::string data = TAVO_SOURCE_DIR "/data/ucd-18.0.0/";
// The aliases come from a 16.0.0 directory beside 18.0.0 data. ToolBuildsSetsAndNamesThem gives
// both to one build and expects success, so the alias file's version is not among those that have
// to agree.
const std::string aliases = TAVO_SOURCE_DIR "/data/ucd-16.0.0/PropertyValueAliases.txt";

std::string textOf(const test::Bytes& b) { return std::string(b.begin(), b.end()); }

// names writes a set as its scripts' short names, Hanb, Jpan and Kore by theirs.
std::string names(const ScriptSet& set, const PropTable& scripts = builtinScripts()) {
    std::string out;
    // A set yields its numbers in ascending order, so equal sets give equal strings. The order is
    // that of the table's numbers, not of the short names: Hani comes before Hang. An empty set
    // gives "".
    for (const unsigned n : set) {
        out += out.empty() ? "" : " ";
        // These three are not values of the Script table, so they are picked out before
        // valueShortName is asked.
        out += n == scriptHanWithBopomofo ? "Hanb"
               : n == scriptJapanese      ? "Jpan"
               : n == scriptKorean        ? "Kore"
                                          : std::string(scripts.valueShortName(n));
    }
    return out;
}

// dataLines returns the data lines of a UCD file as (first, last, value) with comments cut.
struct DataLine {
    // Both ends are inclusive; a line with a single code point has first equal to last.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // The raw text after the first ';', blanks and any further fields included, so callers split
    // it with words().
    std::string value;
};
std::vector<DataLine> dataLines(const std::string& path) {
    std::vector<DataLine> lines;
    const std::string text = textOf(test::readBytes(path));
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a line break ends at the end of the text. pos then becomes size + 1,
        // which ends the loop.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // The comment goes before ';' is looked for, since a comment may hold a ';' of its own.
        // With no '#', find gives npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        const std::size_t semi = line.find(';');
        // Blank lines and comments end here, and with them the @missing lines, which begin with
        // '#'. A caller has to supply the defaults itself.
        if (semi == std::string::npos) {
            continue;
        }
        DataLine l;
        const std::string codes = line.substr(0, semi);
        // stoul stops at the first character that is no hexadecimal digit, so "0041..005A " gives
        // 0x41 here, and the text from dots + 2 gives 0x5A below. A field without digits makes it
        // throw, which fails the test.
        l.first = static_cast<std::uint32_t>(std::stoul(codes, nullptr, 16));
        const std::size_t dots = codes.find("..");
        l.last = dots == std::string::npos
                     ? l.first
                     : static_cast<std::uint32_t>(std::stoul(codes.substr(dots + 2), nullptr, 16));
        l.value = line.substr(semi + 1);
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A run of blanks counts as one separator, so no empty word comes out. For the last word end
    // is npos: substr takes the rest, and the next search from npos finds nothing.
    while ((pos = s.find_first_not_of(" \t", pos)) != std::string::npos) {
        const std::size_t end = s.find_first_of(" \t", pos);
        out.push_back(s.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

TEST(ScriptExtensions, BuiltInTableIsTheVendoredDataOnEveryCodePoint) {
    // Read plainly from data/ucd-18.0.0 (which table.vendored holds to its npm package): each
    // code point's Script, then the sets of ScriptExtensions.txt over them.
    const PropTable& scripts = builtinScripts();
    // One set for each code point, Unknown to begin with, because dataLines drops the @missing
    // line that would say so.
    std::vector<std::set<unsigned>> want(0x110000,
                                         std::set<unsigned>{scripts.findValue("Unknown")});
    for (const DataLine& l : dataLines(data + "Scripts.txt")) {
        const unsigned s = scripts.findValue(words(l.value).at(0));
        // Checked before it is stored: a name that the table does not know would otherwise be
        // compared as the number noValue.
        ASSERT_NE(s, noValue) << l.value;
        for (std::uint32_t cp = l.first; cp <= l.last; ++cp) {
            want[cp] = {s};
        }
    }
    std::size_t listed = 0;
    // This pass has to follow the one over Scripts.txt, because a listed set replaces the code
    // point's Script and is not added to it. U+0300 is Inherited by Script, yet Inherited is not
    // in its set.
    for (const DataLine& l : dataLines(data + "ScriptExtensions.txt")) {
        std::set<unsigned> set;
        for (const std::string& w : words(l.value)) {
            ASSERT_NE(scripts.findValue(w), noValue) << w;
            set.insert(scripts.findValue(w));
        }
        for (std::uint32_t cp = l.first; cp <= l.last; ++cp, ++listed) {
            want[cp] = set;
        }
    }
    EXPECT_GT(listed, 600u);
    ASSERT_TRUE(builtinScriptExtensions().isLoaded());
    int differ = 0;
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        const ScriptSet got = scriptExtensions(cp);
        const std::set<unsigned> have(got.begin(), got.end());
        // The && counts a difference only when the sets differ, and only the first ten are
        // printed. The total is checked after the loop, so a table that is wrong throughout does
        // not flood the log.
        if (have != want[cp] && ++differ <= 10) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": " << names(got);
        }
    }
    EXPECT_EQ(differ, 0);
    // Past the last code point: Unknown, as for the Script.
    EXPECT_EQ(names(scriptExtensions(0x110000)), "Zzzz");
    EXPECT_EQ(names(scriptExtensions(0xFFFFFFFF)), "Zzzz");
}

TEST(ScriptExtensions, AugmentedSetsAndOneCodePointTextsOnEveryCodePoint) {
    // Each code point's augmented set, and the resolved set of a text of it alone (UTF-8 and
    // UTF-16), are its set augmented plainly: the map numbers the BMP's sets and those of the
    // other planes apart, and the resolver reads both.
    const ScriptExtensions& x = builtinScriptExtensions();
    const PropTable& scripts = builtinScripts();
    const unsigned common = scripts.findValue("Common");
    const unsigned inherited = scripts.findValue("Inherited");
    const unsigned han = scripts.findValue("Han");
    const unsigned hangul = scripts.findValue("Hangul");
    const unsigned bopomofo = scripts.findValue("Bopomofo");
    const unsigned hiragana = scripts.findValue("Hiragana");
    const unsigned katakana = scripts.findValue("Katakana");
    int differ = 0;
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        ScriptSet want = x.of(cp);
        // Common and Inherited go with any script, so the set becomes all of them. This has to
        // come first, while the set is still the plain one; all() holds Hanb, Jpan and Kore
        // already, so the steps below add nothing to it.
        if (want.contains(common) || want.contains(inherited)) {
            want = x.all();
        }
        // Han is written in all three combinations: U+4E00 goes from {Hani} to {Hani, Hanb, Jpan,
        // Kore}.
        if (want.contains(han)) {
            want.insert(scriptHanWithBopomofo);
            want.insert(scriptJapanese);
            want.insert(scriptKorean);
        }
        // Either kana is enough for Jpan, so U+30FC, with Hira and Kana, becomes {Hira, Kana,
        // Jpan}.
        if (want.contains(hiragana) || want.contains(katakana)) {
            want.insert(scriptJapanese);
        }
        if (want.contains(hangul)) {
            want.insert(scriptKorean);
        }
        if (want.contains(bopomofo)) {
            want.insert(scriptHanWithBopomofo);
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            EXPECT_EQ(x.augmented(cp), want);
            continue; // a surrogate has no UTF-8 or UTF-16 of its own
        }
        std::string u8;
        std::u16string u16;
        test::appendUtf8(u8, cp);
        test::appendUtf16(u16, cp);
        // A text of one code point has nothing to intersect with, so its resolved set must equal
        // the augmented one. The free functions and the member are compared alike, and ++differ
        // runs only when one of the four disagrees.
        if ((x.augmented(cp) != want || resolvedScripts(u8) != want ||
             resolvedScripts(u16) != want || x.resolved(u8) != want) &&
            ++differ <= 10) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": " << names(x.augmented(cp));
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST(ScriptExtensions, SetsOfCodePoints) {
    const struct {
        std::uint32_t cp;
        const char* want;
    } cases[] = {
        {'a', "Latn"},         {'1', "Zyyy"},
        {0x0430, "Cyrl"},      {0x30FC, "Hira Kana"},
        {0x064B, "Arab Syrc"}, {0x0300, nullptr},
        {0x4E00, "Hani"},      {0x3001, "Bopo Hani Hang Hira Kana Mong Yiii"},
        {0x0378, "Zzzz"},      {0xE000, "Zzzz"},
    };
    for (const auto& c : cases) {
        const ScriptSet set = scriptExtensions(c.cp);
        // A null want leaves out the comparison of names; such a case is still checked below for a
        // set that is not empty.
        if (c.want != nullptr) {
            EXPECT_EQ(names(set), c.want) << std::hex << c.cp;
        }
        // An unassigned code point such as U+0378 has the set {Zzzz}, not an empty one.
        EXPECT_FALSE(set.empty());
    }
    // U+0300's set is longer than a description's name: the part holds it whole.
    const ScriptSet grave = scriptExtensions(0x0300);
    EXPECT_TRUE(grave.contains(builtinScripts().findValue("Latin")));
    EXPECT_TRUE(grave.contains(builtinScripts().findValue("Cyrillic")));
    EXPECT_FALSE(grave.contains(builtinScripts().findValue("Inherited")));
    // A number far beyond 255, the highest one inserted below, has to answer false.
    EXPECT_FALSE(grave.contains(1000));
    // The value type.
    ScriptSet s = ScriptSet::of(3);
    s.insert(200);
    s.insert(scriptKorean);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(std::vector<unsigned>(s.begin(), s.end()), (std::vector<unsigned>{3, 200, 255}));
    EXPECT_EQ(s & ScriptSet::of(200), ScriptSet::of(200));
    EXPECT_TRUE((s & ScriptSet::of(4)).empty());
    // 63 and 64 lie on either side of a multiple of 64 and still have to count as two members.
    EXPECT_EQ((ScriptSet::of(64) | ScriptSet::of(63)).size(), 2u);
    EXPECT_TRUE(ScriptSet{}.begin() == ScriptSet{}.end());
}

TEST(ScriptExtensions, SingleScriptIdentifiers) {
    const PropTable& scripts = builtinScripts();
    // The resolved set is what the augmented sets of all the characters share. In the first case
    // Han offers Hani, Hanb, Jpan and Kore, hiragana Hira and Jpan, and katakana Kana and Jpan,
    // which leaves Jpan. An empty string in resolved means that nothing is shared.
    const struct {
        const char* text;
        const char16_t* text16;
        const char* resolved; // nullptr: every script
    } cases[] = {
        {"日本語のカナ", u"日本語のカナ", "Jpan"},
        {"abc123", u"abc123", "Latn"},
        {"p\u0430ypal", u"p\u0430ypal", ""},
        {"x\u064B", u"x\u064B", ""},
        {"a\u30FC", u"a\u30FC", ""},
        {"\u30FC", u"\u30FC", "Hira Kana Jpan"},
        {"한글漢字", u"한글漢字", "Kore"},
        {"ㄅ漢", u"ㄅ漢", "Hanb"},
        {"漢字", u"漢字", "Hani Hanb Jpan Kore"},
        {"\u0627\u064B", u"\u0627\u064B", "Arab"},
        {"snake_case_42", u"snake_case_42", "Latn"},
        {"\U0001D5A2", u"\U0001D5A2", nullptr},
        {"_9", u"_9", nullptr},
        {"", u"", nullptr},
    };
    for (const auto& c : cases) {
        const ScriptSet want =
            c.resolved == nullptr ? builtinScriptExtensions().all() : ScriptSet{};
        for (const ScriptSet& got : {resolvedScripts(c.text), resolvedScripts(c.text16)}) {
            if (c.resolved == nullptr) {
                EXPECT_EQ(got, want) << c.text;
            } else {
                EXPECT_EQ(names(got, scripts), c.resolved) << c.text;
            }
        }
        // A text is of a single script when its resolved set is not empty, and a null resolved
        // counts as such. The null test comes first, so *c.resolved reads real text only.
        const bool single = c.resolved == nullptr || *c.resolved != '\0';
        EXPECT_EQ(isSingleScript(c.text), single) << c.text;
        EXPECT_EQ(isSingleScript(c.text16), single) << c.text;
    }
    // Every script of the table, and Hanb, Jpan and Kore.
    EXPECT_EQ(builtinScriptExtensions().all().size(), 178u + 3u);
    // An ill-formed sequence is of no script, in UTF-8 and UTF-16.
    EXPECT_FALSE(isSingleScript(std::string_view("ab\xFF"
                                                 "c")));
    // The first two bytes of a three-byte sequence, cut off by the end of the text.
    EXPECT_FALSE(isSingleScript(std::string_view("\xE6\x97")));
    // The literal is split because "\xD800b" would read the b as one more hexadecimal digit.
    EXPECT_FALSE(isSingleScript(std::u16string_view(u"a\xD800"
                                                    "b")));
    EXPECT_FALSE(isSingleScript(std::u16string_view(u"\xDC00")));
}

// The built-in table's bytes, to damage.
test::Bytes shippedBytes() { return test::readBytes(TAVO_SOURCE_DIR "/out/script-extensions.bin"); }

// partAt returns where the payload of the image's "TVSX" part begins.
std::size_t partAt(const test::Bytes& b) {
    // The bound leaves room for the four-byte signature, the four bytes after it and at least one
    // byte of payload. A find is at least 8, so 0 can stand for a part that is not there.
    for (std::size_t i = 0; i + 8 < b.size(); ++i) {
        if (std::equal(std::begin(image::scriptSetsSignature), std::end(image::scriptSetsSignature),
                       b.begin() + static_cast<std::ptrdiff_t>(i))) {
            return i + 8;
        }
    }
    return 0;
}

TEST(ScriptExtensions, LoadRefusesWhatDoesNotCheck) {
    const test::Bytes good = shippedBytes();
    const std::size_t part = partAt(good);
    ASSERT_GT(part, 0u);
    ASSERT_GT(good.size(), part + 16);
    const std::size_t last = good.size() - 1;
    {
        ScriptExtensions x;
        // The undamaged image has to load, or the refusals below would show nothing about the
        // damage.
        ASSERT_TRUE(x.loadImage(good.data(), good.size(), builtinScripts()));
        EXPECT_EQ(names(x.of(0x30FC)), "Hira Kana");
    }
    // The last set's last script, past the Script table's numbers, and before its neighbour.
    test::Bytes past = good;
    past[last] = 0xFD;
    test::Bytes unordered = good;
    // Copying the last number over the one before it makes two equal neighbours, which is refused
    // too: a set's numbers have to rise strictly.
    unordered[last - 1] = good[last];
    test::Bytes version = good;
    version[part] = 2;
    test::Bytes scripts = good;
    scripts[part + 1] = 0xFE; // 255 scripts, more than the numbers hold
    test::Bytes renamed = good;
    renamed[part + 3] ^= 0x20; // "adlam": not the Script table's name
    test::Bytes longer = good;
    longer.push_back(0);
    const struct {
        const char* what;
        const test::Bytes* bytes;
        const PropTable* scriptTable;
    } cases[] = {
        {"a script number past the Script table's", &past, &builtinScripts()},
        {"a set's numbers out of order", &unordered, &builtinScripts()},
        {"a part of version 2", &version, &builtinScripts()},
        {"255 scripts", &scripts, &builtinScripts()},
        {"a script named otherwise", &renamed, &builtinScripts()},
        {"a byte past the parts", &longer, &builtinScripts()},
        {"a table of General_Category for the scripts", &good, &builtinCategories()},
    };
    for (const auto& c : cases) {
        ScriptExtensions x;
        // Each case spoils one thing, or pairs good bytes with the wrong table. A refused load has
        // to leave the object empty in every respect asked here, even for U+30FC, which the good
        // image answers.
        EXPECT_FALSE(x.loadImage(c.bytes->data(), c.bytes->size(), *c.scriptTable)) << c.what;
        EXPECT_FALSE(x.isLoaded()) << c.what;
        EXPECT_TRUE(x.of(0x30FC).empty()) << c.what;
        EXPECT_TRUE(x.resolved("abc").empty()) << c.what;
        EXPECT_FALSE(x.table().isLoaded()) << c.what;
    }
    // The Script table for a table of Script_Extensions, and a refused load after a good one.
    const test::Bytes scriptTable = test::readBytes(TAVO_SOURCE_DIR "/out/script.bin");
    ScriptExtensions x;
    ASSERT_TRUE(x.loadImage(good.data(), good.size(), builtinScripts()));
    // The same object held a good table a line before. The refused load takes it away, so the next
    // line finds an empty set for 'a' and not the earlier answer.
    EXPECT_FALSE(x.loadImage(scriptTable.data(), scriptTable.size(), builtinScripts()));
    EXPECT_TRUE(x.of('a').empty());
}

// build runs tavo-table build's work on texts named as files.
bool build(const std::vector<std::pair<std::string, std::string>>& files, test::Bytes& table,
           std::string& error) {
    std::vector<tools::InputText> inputs;
    inputs.reserve(files.size());
    for (const auto& [path, text] : files) {
        inputs.push_back({path, text});
    }
    tools::BuildRequest request;
    // The short name is enough: the built table calls its property Script_Extensions.
    request.valueProperty = "scx";
    return tools::buildTable(inputs, request, table, error);
}

TEST(ScriptExtensions, ToolBuildsSetsAndNamesThem) {
    // U+30FC is Common and U+0301 Inherited here, while the extensions below give both other
    // scripts, so the checks can tell a set that replaced the Script from one that did not.
    const std::string scriptsText = "# Scripts-18.0.0.txt\n"
                                    "0041..005A ; Latin\n0400..04FF ; Cyrillic\n"
                                    "0600..06FF ; Arabic\n0700..074F ; Syriac\n"
                                    "3040..309F ; Hiragana\n30A0..30FB ; Katakana\n"
                                    "30FC ; Common\n0300..036F ; Inherited\n"
                                    "# @missing: 0000..10FFFF; Unknown\n";
    const std::string aliasesText = textOf(test::readBytes(aliases));
    const std::string extensionsText = "# ScriptExtensions-18.0.0.txt\n"
                                       "# @missing: 0000..10FFFF; <script>\n"
                                       "064B..0655 ; Arab Syrc # marks\n"
                                       "30FC ; Hira Kana\n"
                                       "0301 ; Cyrillic Latin\n"
                                       "0041 ; Latn\n"; // its Script alone: no set
    test::Bytes table;
    std::string error;
    ASSERT_TRUE(build({{"ScriptExtensions.txt", extensionsText},
                       {"Scripts.txt", scriptsText},
                       {"PropertyValueAliases.txt", aliasesText}},
                      table, error))
        << error;
    test::Bytes scriptTable;
    tools::BuildRequest request;
    request.valueProperty = "Script";
    ASSERT_TRUE(
        tools::buildTable({{"Scripts.txt", scriptsText}, {"PropertyValueAliases.txt", aliasesText}},
                          request, scriptTable, error))
        << error;
    PropTable scripts(nullptr);
    ASSERT_TRUE(scripts.loadImage(scriptTable.data(), scriptTable.size()));
    ScriptExtensions x;
    // The sets hold script numbers, so the table loads only together with a Script table that
    // numbers and names the scripts alike: the one just built from the same text.
    ASSERT_TRUE(x.loadImage(table.data(), table.size(), scripts));
    EXPECT_EQ(names(x.of(0x064B), scripts), "Arab Syrc");
    EXPECT_EQ(names(x.of(0x0301), scripts), "Cyrl Latn");
    EXPECT_EQ(names(x.of(0x0300), scripts), "Zinh");
    EXPECT_EQ(names(x.of('A'), scripts), "Latn");
    EXPECT_EQ(x.table().valueProperty(), "Script_Extensions");
    EXPECT_EQ(x.table().unicodeVersion(), "18.0.0");
    // U+0041's only extension is its own Script, so it has no set and the table gives 0; of('A')
    // then answers with the Script, Latn.
    EXPECT_EQ(x.table().getProps('A'), 0u);
    EXPECT_EQ(x.table().valueName(x.table().getProps(0x30FC)), "Hira Kana");
    EXPECT_EQ(x.table().findValue("arab syrc"), x.table().getProps(0x064B));
    // A table of these scripts does not load over the built-in Script table's numbers.
    EXPECT_FALSE(ScriptExtensions().loadImage(table.data(), table.size(), builtinScripts()));

    // What the tool refuses, with the file and line at fault.
    const std::string v18 = "# ScriptExtensions-18.0.0.txt\n";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* error;
    } refused[] = {
        {"no ScriptExtensions.txt", {{"Scripts.txt", scriptsText}}, "reads a ScriptExtensions.txt"},
        {"no Scripts.txt",
         {{"ScriptExtensions.txt", extensionsText}},
         "reads a ScriptExtensions.txt"},
        {"a script that no code point has",
         {{"ScriptExtensions.txt", v18 + "0300 ; Latn Grek\n"},
          {"Scripts.txt", scriptsText},
          {"PropertyValueAliases.txt", aliasesText}},
         "ScriptExtensions.txt:2: 'Grek' is not a script"},
        {"another @missing",
         {{"ScriptExtensions.txt", v18 + "# @missing: 0000..10FFFF; Latn\n"},
          {"Scripts.txt", scriptsText}},
         "ScriptExtensions.txt:2: an @missing line of Script_Extensions gives '<script>'"},
        {"two sets for a code point",
         {{"ScriptExtensions.txt", v18 + "0300..0302 ; Latin Cyrillic\n0302 ; Latin\n"},
          {"Scripts.txt", scriptsText}},
         "ScriptExtensions.txt:3: U+0302 has a Script_Extensions on line 2 already"},
        {"a reversed range",
         {{"ScriptExtensions.txt", v18 + "0302..0300 ; Latin\n"}, {"Scripts.txt", scriptsText}},
         "ScriptExtensions.txt:2: the range '0302..0300' is reversed"},
        {"a line without scripts",
         {{"ScriptExtensions.txt", v18 + "0300 ;\n"}, {"Scripts.txt", scriptsText}},
         "ScriptExtensions.txt:2: a line of Script_Extensions gives its scripts in one field"},
        {"two versions",
         {{"ScriptExtensions.txt", "# ScriptExtensions-17.0.0.txt\n0300 ; Latin\n"},
          {"Scripts.txt", scriptsText}},
         "the inputs are not of one Unicode version: ScriptExtensions.txt of 17.0.0"},
    };
    for (const auto& c : refused) {
        test::Bytes out = {1, 2, 3};
        std::string message;
        EXPECT_FALSE(build(c.files, out, message)) << c.what;
        EXPECT_NE(message.find(c.error), std::string::npos) << c.what << ": " << message;
    }
}

} // namespace
} // namespace tavo
