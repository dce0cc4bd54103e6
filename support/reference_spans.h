// The plain definition of the spans that tests and fuzzers hold tavo's to: decode one code point,
// ask the table, stop at the first that answers the other way or is ill-formed.
#ifndef TAVO_TEST_REFERENCE_SPANS_H
#define TAVO_TEST_REFERENCE_SPANS_H

#include "tavo.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavo {
namespace reference {

// decode is decodeUtf8 or decodeUtf16, by the text's code units.
inline std::uint32_t decode(std::string_view text, std::size_t& pos) {
    return decodeUtf8(text, pos);
}
inline std::uint32_t decode(std::u16string_view text, std::size_t& pos) {
    return decodeUtf16(text, pos);
}

// span is spanWith (want true) or spanWithout (want false) of text from pos on, as an end.
template <typename Text>
std::size_t span(const PropTable& t, Text text, unsigned bit, bool want, std::size_t pos = 0) {
    while (pos < text.size()) {
        std::size_t next = pos;
        const std::uint32_t cp = decode(text, next);
        if (cp == illFormed || t.hasProperty(cp, bit) != want) {
            break;
        }
        pos = next;
    }
    return pos;
}

// identifier is spanIdentifier: XID_Start or '_', then XID_Continue.
template <typename Text>
std::size_t identifier(const PropTable& t, Text text) {
    std::size_t pos = 0;
    const std::uint32_t cp = decode(text, pos);
    if (cp == illFormed || (cp != '_' && !t.hasProperty(cp, xidStartBit))) {
        return 0;
    }
    return span(t, text, xidContinueBit, true, pos);
}

} // namespace reference
} // namespace tavo

#endif
