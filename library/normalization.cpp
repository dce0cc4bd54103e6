// NFC with any table of NFC classes: isNFC, toNFC, appendNFC and combiningClass over the table
// that the caller gives (normalization_engine.h does the work).
#include "normalization_engine.h"
#include "table_parts.h"
#include "tavo.h"

#include <cstddef>
#include <cstring>

namespace tavo {

struct detail::NormalizationAccess {
    static nfc::Classes classes(const PropTable& t) noexcept {
        nfc::Classes c;
        const PropTable::Facts& f = t.facts;
        // The part follows the description of an accepted table at once, or is not there: the
        // load refuses a table whose part lies elsewhere or fails its check.
        const unsigned char* d = f.description;
        if (d == nullptr) {
            return c;
        }
        const unsigned char* at = d + image::loadLE<std::uint32_t>(d - 4);
        const unsigned char* end = t.data + t.size;
        if (end - at < static_cast<std::ptrdiff_t>(image::partHeaderSize) ||
            std::memcmp(at, image::normalizationSignature, 4) != 0) {
            return c;
        }
        c.table = &t;
        c.v = image::viewNormalization(at + image::partHeaderSize,
                                       image::loadLE<std::uint32_t>(at + 4));
        c.findRuns();
        if (f.valueLeaves != 0 || f.pagedBytes != 0) {
            c.part = f.plane;
            c.direct = f.valueLeaves;
        }
        return c;
    }
};

nfc::Classes nfc::classesOf(const PropTable& table) noexcept {
    return detail::NormalizationAccess::classes(table);
}

std::uint8_t combiningClass(const PropTable& normalization, std::uint32_t codepoint) noexcept {
    const nfc::Classes c = nfc::classesOf(normalization);
    return c.ok() && codepoint <= 0x10FFFF ? static_cast<std::uint8_t>(c.info(codepoint) & 0xFF)
                                           : 0;
}

bool isNFC(const PropTable& normalization, std::string_view text) noexcept {
    return nfc::isNFCIn(nfc::classesOf(normalization), text.data(), text.size());
}

bool isNFC(const PropTable& normalization, std::u16string_view text) noexcept {
    return nfc::isNFCIn(nfc::classesOf(normalization), text.data(), text.size());
}

void appendNFC(const PropTable& normalization, std::string& out, std::string_view text) {
    nfc::appendIn(nfc::classesOf(normalization), out, text.data(), text.size());
}

void appendNFC(const PropTable& normalization, std::u16string& out, std::u16string_view text) {
    nfc::appendIn(nfc::classesOf(normalization), out, text.data(), text.size());
}

std::string toNFC(const PropTable& normalization, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendNFC(normalization, out, text);
    return out;
}

std::u16string toNFC(const PropTable& normalization, std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    appendNFC(normalization, out, text);
    return out;
}

} // namespace tavo
