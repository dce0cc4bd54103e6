// codePointWidth and displayWidth against their peers: glibc's wcwidth (C.UTF-8) and
// utf8proc_charwidth on every code point that both know as assigned, the npm package
// string-width on real text and on random clusters of every class, and a real terminal, tmux,
// on a few hundred clusters. Every difference falls in a class that README.md names; the counts
// of each class are held for the peers' versions of Debian 12 (glibc 2.36, utf8proc 2.8).
// A missing peer skips its test with the reason, and fails it under TAVO_REQUIRE_ORACLES.
#include "graphemes.h"
#include "tablekit.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <unistd.h>
#if TAVO_HAVE_UTF8PROC
#include <utf8proc.h>
#endif

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavo {
namespace {

using Counts = std::map<std::string, std::size_t>;

// FAIL and GTEST_SKIP each return from this function only, so a failure under TAVO_REQUIRE_ORACLES
// never goes on to the skip. The calling test keeps running after either one, which is why a
// caller with code still to run must follow the call with its own return.
void missing(const std::string& why) {
    if (TAVO_REQUIRE_ORACLES) {
        FAIL() << why;
    }
    GTEST_SKIP() << why;
}

// A table of display width classes built from the files at dir, of version.
PropTable buildWidths(const std::string& dir, const std::vector<std::string>& files,
                      const std::string& version, std::vector<unsigned char>& image) {
    std::vector<std::string> texts;
    std::vector<tools::InputText> inputs;
    texts.reserve(files.size());
    for (const std::string& f : files) {
        texts.push_back(test::readText(dir + f));
    }
    // The inputs are made in a second pass, once texts has its final size, so no later push_back
    // can move the strings they were made from.
    for (std::size_t i = 0; i < files.size(); ++i) {
        inputs.push_back({dir + files[i], texts[i]});
    }
    tools::BuildRequest request;
    request.widths = true;
    request.unicodeVersion = version;
    std::string error;
    // EXPECT_TRUE records the failure with the builder's message but does not stop, so loadImage
    // still runs on whatever image holds then.
    EXPECT_TRUE(tools::buildTable(inputs, request, image, error)) << error;
    PropTable t(nullptr);
    t.loadImage(image.data(), image.size());
    return t;
}

// The General_Category of Unicode 16.0, the version of the built-in widths.
const PropTable& categories16() {
    static std::vector<unsigned char> image;
    static const PropTable table = [] {
        const std::string path =
            TAVO_SOURCE_DIR "/data/ucd-16.0.0/width/DerivedGeneralCategory.txt";
        const std::string text = test::readText(path);
        tools::BuildRequest request;
        request.valueProperty = "General_Category";
        std::string error;
        tools::buildTable({{path, text}}, request, image, error);
        PropTable t(nullptr);
        t.loadImage(image.data(), image.size());
        return t;
    }();
    return table;
}

// The cast relies on the General_Category table storing the numeric values of the GeneralCategory
// enumerators as its properties.
GeneralCategory category16(std::uint32_t cp) {
    return static_cast<GeneralCategory>(categories16().getProps(cp));
}

// The widths of Unicode 15.0 (Debian's unicode-data), to tell a change of the data since a
// peer's version from a difference of rules.
const std::string ucd15 = TAVO_UCD15_DIR "/";
// Callers ask this before the first use of widths15, since that first use reads the files under
// ucd15.
bool haveUcd15() { return std::filesystem::exists(ucd15 + "EastAsianWidth.txt"); }
// Goes through buildWidths with the 15.0 files, so that codePointWidth can apply its present rules
// to the older data. It is built once, on the first call, and needs haveUcd15 to hold.
const PropTable& widths15() {
    static std::vector<unsigned char> image;
    static const PropTable table =
        buildWidths(ucd15,
                    {"extracted/DerivedGeneralCategory.txt", "EastAsianWidth.txt",
                     "emoji/emoji-data.txt", "DerivedCoreProperties.txt", "PropList.txt"},
                    "15.0.0", image);
    return table;
}

std::string hex(std::uint32_t cp) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X", cp);
    return b;
}

// With pinned set, the whole maps must be equal: a class that is new, gone or off by one fails,
// and the message lists what was found. With another version of the peer the counts may rightly
// differ, so they are only printed; unexplained differences still fail in the calling loop.
void expectCounts(const Counts& got, const Counts& want, bool pinned, const std::string& peer) {
    std::ostringstream text;
    for (const auto& [k, v] : got) {
        text << "  " << v << " " << k << "\n";
    }
    if (pinned) {
        EXPECT_EQ(got, want) << "the differences with " << peer << " by class:\n" << text.str();
    } else {
        std::cout << "the differences with " << peer << " by class:\n" << text.str();
    }
}

// classOfPointDifference names the class of a difference between codePointWidth (ours) and a
// peer's answer (theirs) on cp, or returns "" for one that no class explains.
std::string classOfPointDifference(std::uint32_t cp, int ours, int theirs, bool utf8proc) {
    const GeneralCategory gc = category16(cp);
    // If our rules on the 15.0 data give the peer's answer while the built-in data gives another,
    // the data changed and not the rule. A code point that is 1 wide in 15.0 and 2 wide in 16.0,
    // for which the peer says 1, ends here. This comes first so that such points do not inflate
    // the classes of rules below.
    if (haveUcd15() && codePointWidth(widths15(), cp) == theirs &&
        codePointWidth(widths15(), cp) != ours) {
        return "data of Unicode 15.1 and 16.0 (East_Asian_Width, General_Category)";
    }
    // NUL is a control too, so it must be caught before the next test to keep a count of its own.
    // wcwidth answers 0 for it but -1 for the other controls, where it agrees with us.
    if (cp == 0) {
        return "NUL: a control here, 0 there";
    }
    // Against utf8proc this leaves 64 code points: 31 in U+0001..U+001F and 33 in U+007F..U+009F.
    if (gc == GeneralCategory::control) {
        return "controls: -1 here, 0 there";
    }
    if (cp == 0xAD) {
        return "soft hyphen: Default_Ignorable_Code_Point, 0 here";
    }
    // The two single values are the fillers. The ranges also hold unassigned code points, which
    // the callers have already dropped. For utf8proc the count is 160 in U+1160..U+11FF, 72
    // assigned ones in U+D7B0..U+D7FF and the 2 fillers, 234 in total.
    if (cp == 0x3164 || cp == 0xFFA0 || (cp >= 0x1160 && cp <= 0x11FF) ||
        (cp >= 0xD7B0 && cp <= 0xD7FF)) {
        return "Hangul fillers, medial vowels and final consonants: 0 here";
    }
    // The widths are part of the condition, so a format character that differs in some other way
    // falls through and is reported as unexplained.
    if (gc == GeneralCategory::format && ours == 1 && theirs == 0) {
        return "format characters not Default_Ignorable (U+0600, U+FFF9): 1 here";
    }
    if (utf8proc && gc == GeneralCategory::spacingMark && ours == 1 && theirs == 0) {
        return "spacing marks (Mc): 0 in utf8proc";
    }
    // Eight code points, which is the count held for glibc below.
    if (!utf8proc && cp >= 0x3248 && cp <= 0x324F && ours == 1 && theirs == 2) {
        return "U+3248..U+324F, East_Asian_Width A: 2 in glibc";
    }
    if (utf8proc && (cp == 0x2028 || cp == 0x2029)) {
        return "line and paragraph separators: 0 in utf8proc";
    }
    // The callers turn an empty name into a test failure that shows the code point and both
    // widths.
    return "";
}

// Walks the whole code space, drops what either side does not know, and sorts the remaining
// differences into classes. For glibc 2.36 these come to 149 code points in six classes.
TEST(WidthOracle, CodePointWidthAgainstWcwidth) {
    // wcwidth answers by the LC_CTYPE of the current locale, so the locale has to be set before
    // the loop. The setting holds for the whole process.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        missing("the C.UTF-8 locale is missing: wcwidth cannot be asked");
        return;
    }
    if (!haveUcd15()) {
        missing("Debian's unicode-data (Unicode 15.0) is missing: " + ucd15);
        return;
    }
    Counts counts;
    std::size_t compared = 0;
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        const GeneralCategory gc = category16(cp);
        const int theirs = ::wcwidth(static_cast<wchar_t>(cp));
        // Both know it as assigned: glibc answers -1 for the unassigned and the controls.
        if (gc == GeneralCategory::unassigned || gc == GeneralCategory::surrogate ||
            (theirs == -1 && gc != GeneralCategory::control)) {
            continue;
        }
        // Controls reach this point although wcwidth gives -1 for them, because -1 is our answer
        // for them as well and counts as agreement.
        ++compared;
        const int ours = codePointWidth(cp);
        if (ours != theirs) {
            const std::string c = classOfPointDifference(cp, ours, theirs, false);
            EXPECT_NE(c, "") << "U+" << hex(cp) << ": " << ours << " here, wcwidth " << theirs;
            ++counts[c];
        }
    }
    // Guards against a pass that proves nothing: if the category table or the locale made the loop
    // skip nearly everything, there would be no differences to report either.
    EXPECT_GT(compared, 280000u);
    // The version is asked of the library that is loaded at run time, which is the one that
    // answered above.
    const bool pinned = std::string(gnu_get_libc_version()) == "2.36";
    expectCounts(counts,
                 {{"NUL: a control here, 0 there", 1},
                  {"soft hyphen: Default_Ignorable_Code_Point, 0 here", 1},
                  {"Hangul fillers, medial vowels and final consonants: 0 here", 2},
                  {"format characters not Default_Ignorable (U+0600, U+FFF9): 1 here", 12},
                  {"U+3248..U+324F, East_Asian_Width A: 2 in glibc", 8},
                  {"data of Unicode 15.1 and 16.0 (East_Asian_Width, General_Category)", 125}},
                 pinned, std::string("glibc ") + gnu_get_libc_version());
}

// The same walk as for wcwidth, but what the peer knows is read from its own category and not from
// its width, since it gives 0 and not -1 for controls. For version 2.8.0 the differences come to
// 971 code points in eight classes.
TEST(WidthOracle, CodePointWidthAgainstUtf8proc) {
#if TAVO_HAVE_UTF8PROC
    if (!haveUcd15()) {
        missing("Debian's unicode-data (Unicode 15.0) is missing: " + ucd15);
        return;
    }
    Counts counts;
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        const GeneralCategory gc = category16(cp);
        const auto* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
        if (gc == GeneralCategory::unassigned || gc == GeneralCategory::surrogate ||
            p->category == UTF8PROC_CATEGORY_CN) {
            continue;
        }
        const int ours = codePointWidth(cp);
        const int theirs = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
        if (ours != theirs) {
            const std::string c = classOfPointDifference(cp, ours, theirs, true);
            EXPECT_NE(c, "") << "U+" << hex(cp) << ": " << ours << " here, utf8proc " << theirs;
            ++counts[c];
        }
    }
    const bool pinned = std::string(utf8proc_version()) == "2.8.0";
    expectCounts(counts,
                 {{"NUL: a control here, 0 there", 1},
                  {"controls: -1 here, 0 there", 64},
                  {"soft hyphen: Default_Ignorable_Code_Point, 0 here", 1},
                  {"Hangul fillers, medial vowels and final consonants: 0 here", 234},
                  {"format characters not Default_Ignorable (U+0600, U+FFF9): 1 here", 32},
                  {"spacing marks (Mc): 0 in utf8proc", 448},
                  {"line and paragraph separators: 0 in utf8proc", 2},
                  {"data of Unicode 15.1 and 16.0 (East_Asian_Width, General_Category)", 189}},
                 pinned, std::string("utf8proc ") + utf8proc_version());
#else
    missing("utf8proc (Debian: libutf8proc-dev) is missing");
#endif
}

// Sample is one cluster, as code points, and the class it was drawn from.
struct Sample {
    std::string kind;
    std::vector<std::uint32_t> points;
};

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// samples draws n random clusters of each class, with a fixed seed.
std::vector<Sample> samples(std::size_t n, bool withControls) {
    std::mt19937 random(41);
    // Draws evenly over the code points of the ranges, not over the ranges. For keycapBases the
    // total is 12: k = 10 passes the ten digits, becomes 0 and gives '#', while k = 11 passes both
    // ranges and gives '*'. The ranges must not be empty, or total - 1 would wrap around.
    auto pick = [&](const Ranges& ranges) {
        std::uint32_t total = 0;
        for (const auto& [a, b] : ranges) {
            total += b - a + 1;
        }
        std::uint32_t k = std::uniform_int_distribution<std::uint32_t>(0, total - 1)(random);
        for (const auto& [a, b] : ranges) {
            if (k <= b - a) {
                return a + k;
            }
            k -= b - a + 1;
        }
        // Not reached, because k is below total and so falls in one of the ranges. It gives the
        // lambda a value on its last path.
        return ranges.front().first;
    };
    const Ranges regional{{0x1F1E6, 0x1F1FF}};
    const Ranges wideEmoji{{0x1F600, 0x1F64F}, {0x1F466, 0x1F469}, {0x1F9D1, 0x1F9D1}};
    // U+1F44D and U+1F44E also lie inside U+1F446..U+1F450, so these two are drawn twice as often
    // as the other bases.
    const Ranges modifierBases{{0x261D, 0x261D},   {0x270A, 0x270D},   {0x1F446, 0x1F450},
                               {0x1F466, 0x1F469}, {0x1F44D, 0x1F44E}, {0x1F64B, 0x1F64F}};
    const Ranges skinTones{{0x1F3FB, 0x1F3FF}};
    const Ranges keycapBases{{'0', '9'}, {'#', '#'}, {'*', '*'}};
    // Emoji of emoji presentation that take VS15, and of text presentation that take VS16.
    const Ranges presentation{{0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x2614, 0x2615},
                              {0x2648, 0x2653}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
                              {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}};
    const Ranges textEmoji{{0x00A9, 0x00A9}, {0x203C, 0x203C}, {0x2122, 0x2122},  {0x2194, 0x2199},
                           {0x2600, 0x2604}, {0x2660, 0x2660}, {0x2663, 0x2663},  {0x2665, 0x2666},
                           {0x2764, 0x2764}, {0x2708, 0x2709}, {0x1F321, 0x1F321}};
    const Ranges leading{{0x1100, 0x1112}};
    const Ranges vowels{{0x1161, 0x1175}};
    const Ranges finals{{0x11A8, 0x11C2}};
    const Ranges consonants{{0x0915, 0x0939}};
    const Ranges matras{{0x093E, 0x094C}};
    const Ranges cjk{{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0x20000, 0x2A6DF}};
    const Ranges fullwidth{{0xFF01, 0xFF5E}};
    const Ranges halfwidth{{0xFF61, 0xFF9F}};
    const Ranges syllables{{0xAC00, 0xD7A3}};
    const Ranges letters{{'a', 'z'}, {'A', 'Z'}};
    const Ranges marks{{0x0300, 0x036F}};
    const Ranges ambiguous{{0x0410, 0x044F}, {0x0391, 0x03A9}, {0x2500, 0x257F}};
    const Ranges controls{{0x01, 0x1F}, {0x7F, 0x9F}};
    const Ranges ascii{{0x21, 0x7E}};
    const std::vector<std::vector<std::uint32_t>> sequences{
        {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466}, // family
        {0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F468},           // couple with heart
        {0x1F3F3, 0xFE0F, 0x200D, 0x1F308},                           // rainbow flag
        {0x1F9D1, 0x200D, 0x1F4BB},                                   // technologist
        {0x2764, 0xFE0F, 0x200D, 0x1F525},                            // heart on fire
        {0x1F43B, 0x200D, 0x2744, 0xFE0F},                            // polar bear
        {0x1F441, 0xFE0F, 0x200D, 0x1F5E8, 0xFE0F},                   // eye in speech bubble
    };
    std::vector<Sample> out;
    for (std::size_t i = 0; i < n; ++i) {
        // The two indicators are drawn independently, so a pair may name no existing flag;
        // classOfStringWidthDifference has a class for that. Inside braces the picks run from left
        // to right, which keeps the order of draws fixed.
        out.push_back({"flag", {pick(regional), pick(regional)}});
        auto zwj = sequences[i % sequences.size()];
        // The first seven rounds use each fixed sequence once; later rounds join two random emoji,
        // and such a pair need not be a sequence that fonts know. With n = 20 that makes 7 fixed
        // and 13 random clusters.
        if (i >= sequences.size()) {
            zwj = {pick(wideEmoji), 0x200D, pick(wideEmoji)};
        }
        out.push_back({"emoji ZWJ sequence", zwj});
        out.push_back({"skin tone", {pick(modifierBases), pick(skinTones)}});
        out.push_back({"keycap", {pick(keycapBases), 0xFE0F, 0x20E3}});
        out.push_back({"VS15", {pick(presentation), 0xFE0E}});
        out.push_back({"VS16", {pick(textEmoji), 0xFE0F}});
        std::vector<std::uint32_t> jamo{pick(leading), pick(vowels)};
        // Even rounds add a final consonant, so both syllable shapes, with and without one, are
        // covered equally. The conjuncts below alternate their vowel sign in the same way.
        if (i % 2 == 0) {
            jamo.push_back(pick(finals));
        }
        out.push_back({"Hangul jamo", jamo});
        std::vector<std::uint32_t> conjunct{pick(consonants), 0x094D, pick(consonants)};
        if (i % 2 == 0) {
            conjunct.push_back(pick(matras));
        }
        out.push_back({"Devanagari conjunct", conjunct});
        out.push_back({"CJK", {pick(cjk)}});
        out.push_back({"fullwidth form", {pick(fullwidth)}});
        out.push_back({"halfwidth form", {pick(halfwidth)}});
        out.push_back({"Hangul syllable", {pick(syllables)}});
        out.push_back({"combining mark", {pick(letters), pick(marks)}});
        out.push_back({"ambiguous", {pick(ambiguous)}});
        out.push_back({"ASCII", {pick(ascii)}});
        // Drawn last in the round, yet it still advances the generator, so from the second round
        // on the clusters differ between the two settings of withControls.
        if (withControls) {
            out.push_back({"control", {pick(controls)}});
        }
    }
    return out;
}

// realSamples splits the grapheme texts (English, C++, Chinese, Hindi, English with emoji, Korean
// as jamo) into their clusters.
std::vector<Sample> realSamples(std::size_t limit) {
    std::vector<Sample> out;
    for (const bench::Workload& w : bench::graphemeTexts(limit)) {
        std::string text;
        for (const std::uint32_t cp : w.points) {
            test::appendUtf8(text, cp);
        }
        // spanGrapheme gives the length in bytes of the first cluster of the rest, and pos steps
        // from one boundary to the next. The clusters of a text therefore cover it without gaps or
        // overlap.
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = pos + spanGrapheme(std::string_view(text).substr(pos));
            Sample s{w.name, {}};
            // The loop has no increment because decodeUtf8 moves at past the code point it reads.
            for (std::size_t at = pos; at < end;) {
                s.points.push_back(decodeUtf8(text, at));
            }
            out.push_back(std::move(s));
            pos = end;
        }
    }
    return out;
}

std::string utf8Of(const std::vector<std::uint32_t>& points) {
    std::string s;
    for (const std::uint32_t cp : points) {
        test::appendUtf8(s, cp);
    }
    return s;
}

std::string describe(const Sample& s) {
    std::string d = s.kind + ":";
    for (const std::uint32_t cp : s.points) {
        d += " " + hex(cp);
    }
    return d;
}

// classOfStringWidthDifference names the class of a difference between displayWidth (ours) and
// string-width (theirs) on a cluster, or "".
std::string classOfStringWidthDifference(const Sample& s, std::size_t ours, std::size_t theirs) {
    const std::vector<std::uint32_t>& p = s.points;
    std::size_t spacingMarks = 0;
    // Starts at 1 because the base is not counted. A cluster that is 2 wide here and holds one
    // spacing mark after its base must be 3 wide there to fall in this class.
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (category16(p[i]) == GeneralCategory::spacingMark) {
            ++spacingMarks;
        }
    }
    if (spacingMarks != 0 && theirs == ours + spacingMarks) {
        return "spacing marks (Mc) after the base: a column each in string-width";
    }
    if (p.size() == 2 && p[1] == 0xFE0E && ours == 1 && theirs == 2) {
        return "VS15 after an emoji of emoji presentation: 2 in string-width";
    }
    // It need not look at the second code point: in these samples a cluster of two that starts
    // with a regional indicator is a pair of them.
    if (p.size() == 2 && p[0] >= 0x1F1E6 && p[0] <= 0x1F1FF && ours == 2 && theirs == 1) {
        return "two regional indicators that name no flag: 1 in string-width";
    }
    return "";
}

// The clusters go to a Node.js script through a file, one per line as hex code points, and the
// widths come back in a second file in the same order. Samples and widths are then matched by
// position alone.
TEST(WidthOracle, DisplayWidthAgainstStringWidth) {
    const std::string node = TAVO_NODE;
    const std::string module = TAVO_SOURCE_DIR "/tools/ucd/node_modules/string-width/index.js";
    // NOTFOUND is what CMake leaves in the variable of a program that it could not find.
    if (node.empty() || node.find("NOTFOUND") != std::string::npos) {
        missing("Node.js is missing: displayWidth is not compared with string-width");
        return;
    }
    if (!std::filesystem::exists(module)) {
        missing("string-width is not installed: run 'npm ci' in tools/ucd");
        return;
    }
    std::vector<Sample> all = samples(200, true);
    const std::vector<Sample> real = realSamples(20000);
    all.insert(all.end(), real.begin(), real.end());
    // The process id in the name keeps test processes that run at the same time apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavo-widths-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, and so writes out its buffer, before the script is
        // started to read the file.
        std::ofstream in(dir / "clusters.txt");
        for (const Sample& s : all) {
            for (std::size_t i = 0; i < s.points.size(); ++i) {
                in << (i == 0 ? "" : " ") << hex(s.points[i]);
            }
            in << "\n";
        }
    }
    const std::string command = "'" + node + "' '" TAVO_SOURCE_DIR "/tests/node_widths.mjs' '" +
                                (dir / "clusters.txt").string() + "' '" +
                                (dir / "widths.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream widths(dir / "widths.txt");
    Counts counts;
    std::map<std::string, std::string> example;
    std::size_t agree = 0;
    for (const Sample& s : all) {
        std::size_t theirs = 0;
        // Stops at the first width that is absent or not a number, since every later sample would
        // otherwise be compared with the wrong line.
        ASSERT_TRUE(widths >> theirs);
        const std::size_t ours = displayWidth(utf8Of(s.points));
        if (ours == theirs) {
            ++agree;
            continue;
        }
        const std::string c = classOfStringWidthDifference(s, ours, theirs);
        EXPECT_NE(c, "") << describe(s) << ": " << ours << " here, string-width " << theirs;
        // The first cluster of each class is kept as its example for the summary, so every key of
        // counts has an entry in example.
        if (counts[c]++ == 0) {
            example[c] = describe(s);
        }
    }
    std::cout << agree << " of " << all.size() << " clusters agree with string-width\n";
    for (const auto& [k, v] : counts) {
        std::cout << "  " << v << " " << k << " (" << example[k] << ")\n";
    }
    // Reached only if no ASSERT above returned early; after such a failure the two files stay on
    // disk and can be inspected.
    std::filesystem::remove_all(dir);
}

// Tmux is a tmux server of its own (its own socket), with one pane of 200 columns that runs
// sleep, whose terminal the test writes to.
class Tmux {
public:
    // The pane runs sleep so that nothing but the test writes to its terminal. The session lasts
    // 600 seconds at most. ok() is true only if the session started and tmux also named the pane's
    // terminal, which columns needs.
    explicit Tmux(const std::string& path)
        : program(path), socket("tavo-width-" + std::to_string(::getpid())) {
        started = run("new-session -d -x 200 -y 24 'sleep 600'");
        tty = started ? ask("#{pane_tty}") : "";
        started = !tty.empty();
    }
    // Runs even if the session did not start. The socket name confines it to this object's server.
    ~Tmux() { run("kill-server"); }
    // Copies and moves are deleted because each object's destructor would kill the same server.
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;
    Tmux(Tmux&&) = delete;
    Tmux& operator=(Tmux&&) = delete;

    bool ok() const { return started; }

    // columns prints text at the start of row (1 to 24) and returns the column that the cursor
    // moved to, or -1 when tmux did not show it in time.
    int columns(const std::string& text, int row) {
        {
            std::ofstream out(tty, std::ios::binary);
            out << "\x1B[" << row << ";1H\x1B[2K" << text << std::flush;
        }
        // tmux reads the terminal in its own time, so the cursor is polled. The sleeps alone allow
        // about a second, and each query adds the time of starting a tmux client.
        for (int attempt = 0; attempt < 500; ++attempt) {
            int x = -1;
            int y = -1;
            // A failed query gives an empty string, from which sscanf reads no two numbers, so it
            // just leads to another attempt. tmux counts rows from 0 and the escape sequence from
            // 1, hence row - 1.
            if (std::sscanf(ask("#{cursor_x} #{cursor_y}").c_str(), "%d %d", &x, &y) == 2 &&
                y == row - 1) {
                return x;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

private:
    // With -L the server has its own socket, and with -f /dev/null it reads no user configuration
    // that could change the result. The UTF-8 locale makes tmux treat the text as UTF-8.
    std::string command(const std::string& args) const {
        return "LC_ALL=C.UTF-8 '" + program + "' -L " + socket + " -f /dev/null " + args;
    }
    bool run(const std::string& args) const {
        return std::system((command(args) + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Returns what tmux prints for format without the line end, or "" if the command could not be
    // run or printed nothing. The constructor and columns both treat "" as no answer.
    std::string ask(const std::string& format) const {
        std::string out;
        FILE* p = ::popen(command("display -p '" + format + "' 2>/dev/null").c_str(), "r");
        if (p == nullptr) {
            return out;
        }
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    std::string program;
    std::string socket;
    std::string tty;
    bool started = false;
};

// classOfTmuxDifference names the class of a difference between displayWidth (ours) and the
// columns that tmux moved its cursor (theirs) on a cluster, or "".
std::string classOfTmuxDifference(const Sample& s, std::size_t ours, int theirs) {
    const std::vector<std::uint32_t>& p = s.points;
    int sum = 0;
    bool selector = false;
    bool skinTone = false;
    for (const std::uint32_t cp : p) {
        sum += std::max(codePointWidth(cp), 0);
        selector = selector || cp == 0xFE0E || cp == 0xFE0F;
        skinTone = skinTone || (cp >= 0x1F3FB && cp <= 0x1F3FF);
    }
    // For the keycap '1', U+FE0F, U+20E3 the first code point is 1 wide, so an answer of 1 from
    // tmux falls here when ours is 2.
    if (selector && theirs == codePointWidth(p.front()) && ours != 0) {
        return "VS15 and VS16 change no width in tmux (keycaps, emoji ZWJ sequences after VS16)";
    }
    // A thumbs-up and a skin tone, each 2 wide alone, sum to 4, where we give the cluster the
    // width of one emoji.
    if (skinTone && theirs == sum) {
        return "skin tones: a cell of their own in tmux";
    }
    if (p.front() >= 0x0900 && p.front() <= 0x097F && theirs == sum) {
        return "Devanagari conjuncts and spacing marks: tmux sums the code points";
    }
    return "";
}

TEST(WidthOracle, DisplayWidthInTmux) {
    const std::string tmux = TAVO_TMUX;
    if (tmux.empty() || tmux.find("NOTFOUND") != std::string::npos) {
        missing("tmux (Debian: tmux) is missing: displayWidth is not compared with a terminal");
        return;
    }
    Tmux terminal(tmux);
    ASSERT_TRUE(terminal.ok()) << "tmux did not start a session";
    // Drawn without controls, because a terminal would act on them, for example by moving the
    // cursor, and not show them.
    const std::vector<Sample> all = samples(20, false);
    Counts counts;
    Counts agreeing;
    std::map<std::string, std::string> example;
    int row = 1;
    for (const Sample& s : all) {
        // Runs through 2, 3, up to 20, then 1 again, so it stays within the 24 rows and never
        // repeats the row just used. The first sample goes to row 2, because the cursor of a new
        // pane already stands in row 1 and would pass for an answer.
        row = row % 20 + 1;
        const int theirs = terminal.columns(utf8Of(s.points), row);
        ASSERT_GE(theirs, 0) << "tmux did not show " << describe(s);
        const std::size_t ours = displayWidth(utf8Of(s.points));
        if (ours == static_cast<std::size_t>(theirs)) {
            ++agreeing[s.kind];
            continue;
        }
        const std::string c = classOfTmuxDifference(s, ours, theirs);
        EXPECT_NE(c, "") << describe(s) << ": " << ours << " here, tmux " << theirs;
        if (counts[c]++ == 0) {
            example[c] = describe(s);
        }
    }
    for (const auto& [k, v] : agreeing) {
        std::cout << "  tmux agrees on " << v << " " << k << "\n";
    }
    for (const auto& [k, v] : counts) {
        std::cout << "  " << v << " " << k << " (" << example[k] << ")\n";
    }
}

} // namespace
} // namespace tavo
