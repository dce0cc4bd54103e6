// The table of builtinNormalization: out/normalization.bin compiled into the library, from
// out/normalization.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/normalization.bin tavoBuiltinNormalization > out/normalization.inc
//
// A file of its own, so that a static build that never calls builtinNormalization, nor isNFC,
// toNFC, appendNFC or combiningClass without a table, links none of it.
#include "normalization_engine.h"
#include "tavo.h"

namespace {
#include "../out/normalization.inc"
} // namespace

namespace tavo {

const PropTable& builtinNormalization() noexcept {
    // Created on the first call, never before main; loadImage neither allocates nor throws.
    static const PropTable table = [] {
        PropTable t(nullptr);
        t.loadImage(tavoBuiltinNormalization, sizeof tavoBuiltinNormalization);
        return t;
    }();
    return table;
}

namespace {
// The built-in table's reader, made once.
const nfc::Classes& builtin() noexcept {
    static const nfc::Classes classes = nfc::classesOf(builtinNormalization());
    return classes;
}
} // namespace

std::uint8_t combiningClass(std::uint32_t codepoint) noexcept {
    const nfc::Classes& c = builtin();
    return c.ok() && codepoint <= 0x10FFFF ? static_cast<std::uint8_t>(c.info(codepoint) & 0xFF)
                                           : 0;
}

bool isNFC(std::string_view text) noexcept {
    return nfc::isNFCIn(builtin(), text.data(), text.size());
}

bool isNFC(std::u16string_view text) noexcept {
    return nfc::isNFCIn(builtin(), text.data(), text.size());
}

void appendNFC(std::string& out, std::string_view text) {
    nfc::appendIn(builtin(), out, text.data(), text.size());
}

void appendNFC(std::u16string& out, std::u16string_view text) {
    nfc::appendIn(builtin(), out, text.data(), text.size());
}

std::string toNFC(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendNFC(out, text);
    return out;
}

std::u16string toNFC(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    appendNFC(out, text);
    return out;
}

} // namespace tavo
