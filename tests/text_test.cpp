// The decoders and the spans: decoding by hand-picked sequences (ICU's U8_NEXT and U16_NEXT check
// every sequence in icu_decoder_test.cpp), spans against a loop of the decoder and hasProperty
// on the shipped tables, with and without their accelerator block, and on a table whose block has
// index entries of two bytes, and bits past 7.
#include "accelerator.h"
#include "reference_spans.h"
#include "table_format.h"
#include "tables.h"
#include "tavo.h"
#include "utf_encoding.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {
namespace {

using test::Bytes;
using test::TestEntry;

TEST(DecodeUtf8, WellFormedAndIllFormedSequences) {
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t cp; // of the sequence at 0
        std::size_t next; // where pos moves
    };
    const Case cases[] = {
        {"ASCII", "A", 0x41, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE4\xB8\xAD", 0x4E2D, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"the last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"U+FFFD itself", "\xEF\xBF\xBD", 0xFFFD, 3},
        {"a stray continuation byte", "\x80", illFormed, 1},
        {"C0, an overlong lead", "\xC0\xAF", illFormed, 1},
        {"C1, an overlong lead", "\xC1\xBF", illFormed, 1},
        {"an overlong three-byte form", "\xE0\x80\xAF", illFormed, 1},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", illFormed, 1},
        {"a surrogate", "\xED\xA0\x80", illFormed, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", illFormed, 1},
        {"F5, no lead", "\xF5\x80\x80\x80", illFormed, 1},
        {"FF", "\xFF", illFormed, 1},
        {"cut off after the lead", "\xE4", illFormed, 1},
        {"cut off after two of three", "\xE4\xB8", illFormed, 2},
        {"cut off after three of four", "\xF0\x9F\x98", illFormed, 3},
        {"cut off by ASCII",
         "\xF0\x9F"
         "A",
         illFormed, 2},
        {"cut off by a new lead", "\xE4\xC3\xA9", illFormed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t pos = 0;
        EXPECT_EQ(decodeUtf8(c.text, pos), c.cp);
        EXPECT_EQ(pos, c.next);
    }
    // At or past the end: illFormed, and pos stays.
    std::size_t pos = 1;
    EXPECT_EQ(decodeUtf8("A", pos), illFormed);
    EXPECT_EQ(pos, 1u);
    pos = 7;
    EXPECT_EQ(decodeUtf8("", pos), illFormed);
    EXPECT_EQ(pos, 7u);
}

TEST(DecodeUtf16, PairsAndUnpairedSurrogates) {
    struct Case {
        const char* what;
        std::u16string text;
        std::uint32_t cp;
        std::size_t next;
    };
    const Case cases[] = {
        {"a unit", u"A", 0x41, 1},
        {"U+FFFF", u"\uFFFF", 0xFFFF, 1},
        {"a pair", u"\U0001F600", 0x1F600, 2},
        {"the last pair", u"\U0010FFFF", 0x10FFFF, 2},
        {"a lone high surrogate", std::u16string{0xD83D}, illFormed, 1},
        {"a high surrogate before a unit", std::u16string{0xD83D, u'A'}, illFormed, 1},
        {"two high surrogates", std::u16string{0xD83D, 0xD83D}, illFormed, 1},
        {"a lone low surrogate", std::u16string{0xDE00, 0xDE00}, illFormed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t pos = 0;
        EXPECT_EQ(decodeUtf16(c.text, pos), c.cp);
        EXPECT_EQ(pos, c.next);
    }
    std::size_t pos = 0;
    EXPECT_EQ(decodeUtf16(u"", pos), illFormed);
    EXPECT_EQ(pos, 0u);
}

// Tables to run the spans on: the shipped ones, with their blocks (and so the ASCII fast path),
// and their entries alone (every code point asked of the table).
struct Tables {
    Bytes props = test::readBytes(test::shippedTable());
    Bytes ids = test::readBytes(test::identifierTable());
    Bytes propsEntries = entriesOf(props);
    Bytes idsEntries = entriesOf(ids);

    static Bytes entriesOf(const Bytes& img);
};

Bytes Tables::entriesOf(const Bytes& img) {
    const image::TableShape shape = image::checkTable(img.data(), img.size());
    return Bytes(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(shape.entriesEnd));
}

// toUtf16 converts well-formed UTF-8 to UTF-16, ill-formed bytes to lone low surrogates.
std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::uint32_t cp = decodeUtf8(s, pos);
        if (cp == illFormed) {
            out.push_back(0xDC00);
        } else if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Exact holds a copy of a text in an allocation of exactly its size, so that a read past its end
// is a read past the allocation (AddressSanitizer reports it) and never a terminating NUL.
template <typename Char>
class Exact {
public:
    explicit Exact(std::basic_string_view<Char> text)
        : bytes_(new Char[text.size() + (text.empty() ? 1 : 0)]), size_(text.size()) {
        std::copy(text.begin(), text.end(), bytes_.get());
    }
    std::basic_string_view<Char> view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<Char[]> bytes_;
    std::size_t size_;
};

// expectSpansAsTheLoop holds spanWith and spanWithout for bits 0 to bits - 1, and spanIdentifier,
// over text and its UTF-16 form from every position, each in a buffer of its exact size, to the
// loop of the decoder and hasProperty.
void expectSpansAsTheLoop(const PropTable& t, const std::string& text, unsigned bits) {
    const std::u16string text16 = toUtf16(text);
    for (std::size_t from = 0; from <= text.size(); ++from) {
        const Exact<char> exact(std::string_view(text).substr(from));
        const Exact<char16_t> exact16(
            std::u16string_view(text16).substr(std::min(from, text16.size())));
        const std::string_view s = exact.view();
        const std::u16string_view s16 = exact16.view();
        for (unsigned bit = 0; bit < bits; ++bit) {
            ASSERT_EQ(spanWith(t, s, bit), reference::span(t, s, bit, true))
                << "bit " << bit << " at " << from << " of " << text;
            ASSERT_EQ(spanWithout(t, s, bit), reference::span(t, s, bit, false))
                << "bit " << bit << " at " << from << " of " << text;
            ASSERT_EQ(spanWith(t, s16, bit), reference::span(t, s16, bit, true));
            ASSERT_EQ(spanWithout(t, s16, bit), reference::span(t, s16, bit, false));
        }
        ASSERT_EQ(spanIdentifier(t, s), reference::identifier(t, s)) << from << " of " << text;
        ASSERT_EQ(spanIdentifier(t, s16), reference::identifier(t, s16));
    }
}

// Every suffix of texts that mix ASCII runs longer than the fast path's 16 units, other scripts,
// emoji and ill-formed bytes, for every bit and both kinds of span, equals the loop.
TEST(Spans, AnswerAsTheDecoderAndHasProperty) {
    const Tables tables;
    std::vector<std::string> texts = {
        "",
        "identifier_with_a_long_ascii_name_0123456789 and more words\t\n",
        "naïve café résumé — 変数名 नमस्ते Ωmega_1 😀 emoji😀after_words",
        "\xF0\x9F\x98 cut \x80 stray \xED\xA0\x80 surrogate \xC0\xAF long \xF4\x90\x80\x80 high",
        "int main() { return 0; }\r\n// \u2028 line separator \u3000 ideographic space",
        "𠀀𠀁𠀂 CJK Extension B 𐌰𐌱 Gothic 𝐀𝐁 maths 𞤀 Adlam",
        // Three-byte forms at the edges of U+0800..U+FFFF and the surrogates, then just past them.
        "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
        "\xE0\x9F\xBF\xED\xA0\x80\xED\xBF\xBF\xE0\x80\x80",
    };
    std::mt19937 rng(2026);
    for (int i = 0; i < 40; ++i) {
        std::string s;
        for (int j = 0; j < 60; ++j) {
            const std::string& from = texts[rng() % texts.size()];
            if (!from.empty()) {
                s += from[rng() % from.size()];
            }
        }
        texts.push_back(s);
    }
    for (const Bytes* img :
         {&tables.props, &tables.ids, &tables.propsEntries, &tables.idsEntries}) {
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img->data(), img->size()));
        for (const std::string& text : texts) {
            expectSpansAsTheLoop(t, text, 10);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Guarded holds a copy of a text whose last unit is the last of a mapped page, the next page
// mapped without access: a read past the text's end faults in every build, with or without
// AddressSanitizer.
class Guarded {
public:
    explicit Guarded(std::string_view text) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        span_ = (text.size() + page - 1) / page * page + page;
        void* m =
            ::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            throw std::runtime_error("cannot map a guarded text");
        }
        map_ = static_cast<char*>(m);
        if (::mprotect(map_ + span_ - page, page, PROT_NONE) != 0) {
            ::munmap(map_, span_);
            throw std::runtime_error("cannot protect a guard page");
        }
        char* at = map_ + span_ - page - text.size();
        std::copy(text.begin(), text.end(), at);
        view_ = std::string_view(at, text.size());
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    Guarded(Guarded&&) = delete;
    Guarded& operator=(Guarded&&) = delete;
    ~Guarded() { ::munmap(map_, span_); }
    std::string_view view() const { return view_; }

private:
    char* map_ = nullptr;
    std::size_t span_ = 0;
    std::string_view view_;
};

// A text cut inside its last sequence: the spans stop before the cut sequence, and read nothing
// past the end. Every cut of texts whose sequences of two, three and four bytes follow ASCII and
// each other, taken as a prefix of the whole text (the bytes after the cut are there, the rest of
// the sequence, and must not be read) and as a copy that ends before a guard page.
TEST(Spans, ATextCutInsideASequenceIsReadToItsEndAndNoFurther) {
    const Tables tables;
    const std::string texts[] = {
        "ab\xE4\xB8\xAD\xE6\x96\x87",                    // ab中文
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97",          // 中文字, no ASCII first
        "x\xC3\xA9\xE4\xB8\xAD\xF0\xA0\x80\x80\xC3\xA9", // xé中𠀀é
        "  \xE3\x80\x80\xE3\x80\x80",                    // two spaces, two U+3000
        "identifier_longer_than_16_units\xE5\xA4\x89\xE6\x95\xB0",
    };
    for (const Bytes* img :
         {&tables.props, &tables.ids, &tables.propsEntries, &tables.idsEntries}) {
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img->data(), img->size()));
        for (const std::string& text : texts) {
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                const std::string_view prefix = std::string_view(text).substr(0, cut);
                const Guarded guarded(prefix);
                for (const std::string_view s : {prefix, guarded.view()}) {
                    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + text);
                    for (unsigned bit = 0; bit < 4; ++bit) {
                        ASSERT_EQ(spanWith(t, s, bit), reference::span(t, s, bit, true)) << bit;
                        ASSERT_EQ(spanWithout(t, s, bit), reference::span(t, s, bit, false)) << bit;
                    }
                    ASSERT_EQ(spanIdentifier(t, s), reference::identifier(t, s));
                }
            }
        }
    }
}

// A table of more than 256 leaves has index entries of two bytes, which the spans read out of line
// on their own: spans over code points drawn from every leaf of the BMP and above equal the loop.
TEST(Spans, AnswerAsTheLoopOnATableOfTwoByteIndexEntries) {
    std::mt19937 rng(51);
    const Bytes img = test::acceleratedImage(test::manyShortRanges(rng, 0x30000));
    const image::TableShape shape = image::checkTable(img.data(), img.size());
    ASSERT_EQ(image::checkAccelerator(img.data(), img.size(), shape).width, 2);
    PropTable t(nullptr);
    ASSERT_TRUE(t.loadImage(img.data(), img.size()));
    for (int round = 0; round < 20; ++round) {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            // Runs of neighbours, so that spans go on, from anywhere below U+31000 but the
            // surrogates.
            const auto cp = static_cast<std::uint32_t>(rng() % 0x31000);
            const std::uint32_t run = 1 + static_cast<std::uint32_t>(rng() % 4);
            for (std::uint32_t c = cp; c < cp + run; ++c) {
                if (c < 0xD800 || c >= 0xE000) {
                    test::appendUtf8(text, c);
                }
            }
        }
        for (std::size_t pos = 0; pos < text.size();) {
            ASSERT_NE(decodeUtf8(text, pos), illFormed) << "the text is well-formed";
        }
        expectSpansAsTheLoop(t, text, 3);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Spans that cross the edges of the block's parts: the end of the BMP (U+FFFF, U+10000) and the
// block's limit (its last code point and the first past it), in a table whose ranges run across
// both, and in the shipped tables.
TEST(Spans, CrossTheEdgesOfTheBlock) {
    const std::vector<TestEntry> entries = {{0x41, 26, 0x05},       {0xFFF0, 0x20, 0x07},
                                            {0x1FFF0, 0x20, 0x03},  {0x2FFF0, 0x10, 0x03},
                                            {0x30000, 0x100, 0x01}, {0x50000, 0x10, 0x03}};
    const Bytes img = test::acceleratedImage(entries);
    const image::TableShape shape = image::checkTable(img.data(), img.size());
    const image::Accelerator block = image::checkAccelerator(img.data(), img.size(), shape);
    ASSERT_TRUE(block.ok());
    ASSERT_EQ(block.limit, 0x30100u);
    PropTable made(nullptr);
    ASSERT_TRUE(made.loadImage(img.data(), img.size()));
    const Tables tables;
    PropTable ids(nullptr);
    ASSERT_TRUE(ids.loadImage(tables.ids.data(), tables.ids.size()));
    for (const PropTable* t : {&made, &ids}) {
        const std::uint32_t limit = t == &made ? 0x30100 : 0x3FD00;
        std::string text = "ab";
        for (const std::uint32_t cp : {0xFFFEu, 0xFFFFu, 0x10000u, 0x10001u, limit - 2, limit - 1,
                                       limit, limit + 1, 0x50000u, 0xE0100u, 0xE01EFu, 0xE01F0u}) {
            test::appendUtf8(text, cp);
        }
        text += "a ";
        expectSpansAsTheLoop(*t, text, 4);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Spans, StopAtIllFormedSequencesAndTakeIdentifiers) {
    const PropTable ids(test::identifierTable().c_str());
    ASSERT_TRUE(ids.isLoaded());
    EXPECT_EQ(spanIdentifier(ids, "naïve_1 = 2"), 8u);
    EXPECT_EQ(spanIdentifier(ids, "_tmp"), 4u);
    EXPECT_EQ(spanIdentifier(ids, "9lives"), 0u);
    EXPECT_EQ(spanIdentifier(ids, "\u0301x"), 0u) << "a combining mark continues, never starts";
    EXPECT_EQ(spanIdentifier(ids, "abc\x80"
                                  "def"),
              3u);
    EXPECT_EQ(spanIdentifier(ids, u"変数 = 1"), 2u);
    EXPECT_EQ(spanWith(ids, "   \t\n x", whitespaceBit), 6u);
    EXPECT_EQ(spanWithout(ids, "abc\xFF   ", whitespaceBit), 3u) << "ill-formed ends spanWithout";
    EXPECT_EQ(spanWithout(ids, std::u16string{u'a', 0xD800, u' '}, whitespaceBit), 1u);
    EXPECT_EQ(spanWith(ids, "aaaa", 8), 0u);
    EXPECT_EQ(spanWithout(ids, "aaaa", 99), 4u);
    const PropTable empty(nullptr);
    EXPECT_EQ(spanWith(empty, "abc", alphanumericBit), 0u);
    EXPECT_EQ(spanWithout(empty, "abc", alphanumericBit), 3u);
    EXPECT_EQ(spanIdentifier(empty, "abc"), 0u);
}

// hasProperty takes a bit index; every bit past 7 is set for no code point, on every path.
TEST(HasProperty, BitsOfEightOrMoreAreNeverSet) {
    const Bytes all = test::image({{0, 0x110000, 0xFF}, {0x110000, 0xFFEF0000, 0xFF}});
    const Bytes block = test::acceleratedImage({{0, 0x110000, 0xFF}, {0x110000, 0xFFEF0000, 0xFF}});
    for (const Bytes* img : {&all, &block}) {
        PropTable t(nullptr);
        ASSERT_TRUE(t.loadImage(img->data(), img->size()));
        for (std::uint32_t cp : {0x0u, 0x61u, 0x4E2Du, 0x1F600u, 0x10FFFFu, 0xFFFFFFFFu}) {
            for (unsigned bit = 0; bit < 8; ++bit) {
                EXPECT_TRUE(t.hasProperty(cp, bit)) << cp << " bit " << bit;
            }
            for (unsigned bit : {8u, 9u, 31u, 32u, 64u, 99u, 0xFFFFFFFFu}) {
                EXPECT_FALSE(t.hasProperty(cp, bit)) << cp << " bit " << bit;
            }
        }
    }
}

} // namespace
} // namespace tavo
