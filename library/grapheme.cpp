// Extended grapheme clusters with any table: the rules (grapheme_rules.h) over the classes that
// a table of grapheme classes holds, read from its block or its entries.
#include "grapheme_rules.h"
#include "tavo.h"

namespace tavo {
namespace {

using rules::BlockClasses;
using rules::cluster;
using rules::codepoint;
using rules::PagedClasses;
using rules::TableClasses;

// clusterIn measures the cluster at s with the classes of t (whose facts are f), or the code
// point for a table that holds none.
template <typename Facts, typename Unit>
std::size_t clusterIn(const PropTable& t, const Facts& f, const Unit* s, std::size_t n) noexcept {
    if (f.graphemes != 1) {
        return codepoint(s, n);
    }
    if (f.pagedBytes != 0) {
        return cluster(PagedClasses{f.plane, rules::bmpPage(f.plane)}, s, n);
    }
    if (f.valueLeaves != 0) {
        return cluster(BlockClasses{f.plane}, s, n);
    }
    return cluster(TableClasses{t}, s, n);
}

} // namespace

namespace detail {

std::size_t grapheme(const PropTable& graphemes, const char* s, std::size_t n) noexcept {
    return clusterIn(graphemes, graphemes.facts, s, n);
}

std::size_t grapheme(const PropTable& graphemes, const char16_t* s, std::size_t n) noexcept {
    return clusterIn(graphemes, graphemes.facts, s, n);
}

} // namespace detail
} // namespace tavo
