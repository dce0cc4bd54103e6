// A lexer's classification calls, many of them in one function as in a real tokenizer: the
// lookups' fast path must be inlined at every call site, whatever the compiler's inliner budget
// says (inline_fast_path.cmake reads this object's symbols).
#include "tavo.h"

#include <string_view>

unsigned tavoInlineProbe(const tavo::PropTable& ids, std::string_view text) {
    unsigned score = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::uint32_t cp = tavo::decodeUtf8(text, pos);
        score += tavo::isAlphanumeric(cp) ? 1 : 0;
        score += tavo::isWhitespace(cp) ? 2 : 0;
        score += ids.hasProperty(cp, tavo::xidStartBit) ? 3 : 0;
        score += ids.hasProperty(cp, tavo::xidContinueBit) ? 4 : 0;
        score += ids.hasProperty(cp, tavo::alphanumericBit) ? 5 : 0;
        score += ids.hasProperty(cp, tavo::whitespaceBit) ? 6 : 0;
        score += ids.getProps(cp);
        score += ids.getProps(cp + 1) * 7u;
        score += tavo::isAlphanumeric(cp + 1) ? 8 : 0;
        score += tavo::isWhitespace(cp + 1) ? 9 : 0;
        score += ids.hasProperty(cp + 1, tavo::xidStartBit) ? 10 : 0;
        score += ids.hasProperty(cp + 1, tavo::xidContinueBit) ? 11 : 0;
        score += ids.hasProperty(cp ^ 0x80, tavo::xidStartBit) ? 12 : 0;
        score += ids.hasProperty(cp ^ 0x80, tavo::xidContinueBit) ? 13 : 0;
        score += ids.hasProperty(cp, score & 7u) ? 14 : 0;
        score += ids.getProps(cp ^ 0x80) * 15u;
        score += static_cast<unsigned>(tavo::generalCategory(cp)) * 16u;
        score += static_cast<unsigned>(tavo::spanIdentifier(ids, text.substr(pos)));
        score += static_cast<unsigned>(tavo::spanWith(ids, text.substr(pos), tavo::whitespaceBit));
    }
    return score;
}
