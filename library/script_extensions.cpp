// ScriptExtensions: a code point's Script_Extensions from a table of sets and a table of Script
// values, and the resolved script set of a text (UTS #39 section 5.1).
#include "accelerator.h"
#include "script_sets.h"
#include "table_format.h"
#include "table_parts.h"
#include "tavo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavo {

namespace image {

ScriptSets checkScriptSets(const unsigned char* data, std::size_t size) noexcept {
    ScriptSets found;
    const TableShape shape = checkTable(data, size);
    if (!shape.ok()) {
        return found;
    }
    // The library has checked the block in full; its frame says where the parts begin.
    const Accelerator block = checkAccelerator(data, size, shape, BitCheck::known);
    const Parts parts = checkParts(data, size, shape, block);
    if (!parts.ok() || parts.descriptionOffset == 0) {
        return found;
    }
    const unsigned values = DescriptionReader(data + parts.descriptionOffset).valueCount();
    std::size_t pos = block.ok() ? block.offset + block.size : shape.entriesEnd;
    const unsigned char* payload = nullptr;
    std::size_t length = 0;
    while (pos + partHeaderSize <= size) {
        const std::uint32_t n = loadLE<std::uint32_t>(data + pos + 4);
        if (std::equal(std::begin(scriptSetsSignature), std::end(scriptSetsSignature),
                       data + pos)) {
            if (payload != nullptr) {
                return found; // two parts of sets
            }
            payload = data + pos + partHeaderSize;
            length = n;
        }
        pos += partHeaderSize + n; // checkParts found every frame inside the image
    }
    if (payload == nullptr || length < 3 || payload[0] != scriptSetsVersion) {
        return found;
    }
    const unsigned char* at = payload + 2;
    const unsigned char* const end = payload + length;
    const unsigned scripts = payload[1] + 1u;
    if (scripts > maxSetScripts) {
        return found;
    }
    const auto name = [&](bool valueName) {
        if (at >= end || at[0] > maxNameText || static_cast<std::size_t>(end - at) < 1u + at[0]) {
            return false;
        }
        const bool chars = std::all_of(at + 1, at + 1 + at[0], [&](unsigned char c) {
            return valueName ? isValueNameChar(c) : isNameChar(c);
        });
        at += 1 + at[0];
        return chars;
    };
    const unsigned char* const names = at;
    for (unsigned s = 0; s < scripts; ++s) {
        if (!name(true) || !name(true)) {
            return found;
        }
    }
    if (at >= end) {
        return found;
    }
    const unsigned sets = *at++;
    if (sets + 1 != values) {
        return found;
    }
    const unsigned char* const firstSet = at;
    for (unsigned k = 0; k < sets; ++k) {
        if (at >= end || at[0] == 0 || at[0] > scripts ||
            static_cast<std::size_t>(end - at) < 1u + at[0]) {
            return found;
        }
        for (unsigned i = 1; i <= at[0]; ++i) {
            if (at[i] >= scripts || (i > 1 && at[i] <= at[i - 1])) {
                return found;
            }
        }
        at += 1 + at[0];
    }
    if (at != end) {
        return found;
    }
    found.ok = true;
    found.scripts = scripts;
    found.names = names;
    found.sets = sets;
    found.firstSet = firstSet;
    return found;
}

} // namespace image

namespace {

// augment adds to set what UTS #39 section 5.1 adds to it (Hanb, Jpan and Kore for Han, ...),
// given the numbers of those scripts (noValue where the Script table has none), and makes the set
// of Common or Inherited every script.
struct Augmenter {
    unsigned common = noValue;
    unsigned inherited = noValue;
    unsigned han = noValue;
    unsigned hiragana = noValue;
    unsigned katakana = noValue;
    unsigned hangul = noValue;
    unsigned bopomofo = noValue;

    ScriptSet operator()(ScriptSet set, const ScriptSet& all) const noexcept {
        if (set.contains(common) || set.contains(inherited)) {
            return all;
        }
        if (set.contains(han)) {
            set.insert(scriptHanWithBopomofo);
            set.insert(scriptJapanese);
            set.insert(scriptKorean);
        }
        if (set.contains(hiragana) || set.contains(katakana)) {
            set.insert(scriptJapanese);
        }
        if (set.contains(hangul)) {
            set.insert(scriptKorean);
        }
        if (set.contains(bopomofo)) {
            set.insert(scriptHanWithBopomofo);
        }
        return set;
    }
};

// Ascii is what resolveText needs of a table's ASCII code points (ScriptExtensions's fields).
struct Ascii {
    const ScriptSet& set;
    const std::uint64_t* own;
    bool simple;
    bool letters; // simple, and the own code points are A..Z and a..z
};

// asciiLetter returns 1 when one of the 8 ASCII bytes of w is a letter: b | 0x20 in 'a'..'z'.
std::uint64_t asciiLetter(std::uint64_t w) noexcept {
    const std::uint64_t lower = w | 0x2020202020202020u;
    const std::uint64_t fromA = lower + 0x1F1F1F1F1F1F1F1Fu; // 0x80 set: at least 'a'
    const std::uint64_t pastZ = lower + 0x0505050505050505u; // 0x80 set: past 'z'
    return (fromA & ~pastZ & 0x8080808080808080u) != 0 ? 1u : 0u;
}

template <typename Unit>
ScriptSet resolveText(const ScriptExtensions& x, const Ascii& ascii, const Unit* text,
                      std::size_t size) noexcept {
    if (!x.isLoaded()) {
        return ScriptSet{};
    }
    ScriptSet set = x.all();
    std::uint64_t own = 0; // 1 after an ASCII code point of ascii.set
    const ScriptSet* last = nullptr;
    std::size_t pos = 0;
    if constexpr (sizeof(Unit) == 1) {
        // A text of fewer than 8 bytes in two loads that may overlap, which tell as well as
        // one whether every byte is ASCII and whether one is a letter.
        if (ascii.letters && size != 0 && size < 8) {
            std::uint64_t w = static_cast<unsigned char>(text[0]);
            if (size >= 4) {
                std::uint32_t a = 0;
                std::uint32_t b = 0;
                std::memcpy(&a, text, 4);
                std::memcpy(&b, text + size - 4, 4);
                w = a | std::uint64_t{b} << 32;
            } else if (size >= 2) {
                std::uint16_t a = 0;
                std::uint16_t b = 0;
                std::memcpy(&a, text, 2);
                std::memcpy(&b, text + size - 2, 2);
                w = a | std::uint64_t{b} << 16;
            }
            if ((w & 0x8080808080808080u) == 0) {
                pos = size;
                own = asciiLetter(w);
            }
        }
    }
    while (pos < size) {
        if constexpr (sizeof(Unit) == 1) {
            // Eight ASCII bytes at a time, where the table's own ASCII code points are the
            // letters: a byte b is a letter when b | 0x20 is in 'a'..'z'.
            // The last bytes of a text of 8 or more: its last 8, less those before pos.
            if (ascii.letters && size >= 8) {
                const std::size_t left = size - pos;
                std::uint64_t w = 0;
                std::memcpy(&w, text + (left >= 8 ? pos : size - 8), 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                w = __builtin_bswap64(w);
#endif
                if (left < 8) {
                    w >>= 8 * (8 - left);
                }
                if ((w & 0x8080808080808080u) == 0) {
                    own |= asciiLetter(w);
                    pos += left >= 8 ? 8 : left;
                    continue;
                }
            }
        }
        const unsigned unit = static_cast<std::make_unsigned_t<Unit>>(text[pos]);
        if (unit < 0x80 && ascii.simple) {
            own |= (ascii.own[unit >> 6] >> (unit & 63)) & 1;
            ++pos;
            continue;
        }
        std::uint32_t cp = illFormed;
        if constexpr (sizeof(Unit) == 1) {
            // A well-formed sequence of three bytes (most of the BMP) inline, the others as
            // decodeUtf8 reads them.
            if ((unit & 0xF0) == 0xE0 && size - pos >= 3) {
                const unsigned b1 = static_cast<unsigned char>(text[pos + 1]);
                const unsigned b2 = static_cast<unsigned char>(text[pos + 2]);
                const std::uint32_t c = (unit & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
                if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && c >= 0x800 &&
                    (c < 0xD800 || c > 0xDFFF)) {
                    cp = c;
                    pos += 3;
                }
            }
            if (cp == illFormed) {
                cp = decodeUtf8(std::string_view(text, size), pos);
            }
        } else {
            cp = decodeUtf16(std::u16string_view(text, size), pos);
        }
        if (cp == illFormed) {
            return ScriptSet{};
        }
        // A run of code points of one set (Han, Hiragana, ...) intersects it once.
        const ScriptSet* augmented = &x.augmented(cp);
        if (augmented != last) {
            last = augmented;
            set &= *augmented;
            if (set.empty()) {
                return set;
            }
        }
    }
    if (own != 0) {
        set &= ascii.set;
    }
    return set;
}

} // namespace

// The map is released with the object, and the object left to answer from its tables (empty
// by then, at exit) for a call that still reaches it.
ScriptExtensions::~ScriptExtensions() {
    std::free(bmp_);
    bmp_ = nullptr;
}

bool ScriptExtensions::loadImage(const unsigned char* image, std::size_t size,
                                 const PropTable& scripts) noexcept {
    scripts_ = nullptr;
    std::free(bmp_);
    bmp_ = nullptr;
    asciiSimple_ = false;
    asciiLetters_ = false;
    all_ = ScriptSet{};
    std::fill(std::begin(sets_), std::end(sets_), ScriptSet{});
    std::fill(std::begin(augmentedSets_), std::end(augmentedSets_), ScriptSet{});
    std::fill(std::begin(augmentedScripts_), std::end(augmentedScripts_), ScriptSet{});
    std::fill(std::begin(scriptSets_), std::end(scriptSets_), ScriptSet{});
    const auto refuse = [this] {
        table_.loadImage(nullptr, 0);
        return false;
    };
    if (!scripts.isLoaded() || !image::looseEqual(scripts.valueProperty(), "Script") ||
        !table_.loadImage(image, size) ||
        !image::looseEqual(table_.valueProperty(), "Script_Extensions")) {
        return refuse();
    }
    const image::ScriptSets part = image::checkScriptSets(image, size);
    if (!part.ok) {
        return refuse();
    }
    // The sets' scripts are the Script table's values, by number, and all of them.
    const unsigned char* at = part.names;
    for (unsigned s = 0; s < part.scripts; ++s) {
        const std::string_view longName = image::scriptName(at);
        const std::string_view shortName = image::scriptName(at);
        if (longName != scripts.valueName(s) || shortName != scripts.valueShortName(s)) {
            return refuse();
        }
    }
    if (!scripts.valueName(part.scripts).empty()) {
        return refuse();
    }
    Augmenter augment;
    augment.common = scripts.findValue("Common");
    augment.inherited = scripts.findValue("Inherited");
    augment.han = scripts.findValue("Han");
    augment.hiragana = scripts.findValue("Hiragana");
    augment.katakana = scripts.findValue("Katakana");
    augment.hangul = scripts.findValue("Hangul");
    augment.bopomofo = scripts.findValue("Bopomofo");
    for (unsigned s = 0; s < part.scripts; ++s) {
        all_.insert(s);
    }
    all_.insert(scriptHanWithBopomofo);
    all_.insert(scriptJapanese);
    all_.insert(scriptKorean);
    at = part.firstSet;
    for (unsigned k = 1; k <= part.sets; ++k) {
        const unsigned n = *at++;
        for (unsigned i = 0; i < n; ++i) {
            sets_[k].insert(*at++);
        }
        augmentedSets_[k] = augment(sets_[k], all_);
    }
    for (unsigned s = 0; s < 256; ++s) {
        scriptSets_[s] = s < part.scripts ? ScriptSet::of(s) : ScriptSet{};
        augmentedScripts_[s] = s < part.scripts ? augment(ScriptSet::of(s), all_) : ScriptSet{};
    }
    scripts_ = &scripts;
    mapBmp();
    // ASCII: every letter of one set, every other code point of every script, or the long way.
    asciiOwn_[0] = asciiOwn_[1] = 0;
    bool first = true;
    asciiSimple_ = true;
    for (unsigned c = 0; c < 0x80; ++c) {
        const ScriptSet set = augmented(c);
        if (set == all_) {
            continue;
        }
        asciiOwn_[c >> 6] |= std::uint64_t{1} << (c & 63);
        asciiSimple_ = asciiSimple_ && (first || set == asciiSet_);
        asciiSet_ = set;
        first = false;
    }
    // The ASCII letters, 0x41..0x5A and 0x61..0x7A, and nothing else of ASCII.
    asciiLetters_ = asciiSimple_ && asciiOwn_[0] == 0 && asciiOwn_[1] == 0x07FFFFFE07FFFFFEu;
    return true;
}

const ScriptSet& ScriptExtensions::ofTables(std::uint32_t codepoint, bool augment) const noexcept {
    const std::uint8_t set = table_.getProps(codepoint);
    if (set != 0) {
        return augment ? augmentedSets_[set] : sets_[set];
    }
    const unsigned script = scripts_ != nullptr ? scripts_->getProps(codepoint) : 255;
    return augment ? augmentedScripts_[script] : scriptSets_[script];
}

void ScriptExtensions::mapBmp() noexcept {
    // Each BMP code point's set, numbered as the BMP meets them: a set of the part is S + its
    // number, a script alone its number.
    std::uint16_t seen[512];
    std::fill(std::begin(seen), std::end(seen), std::uint16_t{0xFFFF});
    auto* map = static_cast<std::uint8_t*>(std::malloc(0x10000));
    if (map == nullptr) {
        return;
    }
    unsigned used = 0;
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
        const std::uint8_t set = table_.getProps(cp);
        const unsigned key = set != 0 ? 256u + set : scripts_->getProps(cp);
        if (seen[key] == 0xFFFF) {
            if (used == 256) {
                std::free(map);
                return;
            }
            seen[key] = static_cast<std::uint16_t>(used);
            bmpSets_[used] = set != 0 ? sets_[set] : scriptSets_[key];
            augmentedBmpSets_[used] = set != 0 ? augmentedSets_[set] : augmentedScripts_[key];
            ++used;
        }
        map[cp] = static_cast<std::uint8_t>(seen[key]);
    }
    bmp_ = map;
}

ScriptSet ScriptExtensions::resolved(std::string_view text) const noexcept {
    return resolveText(*this, Ascii{asciiSet_, asciiOwn_, asciiSimple_, asciiLetters_}, text.data(),
                       text.size());
}

ScriptSet ScriptExtensions::resolved(std::u16string_view text) const noexcept {
    return resolveText(*this, Ascii{asciiSet_, asciiOwn_, asciiSimple_, asciiLetters_}, text.data(),
                       text.size());
}

} // namespace tavo
