// The README's lexer, grapheme cluster and search tokenizer examples, compiled from the README
// itself (tests/CMakeLists.txt extracts them), on the examples that the README gives and on
// ill-formed input.
#include "tables.h"

#include "readme_graphemes.inc"
#include "readme_lexer.inc"
#include "readme_normalization.inc"
#include "readme_scripts.inc"
#include "readme_widths.inc"
#include "readme_words.inc"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::vector<std::pair<Kind, std::string>> lexed(const tavo::PropTable& ids, std::string_view text) {
    std::vector<std::pair<Kind, std::string>> out;
    for (const Token& t : lex(ids, text)) {
        out.emplace_back(t.kind, std::string(t.text));
    }
    return out;
}

TEST(Readme, LexerSplitsAsTheReadmeSays) {
    const tavo::PropTable ids(tavo::test::identifierTable().c_str());
    ASSERT_TRUE(ids.isLoaded());
    using V = std::vector<std::pair<Kind, std::string>>;
    const Kind id = Kind::identifier;
    const Kind sp = Kind::space;
    const Kind other = Kind::other;
    EXPECT_EQ(lexed(ids, "naïve = x1 + 変数;"), (V{{id, "naïve"},
                                                   {sp, " "},
                                                   {other, "="},
                                                   {sp, " "},
                                                   {id, "x1"},
                                                   {sp, " "},
                                                   {other, "+"},
                                                   {sp, " "},
                                                   {id, "変数"},
                                                   {other, ";"}}));
    EXPECT_EQ(lexed(ids, "a\xFF b"),
              (V{{id, "a"}, {Kind::illFormed, "\xFF"}, {sp, " "}, {id, "b"}}));
    // A cut-off sequence is one ill-formed token, its maximal subpart; the byte after it starts
    // the next.
    EXPECT_EQ(lexed(ids, "x\xE4\xB8y"), (V{{id, "x"}, {Kind::illFormed, "\xE4\xB8"}, {id, "y"}}));
    EXPECT_EQ(lexed(ids, "_tmp\t\u3000 9lives"),
              (V{{id, "_tmp"}, {sp, "\t\u3000 "}, {other, "9"}, {id, "lives"}}));
    EXPECT_EQ(tavo::spanIdentifier(ids, "नमस्ते!"), 18u);
}

TEST(Readme, ClustersAreCountedAndTextCutAtThem) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // 18 bytes
    const std::string text = "e\u0301 " + family + " \U0001F1E9\U0001F1EA \u0915\u094D\u0937";
    EXPECT_EQ(countClusters(text), 7u); // é, space, family, space, flag, space, क्ष
    EXPECT_EQ(countClusters(""), 0u);
    EXPECT_EQ(truncated(text, 4), "e\u0301 ");
    EXPECT_EQ(truncated(text, 3), "e\u0301");
    EXPECT_EQ(truncated(text, 2), ""); // the first character is 3 bytes
    EXPECT_EQ(truncated(text, 21), "e\u0301 ");
    EXPECT_EQ(truncated(text, 22), "e\u0301 " + family);
    EXPECT_EQ(truncated(text, text.size()), text);
    EXPECT_EQ(truncated("ab\xFF\xCC\x81", 3), "ab\xFF"); // an ill-formed byte stands alone
}

TEST(Readme, TheSearchTokenizerKeepsTheWords) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(searchTokens("Can't stop: 3.14, e-mail \U0001F468\u200D\U0001F469 \u4E2D\u6587!"),
              (V{"Can't", "stop", "3.14", "e", "mail", "\u4E2D", "\u6587"}));
    EXPECT_EQ(searchTokens(""), V{});
    EXPECT_EQ(searchTokens("a\xFF"
                           "b"),
              (V{"a", "b"})); // an ill-formed byte is no word
}

TEST(Readme, CaretAndCutAreInColumns) {
    const std::string line = "let \u540D\u524D = \"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D"
                             "\U0001F466\" + x;";
    const std::size_t x = line.find(" x;") + 1;
    EXPECT_EQ(caretUnder(line, x), std::string(18, ' ') + "^");
    EXPECT_EQ(caretUnder(line, 0), "^");
    std::string ideographs;
    for (int i = 0; i < 50; ++i) {
        ideographs += "\u6F22";
    }
    EXPECT_EQ(cutTo80(ideographs).size(), 40u * 3);
    // A wide character that would straddle column 80 is left out whole.
    const std::string edge = std::string(79, '-') + "\u6F22";
    EXPECT_EQ(cutTo80(edge), std::string(79, '-'));
    EXPECT_EQ(cutTo80("short"), "short");
}

TEST(Readme, NamesAreComparedInNFC) {
    Names names;
    EXPECT_EQ(names.intern("caf\u00E9"), names.intern("cafe\u0301"));
    EXPECT_EQ(names.intern("cafe\u0301"), "caf\u00E9");
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(names.intern("\u1100\u1161"), "\uAC00");
    EXPECT_EQ(names.intern("x\xFF\xCC\x81"), "x\xFF\xCC\x81"); // an ill-formed byte joins nothing
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(tavo::isNFC("\uAC00") && !tavo::isNFC("\u1100\u1161"));
    EXPECT_EQ(tavo::combiningClass(0x0301), 230);
}

TEST(Readme, MixedScriptsWarnsAsTheReadmeSays) {
    EXPECT_EQ(mixedScripts("日本語のカナ"), "");
    EXPECT_EQ(mixedScripts("abc123"), "");
    EXPECT_EQ(mixedScripts("p\u0430ypal"), "identifier 'p\u0430ypal' mixes scripts");
    EXPECT_NE(mixedScripts("x\u064B"), "");
    EXPECT_NE(mixedScripts("a\u30FC"), "");
    EXPECT_NE(mixedScripts("a\xFF"), ""); // an ill-formed byte is of no script
}

} // namespace
