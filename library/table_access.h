// detail::LibraryAccess: what the library's own sources (the words, the NFC functions) read of a
// PropTable beyond its TableData: the kind of table that the load found, and where its
// normalization part lies. Internal to the library.
#ifndef TAVO_TABLE_ACCESS_H
#define TAVO_TABLE_ACCESS_H

#include "tavo.h"

#include <cstdint>

namespace tavo {

struct detail::LibraryAccess {
    static const TableData& reads(const PropTable& t) noexcept { return t.reads; }
    static bool holdsWords(const PropTable& t) noexcept { return t.facts.words; }
    static bool holdsGraphemes(const PropTable& t) noexcept { return t.facts.graphemes; }
    // normalization returns the payload of the table's normalization part, with its size in n,
    // or null (n 0) when the table has none.
    // The part lies right after the description (the load refuses a table whose part lies
    // elsewhere or fails its check): its header, then the payload.
    static const unsigned char* normalization(const PropTable& t, std::uint32_t& n) noexcept {
        n = 0;
        if (!t.facts.normalization) {
            return nullptr;
        }
        const unsigned char* d = t.facts.description;
        const unsigned char* part = d + detail::loadLE<std::uint32_t>(d - 4);
        n = detail::loadLE<std::uint32_t>(part + 4);
        return part + 8;
    }
};

} // namespace tavo

#endif // TAVO_TABLE_ACCESS_H
