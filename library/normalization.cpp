// NFC with any table of NFC classes: isNFC, toNFC, appendNFC and combiningClass over the table
// that the caller gives (normalization_engine.h does the work).
#include "normalization_engine.h"
#include "table_access.h"
#include "table_parts.h"

#include <cstddef>
#include <cstring>

namespace tavo {

// Sets up the view of the table that every function below reads through. The result keeps pointers
// to the table and its data, so it must not outlive the table.
nfc::Classes nfc::classesOf(const PropTable& table) noexcept {
    nfc::Classes c;
    // The load found the part and checked it, or refused the table.
    std::uint32_t n = 0;
    const unsigned char* payload = detail::LibraryAccess::normalization(table, n);
    // Without a normalization part the classes keep their defaults, which combiningClass detects
    // with ok().
    if (payload == nullptr) {
        return c;
    }
    c.table = &table;
    c.v = image::viewNormalization(payload, n);
    const detail::TableData& d = detail::LibraryAccess::reads(table);
    // direct is 1 for a values of exactly 1; any other nonzero values sets part alone.
    if (d.values != 0) {
        c.part = &d;
        c.direct = d.values == 1 ? 1 : 0;
    }
    // Runs last because it takes no arguments: what it needs must already be in c.
    c.findRuns();
    return c;
}

std::uint8_t combiningClass(const PropTable& normalization, std::uint32_t codepoint) noexcept {
    const nfc::Classes c = nfc::classesOf(normalization);
    // The class is the low byte of info, so 0x1E6 would give 230. The range test comes before the
    // lookup.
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
    // Only a first guess, as NFC can lengthen text: U+0958 takes 3 bytes, its NFC form U+0915
    // U+093C takes 6.
    out.reserve(text.size());
    appendNFC(normalization, out, text);
    return out;
}

std::u16string toNFC(const PropTable& normalization, std::u16string_view text) {
    std::u16string out;
    // Here U+0958 grows from one unit to two.
    out.reserve(text.size());
    appendNFC(normalization, out, text);
    return out;
}

} // namespace tavo
