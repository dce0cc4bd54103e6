// Word boundaries with any table, and the loops over words and clusters with any table: the rules
// (word_rules.h, grapheme_rules.h) over the classes that a table of word or grapheme classes
// holds, read from its block or its entries.
#include "segment_batch.h"
#include "table_access.h"

namespace tavo {
namespace {

using rules::BlockClasses;
using rules::PagedClasses;

// TableClasses reads the classes through getProps, for a table without a block of bytes.
struct TableClasses {
    const PropTable& table;
    unsigned of(std::uint32_t codepoint) const noexcept { return table.getProps(codepoint); }
};

// EachAlone gives every code point the class of a line feed, which no other code point joins:
// the classes of a table that holds none.
struct EachAlone {
    unsigned of(std::uint32_t) const noexcept { return 2; }
};

// withClasses calls f with the reader of t's classes, or EachAlone for a table of another
// property (holds false).
template <typename F>
auto withClasses(const PropTable& t, bool holds, F f) noexcept {
    if (!holds) {
        return f(EachAlone{});
    }
    const detail::TableData& d = detail::LibraryAccess::reads(t);
    if (d.values == 2) {
        return f(PagedClasses{d, detail::bmpPageAt(d)});
    }
    if (d.values == 1) {
        return f(BlockClasses{d});
    }
    return f(TableClasses{t});
}

bool holdsWords(const PropTable& t) noexcept { return detail::LibraryAccess::holdsWords(t); }
bool holdsGraphemes(const PropTable& t) noexcept {
    return detail::LibraryAccess::holdsGraphemes(t);
}

} // namespace

namespace detail {

std::size_t word(const PropTable& words, const char* s, std::size_t n, bool& like) noexcept {
    return withClasses(words, holdsWords(words),
                       [&](const auto& of) { return wordrules::segment(of, s, n, like); });
}

std::size_t word(const PropTable& words, const char16_t* s, std::size_t n, bool& like) noexcept {
    return withClasses(words, holdsWords(words),
                       [&](const auto& of) { return wordrules::segment(of, s, n, like); });
}

void wordsOfTable(SegmentBatch<char>& b) noexcept {
    withClasses(*b.table, holdsWords(*b.table),
                [&](const auto& of) { batch::fill<batch::WordRules>(of, nullptr, b); });
}

void wordsOfTable(SegmentBatch<char16_t>& b) noexcept {
    withClasses(*b.table, holdsWords(*b.table),
                [&](const auto& of) { batch::fill<batch::WordRules>(of, nullptr, b); });
}

void graphemesOfTable(SegmentBatch<char>& b) noexcept {
    withClasses(*b.table, holdsGraphemes(*b.table),
                [&](const auto& of) { batch::fill<batch::GraphemeRules>(of, nullptr, b); });
}

void graphemesOfTable(SegmentBatch<char16_t>& b) noexcept {
    withClasses(*b.table, holdsGraphemes(*b.table),
                [&](const auto& of) { batch::fill<batch::GraphemeRules>(of, nullptr, b); });
}

} // namespace detail
} // namespace tavo
