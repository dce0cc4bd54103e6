// Tokenising UTF-8 (and UTF-16) text, the task of a lexer: at each position take an identifier
// (XID_Start or '_', then XID_Continue), else a run of whitespace, else one code point, an
// ill-formed sequence included. tavo's spans on identifier.bin against
//
//   icu-a     U8_NEXT per code point with u_hasBinaryProperty and u_isspace
//   icu-b     U8_NEXT for a token's first code point, then uset_spanUTF8 over frozen
//             [[:XID_Continue:]] and [[:White_Space:]] sets for the rest of it
//   icu-a+    icu-a with a table of ASCII's answers (from ICU): ASCII bytes take no call, so
//             on ASCII text it is a plain per-byte table loop; a code point past ASCII is
//             decoded and asked of ICU in a function called out of line (icu-a+in: in the loop;
//             which is faster depends on the compiler and the text, so the faster counts)
//   icu-b+    icu-b with the table for a token's first code point
//   utf8proc  utf8proc_iterate with utf8proc_category (letters and Nl start, marks, Nd and Pc
//             continue, Zs Zl Zp and the C0 spaces are whitespace)
//   tavo-ident spanIdentifier, else spanWith for whitespace, else decodeUtf8 for one code point,
//             the table held in a local reference; ident-global with it reached through a global
//             pointer, ident-member through a pointer to a struct that holds a pointer to it,
//             ident-builtin as builtinIdentifiers() at each call
//   tavo-loop decodeUtf8 and hasProperty per code point, as a caller without the spans writes it
//
// where the row "tavo" decodes a token's first code point and takes the rest with spanWith, as
// icu-b does with uset_spanUTF8; and, over UTF-16, tavo's spans (tavo-utf16 as tavo, ident-utf16
// as tavo-ident) against U16_NEXT with u_hasBinaryProperty (with and without the table, the
// table's form in two ways, as icu-a+ and icu-a+in). The texts, whole or their first 256 Ki code
// points: English prose, C++ source, the zh_CN, ja and ko catalogs, catalog messages of ten
// locales in turn, and English with an emoji after each word.
// After the runs it prints MB/s per text, and the ratio of the time of each of tavo's rows to the
// per-byte loop (the faster of its two forms) and to the fastest of the ICU rows.
//
// Splitting text into extended grapheme clusters (graphemes/...): spanGrapheme in a loop over
// UTF-8 and UTF-16, against ICU's character BreakIterator (ubrk_next, opened once, over a UTF-8
// UText or UTF-16) and a loop of utf8proc_iterate and utf8proc_grapheme_break_stateful, on
// English prose, C++, the zh_CN and hi catalogs, English with emoji sequences (ZWJ, flags, skin
// tones) and the ko catalogs as jamo.
#include "tavo.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

const tavo::PropTable& identifiers() {
    static const tavo::PropTable table(TAVO_SOURCE_DIR "/out/identifier.bin");
    return table;
}

struct Text {
    std::string name;
    std::string utf8;
    std::u16string utf16;
};

Text textOf(const std::string& name, const std::vector<std::uint32_t>& points) {
    Text t{name, {}, {}};
    for (std::uint32_t cp : points) {
        tavo::test::appendUtf8(t.utf8, cp);
        tavo::test::appendUtf16(t.utf16, cp);
    }
    return t;
}

const std::vector<Text>& texts() {
    static const std::vector<Text> all = [] {
        std::vector<Text> out;
        for (const bench::Workload& w : bench::workloads(1 << 18)) {
            if (w.points.empty()) {
                std::fprintf(stderr, "tavo_bench_text: no %s text: this machine lacks %s\n",
                             w.name.c_str(), w.source.c_str());
                continue;
            }
            if (w.name == "prose" || w.name == "cxx" || w.name == "zh" || w.name == "ja" ||
                w.name == "ko" || w.name == "mixed") {
                out.push_back(textOf(w.name, w.points));
            }
            if (w.name == "prose") {
                // An emoji after each word.
                const std::uint32_t emoji[] = {0x1F600, 0x1F44D, 0x1F389, 0x2764, 0x1F680};
                std::vector<std::uint32_t> mixed;
                std::size_t n = 0;
                for (std::uint32_t cp : w.points) {
                    if (cp == ' ' && !mixed.empty() && mixed.back() != ' ') {
                        mixed.push_back(emoji[n++ % 5]);
                    }
                    mixed.push_back(cp);
                }
                out.push_back(textOf("emoji", mixed));
            }
        }
        return out;
    }();
    return all;
}

// Each tokeniser returns the number of tokens, so that the work cannot be optimised away.

// tokensTavo decodes a token's first code point, as a lexer's dispatch does, and takes the rest
// of an identifier or of a run of whitespace with spanWith: the structure of icu-b.
template <typename Text, typename Decode>
std::size_t tokensOfSpans(Text rest, Decode decode) {
    const tavo::PropTable& ids = identifiers();
    std::size_t tokens = 0;
    while (!rest.empty()) {
        std::size_t n = 0;
        const std::uint32_t cp = decode(rest, n);
        if (cp == '_' || ids.hasProperty(cp, tavo::xidStartBit)) {
            n += tavo::spanWith(ids, rest.substr(n), tavo::xidContinueBit);
        } else if (ids.hasProperty(cp, tavo::whitespaceBit)) {
            n += tavo::spanWith(ids, rest.substr(n), tavo::whitespaceBit);
        }
        rest.remove_prefix(n); // an ill-formed sequence is a token of its own
        ++tokens;
    }
    return tokens;
}

std::size_t tokensTavo(const std::string& text) {
    return tokensOfSpans(std::string_view(text), tavo::decodeUtf8);
}

std::size_t tokensTavo16(const std::u16string& text) {
    return tokensOfSpans(std::u16string_view(text), tavo::decodeUtf16);
}

// tokensOfIdentifiers takes identifiers with spanIdentifier, then whitespace, then one code
// point: three calls for a token that is neither. table() is the table as the lexer holds it.
template <typename Text, typename Decode, typename Table>
std::size_t tokensOfIdentifiers(Text rest, Decode decode, Table table) {
    std::size_t tokens = 0;
    while (!rest.empty()) {
        std::size_t n = tavo::spanIdentifier(table(), rest);
        if (n == 0) {
            n = tavo::spanWith(table(), rest, tavo::whitespaceBit);
        }
        if (n == 0) {
            decode(rest, n);
        }
        rest.remove_prefix(n);
        ++tokens;
    }
    return tokens;
}

// The ways a lexer holds its table: a local reference, a global pointer, a member of a struct
// that the lexer reaches through a pointer, and the built-in table. A global and a member may be
// changed by any call the compiler cannot see into, so it reads them again after each.
} // namespace

// Outside the unnamed namespace, as a lexer's global is: visible to other units, so a call the
// compiler cannot see into may change it.
const tavo::PropTable* globalIdentifiers = nullptr;

struct Lexer {
    const tavo::PropTable* table;
};
const Lexer* globalLexer = nullptr;

namespace {

std::size_t tokensTavoIdentifier(const std::string& text) {
    const tavo::PropTable& ids = identifiers();
    return tokensOfIdentifiers(std::string_view(text), tavo::decodeUtf8,
                               [&ids]() -> const tavo::PropTable& { return ids; });
}

std::size_t tokensIdentifierGlobal(const std::string& text) {
    return tokensOfIdentifiers(std::string_view(text), tavo::decodeUtf8,
                               []() -> const tavo::PropTable& { return *globalIdentifiers; });
}

std::size_t tokensIdentifierMember(const std::string& text) {
    const Lexer* lexer = globalLexer;
    return tokensOfIdentifiers(std::string_view(text), tavo::decodeUtf8,
                               [lexer]() -> const tavo::PropTable& { return *lexer->table; });
}

std::size_t tokensIdentifierBuiltin(const std::string& text) {
    return tokensOfIdentifiers(
        std::string_view(text), tavo::decodeUtf8,
        []() -> const tavo::PropTable& { return tavo::builtinIdentifiers(); });
}

std::size_t tokensTavoIdentifier16(const std::u16string& text) {
    const tavo::PropTable& ids = identifiers();
    return tokensOfIdentifiers(std::u16string_view(text), tavo::decodeUtf16,
                               [&ids]() -> const tavo::PropTable& { return ids; });
}

std::size_t tokensTavoLoop(const std::string& text) {
    const tavo::PropTable& ids = identifiers();
    std::size_t pos = 0;
    std::size_t tokens = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const std::uint32_t cp = tavo::decodeUtf8(text, next);
        const auto runOf = [&](unsigned bit) {
            std::size_t at = next;
            while (at < text.size()) {
                std::size_t after = at;
                const std::uint32_t c = tavo::decodeUtf8(text, after);
                if (c == tavo::illFormed || !ids.hasProperty(c, bit)) {
                    break;
                }
                at = after;
            }
            return at;
        };
        if (cp != tavo::illFormed && (cp == '_' || ids.hasProperty(cp, tavo::xidStartBit))) {
            next = runOf(tavo::xidContinueBit);
        } else if (cp != tavo::illFormed && ids.hasProperty(cp, tavo::whitespaceBit)) {
            next = runOf(tavo::whitespaceBit);
        }
        pos = next;
        ++tokens;
    }
    return tokens;
}

// next16 is U16_NEXT: the code point at s[i], i moved past it.
UChar32 next16(const char16_t* s, std::int32_t& i, std::int32_t length) {
    UChar32 c = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
    U16_NEXT(s, i, length, c);
#pragma GCC diagnostic pop
    return c;
}

template <typename Next, typename Is>
std::size_t tokensPerCodePoint(std::int32_t length, Next next, Is is) {
    std::int32_t i = 0;
    std::size_t tokens = 0;
    while (i < length) {
        UChar32 c = next(i);
        const auto runOf = [&](UProperty property) {
            while (i < length) {
                const std::int32_t at = i;
                const UChar32 d = next(i);
                if (d < 0 || !is(d, property)) {
                    i = at;
                    break;
                }
            }
        };
        if (c >= 0 && (c == '_' || is(c, UCHAR_XID_START))) {
            runOf(UCHAR_XID_CONTINUE);
        } else if (c >= 0 && is(c, UCHAR_WHITE_SPACE)) {
            runOf(UCHAR_WHITE_SPACE);
        }
        ++tokens;
    }
    return tokens;
}

bool icuIs(UChar32 c, UProperty property) {
    return property == UCHAR_WHITE_SPACE ? u_isspace(c) != 0
                                         : u_hasBinaryProperty(c, property) != 0;
}

std::size_t tokensIcuA(const std::string& text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    return tokensPerCodePoint(
        length,
        [&](std::int32_t& i) {
            UChar32 c = 0;
            U8_NEXT(s, i, length, c);
            return c;
        },
        icuIs);
}

std::size_t tokensIcu16(const std::u16string& text) {
    const char16_t* s = text.data();
    const auto length = static_cast<std::int32_t>(text.size());
    return tokensPerCodePoint(
        length, [&](std::int32_t& i) { return next16(s, i, length); }, icuIs);
}

USet* frozenSet(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string p;
    for (const char* c = pattern; *c != 0; ++c) {
        p += static_cast<char16_t>(*c);
    }
    USet* set = uset_openPattern(p.data(), static_cast<std::int32_t>(p.size()), &status);
    uset_freeze(set);
    return set;
}

// Ascii is ICU's answers for U+0000..U+007F, as a program keeps them in a table of its own.
struct Ascii {
    static constexpr unsigned char start = 1; // XID_Start or '_'
    static constexpr unsigned char cont = 2;  // XID_Continue
    static constexpr unsigned char space = 4; // White_Space
    unsigned char of[128] = {};

    Ascii() {
        for (UChar32 c = 0; c < 128; ++c) {
            of[c] = static_cast<unsigned char>(
                (c == '_' || u_hasBinaryProperty(c, UCHAR_XID_START) != 0 ? start : 0) |
                (u_hasBinaryProperty(c, UCHAR_XID_CONTINUE) != 0 ? cont : 0) |
                (u_isspace(c) != 0 ? space : 0));
        }
    }
};

const Ascii& ascii() {
    static const Ascii table;
    return table;
}

// icuClassPastAscii decodes the code point at i with next, moves i past it and returns its class
// bits from ICU. Out of line, so that the per-byte loop that calls it stays small; the form with
// ICU's calls in the loop is measured too (icu-a+in), and the faster of the two counts.
template <typename Next>
[[gnu::noinline]] unsigned icuClassPastAscii(const Next& next, std::int32_t& i) {
    const UChar32 c = next(i);
    if (c < 0) {
        return 0;
    }
    return (u_hasBinaryProperty(c, UCHAR_XID_START) != 0 ? Ascii::start : 0u) |
           (u_hasBinaryProperty(c, UCHAR_XID_CONTINUE) != 0 ? Ascii::cont : 0u) |
           (u_isspace(c) != 0 ? Ascii::space : 0u);
}

// tokensPerUnit is icu-a with the ASCII table: each ASCII unit is answered by the table, each
// other code point decoded by next and asked of ICU, out of line (OutOfLine) or in the loop.
template <bool OutOfLine, typename Unit, typename Next>
std::size_t tokensPerUnit(const Unit* s, std::int32_t length, Next next) {
    const Ascii& a = ascii();
    // The class bits of the code point at i, and i past it.
    const auto classOf = [&](std::int32_t& i) -> unsigned {
        const unsigned u = s[i];
        if (u < 0x80) {
            ++i;
            return a.of[u];
        }
        if constexpr (OutOfLine) {
            return icuClassPastAscii(next, i);
        } else {
            const UChar32 c = next(i);
            if (c < 0) {
                return 0;
            }
            return (u_hasBinaryProperty(c, UCHAR_XID_START) != 0 ? Ascii::start : 0u) |
                   (u_hasBinaryProperty(c, UCHAR_XID_CONTINUE) != 0 ? Ascii::cont : 0u) |
                   (u_isspace(c) != 0 ? Ascii::space : 0u);
        }
    };
    std::int32_t i = 0;
    std::size_t tokens = 0;
    while (i < length) {
        const unsigned k = classOf(i);
        const unsigned want = (k & Ascii::start) != 0 ? Ascii::cont : k & Ascii::space;
        while (want != 0 && i < length) {
            const std::int32_t at = i;
            if ((classOf(i) & want) == 0) {
                i = at;
                break;
            }
        }
        ++tokens;
    }
    return tokens;
}

template <bool OutOfLine>
std::size_t tokensIcuAAscii(const std::string& text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    return tokensPerUnit<OutOfLine>(s, length, [s, length](std::int32_t& i) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        return c;
    });
}

template <bool OutOfLine>
std::size_t tokensIcu16Ascii(const std::u16string& text) {
    const char16_t* s = text.data();
    const auto length = static_cast<std::int32_t>(text.size());
    return tokensPerUnit<OutOfLine>(s, length,
                                    [s, length](std::int32_t& i) { return next16(s, i, length); });
}

template <bool WithTable>
std::size_t tokensIcuB(const std::string& text) {
    static const USet* const xidContinue = frozenSet("[[:XID_Continue:]]");
    static const USet* const whiteSpace = frozenSet("[[:White_Space:]]");
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    std::size_t tokens = 0;
    const Ascii& a = ascii();
    while (i < length) {
        const USet* run = nullptr;
        if (WithTable && s[i] < 0x80) {
            const unsigned k = a.of[s[i++]];
            run = (k & Ascii::start) != 0   ? xidContinue
                  : (k & Ascii::space) != 0 ? whiteSpace
                                            : nullptr;
        } else {
            UChar32 c = 0;
            U8_NEXT(s, i, length, c);
            if (c >= 0 && (c == '_' || u_hasBinaryProperty(c, UCHAR_XID_START) != 0)) {
                run = xidContinue;
            } else if (c >= 0 && uset_contains(whiteSpace, c) != 0) {
                run = whiteSpace;
            }
        }
        if (run != nullptr) {
            i += uset_spanUTF8(run, text.data() + i, length - i, USET_SPAN_CONTAINED);
        }
        ++tokens;
    }
    return tokens;
}

std::size_t tokensUtf8proc(const std::string& text) {
    const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto length = static_cast<utf8proc_ssize_t>(text.size());
    const auto kind = [](utf8proc_int32_t c) {
        switch (utf8proc_category(c)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_NL:
            return 1; // starts and continues
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_PC:
            return 2; // continues
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return 3;
        default:
            return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 ? 3 : 0;
        }
    };
    utf8proc_ssize_t i = 0;
    std::size_t tokens = 0;
    while (i < length) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(s + i, length - i, &c);
        i += n > 0 ? n : 1;
        const int k = c < 0 ? 0 : c == '_' ? 1 : kind(c);
        if (k == 1 || k == 3) {
            while (i < length) {
                utf8proc_int32_t d = 0;
                const utf8proc_ssize_t m = utf8proc_iterate(s + i, length - i, &d);
                const int kd = m <= 0 ? 0 : kind(d);
                if (k == 1 ? (kd != 1 && kd != 2) : kd != 3) {
                    break;
                }
                i += m;
            }
        }
        ++tokens;
    }
    return tokens;
}

// A Row counts what a text holds (tokens, or grapheme clusters) in UTF-8, or in UTF-16 where
// utf16 is true.
struct Row {
    const char* name;
    bool utf16;
    std::size_t (*utf8)(const std::string&);
    std::size_t (*of16)(const std::u16string&);
};

// count runs a row over a text, the count named `what` among its counters. Throughput is in
// bytes of UTF-8 for every row, so that the rows compare.
void count(benchmark::State& state, const Row* k, const Text* t, const char* what) {
    std::size_t n = 0;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        n = k->utf16 ? k->of16(t->utf16) : k->utf8(t->utf8);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(t->utf8.size()));
    state.counters[what] = static_cast<double>(n);
}

const Row tokenisers[] = {
    {"tavo", false, tokensTavo, nullptr},
    {"tavo-ident", false, tokensTavoIdentifier, nullptr},
    {"ident-global", false, tokensIdentifierGlobal, nullptr},
    {"ident-member", false, tokensIdentifierMember, nullptr},
    {"ident-builtin", false, tokensIdentifierBuiltin, nullptr},
    {"tavo-loop", false, tokensTavoLoop, nullptr},
    {"icu-a", false, tokensIcuA, nullptr},
    {"icu-b", false, tokensIcuB<false>, nullptr},
    {"icu-a+", false, tokensIcuAAscii<true>, nullptr},
    {"icu-a+in", false, tokensIcuAAscii<false>, nullptr},
    {"icu-b+", false, tokensIcuB<true>, nullptr},
    {"utf8proc", false, tokensUtf8proc, nullptr},
    {"tavo-utf16", true, nullptr, tokensTavo16},
    {"ident-utf16", true, nullptr, tokensTavoIdentifier16},
    {"icu-utf16", true, nullptr, tokensIcu16},
    {"icu-utf16+", true, nullptr, tokensIcu16Ascii<true>},
    {"icu16+in", true, nullptr, tokensIcu16Ascii<false>},
};

// asciiRun measures a span over one long run of ASCII letters, the path that answers 16 bytes a
// step.
void asciiRun(benchmark::State& state) {
    std::string run(1 << 16, 'a');
    for (std::size_t i = 0; i < run.size(); ++i) {
        run[i] = static_cast<char>('a' + i % 26);
    }
    const tavo::PropTable& ids = identifiers();
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        benchmark::DoNotOptimize(tavo::spanWith(ids, run, tavo::xidContinueBit));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(run.size()));
}

const std::vector<Text>& graphemeTexts() {
    static const std::vector<Text> all = [] {
        std::vector<Text> out;
        for (const bench::Workload& w : bench::graphemeTexts(1 << 18)) {
            if (w.points.empty()) {
                std::fprintf(stderr, "tavo_bench_text: no %s text: this machine lacks %s\n",
                             w.name.c_str(), w.source.c_str());
                continue;
            }
            out.push_back(textOf(w.name, w.points));
        }
        return out;
    }();
    return all;
}

std::size_t clustersTavo(const std::string& text) {
    std::size_t n = 0;
    for (std::string_view rest = text; !rest.empty(); ++n) {
        rest.remove_prefix(tavo::spanGrapheme(rest));
    }
    return n;
}

std::size_t clustersTavo16(const std::u16string& text) {
    std::size_t n = 0;
    for (std::u16string_view rest = text; !rest.empty(); ++n) {
        rest.remove_prefix(tavo::spanGrapheme(rest));
    }
    return n;
}

// characterBreaks is one ICU character BreakIterator, opened once: opening one takes far longer
// than a text's clusters.
UBreakIterator* characterBreaks() {
    static UBreakIterator* const it = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* b = ubrk_open(UBRK_CHARACTER, "en", nullptr, 0, &status);
        return U_SUCCESS(status) ? b : nullptr;
    }();
    return it;
}

std::size_t countBreaks(UBreakIterator* it) {
    std::size_t n = 0;
    ubrk_first(it);
    while (ubrk_next(it) != UBRK_DONE) {
        ++n;
    }
    return n;
}

std::size_t clustersIcu(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    ubrk_setUText(characterBreaks(), &ut, &status);
    const std::size_t n = countBreaks(characterBreaks());
    utext_close(&ut);
    return n;
}

std::size_t clustersIcu16(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(characterBreaks(), text.data(), static_cast<int32_t>(text.size()), &status);
    return countBreaks(characterBreaks());
}

std::size_t clustersUtf8proc(const std::string& text) {
    const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto length = static_cast<utf8proc_ssize_t>(text.size());
    std::size_t n = 0;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t last = -1;
    for (utf8proc_ssize_t i = 0; i < length;) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t k = utf8proc_iterate(s + i, length - i, &c);
        i += k > 0 ? k : 1;
        if (last < 0 || utf8proc_grapheme_break_stateful(last, c, &state)) {
            ++n;
        }
        last = c;
    }
    return n;
}

// The splitters count the grapheme clusters of a text.
const Row splitters[] = {
    {"tavo", false, clustersTavo, nullptr},         {"icu", false, clustersIcu, nullptr},
    {"utf8proc", false, clustersUtf8proc, nullptr}, {"tavo-utf16", true, nullptr, clustersTavo16},
    {"icu-utf16", true, nullptr, clustersIcu16},
};

// Reporter keeps the median time per iteration of each benchmark.
class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.iterations == 0 || r.run_type != Run::RT_Iteration) {
                continue;
            }
            ns_[r.run_name.function_name].push_back(r.real_accumulated_time * 1e9 /
                                                    static_cast<double>(r.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double nsOf(const std::string& name) const {
        const auto it = ns_.find(name);
        if (it == ns_.end()) {
            return -1;
        }
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    // cells writes the MB/s of text t of each of the rows PREFIX/NAME/TEXT into line, keeps
    // their times in ns by NAME, and reports whether any of them ran.
    template <typename Rows>
    bool cells(const std::string& prefix, const Rows& rows, const Text& t, std::string& line,
               std::map<std::string, double>& ns) const {
        bool any = false;
        for (const auto& k : rows) {
            const double v = nsOf(prefix + "/" + k.name + "/" + t.name);
            ns[k.name] = v;
            char cell[32];
            std::snprintf(cell, sizeof cell, " %13.0f",
                          v > 0 ? static_cast<double>(t.utf8.size()) * 1e3 / v : 0.0);
            line += cell;
            any = any || v > 0;
        }
        return any;
    }

    template <typename Rows>
    static void heading(const char* title, const Rows& rows) {
        std::printf("%s\n%-12s", title, "");
        for (const auto& k : rows) {
            std::printf(" %13s", k.name);
        }
    }

    // fastest is the least time of the rows named that ran, or -1 if none did.
    static double fastest(const std::map<std::string, double>& ns,
                          std::initializer_list<const char*> names) {
        double best = -1;
        for (const char* name : names) {
            const auto it = ns.find(name);
            if (it != ns.end() && it->second > 0 && (best < 0 || it->second < best)) {
                best = it->second;
            }
        }
        return best;
    }

    // ratio writes a cell of the time of one row against another's, "-" where either did not run.
    static std::string ratio(double ns, double peer, int digits) {
        char cell[32];
        if (ns > 0 && peer > 0) {
            std::snprintf(cell, sizeof cell, " %9.*fx", digits, ns / peer);
        } else {
            std::snprintf(cell, sizeof cell, " %10s", "-");
        }
        return cell;
    }

    void printTable() const {
        heading("\nMB/s of UTF-8 text (medians of repetitions)", tokenisers);
        std::printf("\n");
        std::vector<std::map<std::string, double>> all;
        for (const Text& t : texts()) {
            std::map<std::string, double> ns;
            std::string line;
            if (cells("tokenise", tokenisers, t, line, ns)) {
                std::printf("%-12s%s\n", t.name.c_str(), line.c_str());
            }
            all.push_back(ns);
        }
        // The per-byte loop is ICU's fastest form of it, the out-of-line or the inline call for
        // code points past ASCII; "ICU" is the fastest of all of ICU's rows.
        const char* const ours[] = {"tavo",          "tavo-ident", "ident-global", "ident-member",
                                    "ident-builtin", "tavo-utf16", "ident-utf16"};
        std::printf("\nTime against ICU's per-byte loop over an ASCII table (icu-a+ or icu-a+in; "
                    "for UTF-16 icu-utf16+ or icu16+in), then against ICU's fastest row\n%-12s",
                    "");
        for (const char* name : ours) {
            std::printf(" %13s", name);
        }
        std::printf(" |");
        for (const char* name : ours) {
            std::printf(" %13s", name);
        }
        std::printf("\n");
        std::size_t at = 0;
        for (const Text& t : texts()) {
            std::map<std::string, double>& ns = all[at++];
            if (ns.empty()) {
                continue;
            }
            const double perByte = fastest(ns, {"icu-a+", "icu-a+in"});
            const double perByte16 = fastest(ns, {"icu-utf16+", "icu16+in"});
            const double icu = fastest(ns, {"icu-a", "icu-b", "icu-a+", "icu-a+in", "icu-b+"});
            const double icu16 = fastest(ns, {"icu-utf16", "icu-utf16+", "icu16+in"});
            std::string line;
            for (const double* peers : {&perByte, &icu}) {
                for (const char* name : ours) {
                    const bool utf16 = std::string(name).find("utf16") != std::string::npos;
                    const double peer =
                        peers == &perByte ? (utf16 ? perByte16 : perByte) : (utf16 ? icu16 : icu);
                    line += "   " + ratio(ns[name], peer, 2);
                }
                if (peers == &perByte) {
                    line += " |";
                }
            }
            std::printf("%-12s%s\n", t.name.c_str(), line.c_str());
        }
        if (const double v = nsOf("span/ascii-run"); v > 0) {
            std::printf("spanWith over a run of 64 KiB of ASCII letters: %.2f GB/s\n", 65536.0 / v);
        }
        printGraphemeTable();
    }

    void printGraphemeTable() const {
        heading("\nGrapheme clusters: MB/s of UTF-8 text (medians of repetitions), and the time "
                "of tavo against icu and utf8proc (tavo-utf16 against icu-utf16)",
                splitters);
        std::printf("  %10s %10s %10s\n", "tavo/icu", "/utf8proc", "utf16/icu");
        for (const Text& t : graphemeTexts()) {
            std::map<std::string, double> ns;
            std::string line;
            if (cells("graphemes", splitters, t, line, ns)) {
                std::printf("%-12s%s %s%s%s\n", t.name.c_str(), line.c_str(),
                            ratio(ns["tavo"], ns["icu"], 3).c_str(),
                            ratio(ns["tavo"], ns["utf8proc"], 3).c_str(),
                            ratio(ns["tavo-utf16"], ns["icu-utf16"], 3).c_str());
            }
        }
    }

private:
    std::map<std::string, std::vector<double>> ns_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const Lexer lexer{&identifiers()};
    globalIdentifiers = &identifiers();
    globalLexer = &lexer;
    if (!identifiers().isLoaded()) {
        std::fprintf(stderr, "tavo_bench_text: cannot load %s\n",
                     TAVO_SOURCE_DIR "/out/identifier.bin");
        return 1; // NOLINT(clang-analyzer-core.StackAddressEscape): globalLexer ends with main
    }
    for (const Text& t : texts()) {
        for (const Row& k : tokenisers) {
            benchmark::RegisterBenchmark(("tokenise/" + std::string(k.name) + "/" + t.name).c_str(),
                                         count, &k, &t, "tokens");
        }
    }
    benchmark::RegisterBenchmark("span/ascii-run", asciiRun);
    for (const Text& t : graphemeTexts()) {
        for (const Row& k : splitters) {
            benchmark::RegisterBenchmark(
                ("graphemes/" + std::string(k.name) + "/" + t.name).c_str(), count, &k, &t,
                "clusters");
        }
    }
    Reporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0; // NOLINT(clang-analyzer-core.StackAddressEscape): as above
}
