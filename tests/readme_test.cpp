// The README's lexer, compiled from the README itself (tests/CMakeLists.txt extracts it), on the
// examples that the README gives and on ill-formed input.
#include "tables.h"

#include "readme_lexer.inc"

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

} // namespace
