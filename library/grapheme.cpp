// Extended grapheme clusters with any table: the rules (grapheme_rules.h) over the classes that
// a table of grapheme classes holds, read from its block or its entries.
#include "grapheme_rules.h"
#include "tavo.h"

namespace tavo {
namespace {

using rules::BlockClasses;
using rules::cluster;
using rules::PagedClasses;

// TableClasses reads the classes through getProps, for a table without a block of bytes.
struct TableClasses {
    const PropTable& table;
    unsigned of(std::uint32_t codepoint) const noexcept { return table.getProps(codepoint); }
};

// clusterIn measures the cluster at s with the classes of t, whose inline data is d, or the code
// point for a table that holds none.
template <typename Unit>
std::size_t clusterIn(const PropTable& t, bool graphemes, const detail::TableData& d, const Unit* s,
                      std::size_t n) noexcept {
    if (n == 0) {
        return 0;
    }
    if (!graphemes) {
        return rules::codepoint(s, n);
    }
    if (d.values == 2) {
        return cluster(PagedClasses{d, detail::bmpPageAt(d)}, s, n);
    }
    if (d.values != 0) {
        return cluster(BlockClasses{d}, s, n);
    }
    return cluster(TableClasses{t}, s, n);
}

} // namespace

std::size_t PropTable::graphemeLength(std::string_view text) const noexcept {
    return clusterIn(*this, facts.graphemes, reads, text.data(), text.size());
}

std::size_t PropTable::graphemeLength(std::u16string_view text) const noexcept {
    return clusterIn(*this, facts.graphemes, reads, text.data(), text.size());
}

} // namespace tavo
