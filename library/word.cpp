// Word boundaries with any table, and the loops over words and clusters with any table: the rules
// (word_rules.h, grapheme_rules.h) over the classes that a table of word or grapheme classes
// holds, read from its block or its entries.
#include "segment_batch.h"
#include "tavo.h"

namespace tavo {
namespace {

using rules::BlockClasses;
using rules::PagedClasses;
using rules::TableClasses;

// EachAlone gives every code point the class of a line feed, which no other code point joins:
// the classes of a table that holds none.
struct EachAlone {
    unsigned of(std::uint32_t) const noexcept { return 2; }
};

// withClasses calls f with the reader of t's classes (whose facts are f), or EachAlone for a
// table of another property.
template <typename Facts, typename F>
auto withClasses(const PropTable& t, const Facts& facts, bool holds, F f) noexcept {
    if (!holds) {
        return f(EachAlone{});
    }
    if (facts.pagedBytes != 0) {
        return f(PagedClasses{facts.plane, rules::bmpPage(facts.plane)});
    }
    if (facts.valueLeaves != 0) {
        return f(BlockClasses{facts.plane});
    }
    return f(TableClasses{t});
}

} // namespace

namespace detail {

std::size_t word(const PropTable& words, const char* s, std::size_t n, bool& like) noexcept {
    return withClasses(words, words.facts, words.facts.graphemes == 2,
                       [&](const auto& of) { return wordrules::segment(of, s, n, like); });
}

std::size_t word(const PropTable& words, const char16_t* s, std::size_t n, bool& like) noexcept {
    return withClasses(words, words.facts, words.facts.graphemes == 2,
                       [&](const auto& of) { return wordrules::segment(of, s, n, like); });
}

void wordsOfTable(SegmentBatch<char>& b) noexcept {
    withClasses(*b.table, b.table->facts, b.table->facts.graphemes == 2,
                [&](const auto& of) { batch::fill<batch::WordRules>(of, nullptr, b); });
}

void wordsOfTable(SegmentBatch<char16_t>& b) noexcept {
    withClasses(*b.table, b.table->facts, b.table->facts.graphemes == 2,
                [&](const auto& of) { batch::fill<batch::WordRules>(of, nullptr, b); });
}

void graphemesOfTable(SegmentBatch<char>& b) noexcept {
    withClasses(*b.table, b.table->facts, b.table->facts.graphemes == 1,
                [&](const auto& of) { batch::fill<batch::GraphemeRules>(of, nullptr, b); });
}

void graphemesOfTable(SegmentBatch<char16_t>& b) noexcept {
    withClasses(*b.table, b.table->facts, b.table->facts.graphemes == 1,
                [&](const auto& of) { batch::fill<batch::GraphemeRules>(of, nullptr, b); });
}

} // namespace detail
} // namespace tavo
