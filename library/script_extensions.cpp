// ScriptExtensions: a code point's Script_Extensions from a table of sets and a table of Script
// values, and the resolved script set of a text (UTS #39 section 5.1).
#include "accelerator.h"
#include "script_resolver.h"
#include "script_sets.h"
#include "table_format.h"
#include "table_parts.h"
#include "tavo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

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

} // namespace

// The map is released with the object, and the object left to answer from its tables (empty
// by then, at exit) for a call that still reaches it.
ScriptExtensions::~ScriptExtensions() { freeMap(); }

void ScriptExtensions::freeMap() noexcept {
    std::free(map_);
    map_ = nullptr;
    chunkIndex_ = nullptr;
    chunks_ = nullptr;
    mapSets_ = nullptr;
    augmentedMapSets_ = nullptr;
    supplementaryBase_ = 0;
}

bool ScriptExtensions::loadImage(const unsigned char* image, std::size_t size,
                                 const PropTable& scripts) noexcept {
    scripts_ = nullptr;
    freeMap();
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
    makeMap();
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

void ScriptExtensions::makeMap() noexcept {
    // Each code point's set, numbered as its part (the BMP, or planes 1 to 16) meets them: a set
    // of the part "TVSX" is keyed 256 + its number, a script alone by its number. The chunks are
    // made in a scratch allocation, each kept once, and copied to the map's.
    constexpr std::size_t chunkCount = mapLimit >> 8;
    constexpr std::size_t maxChunks = 1024; // more, and the tables answer
    struct Scratch {
        std::uint8_t chunks[maxChunks << 8];
        std::uint64_t hashes[maxChunks];
        std::uint32_t index[chunkCount];
        std::uint16_t keys[maxMapSets]; // each set's key, the BMP's from 0, the others' from 256
        std::uint16_t seen[512];
    };
    auto* const scratch = static_cast<Scratch*>(std::malloc(sizeof(Scratch)));
    if (scratch == nullptr) {
        return;
    }
    unsigned used[2] = {0, 0};
    std::size_t distinct = 0;
    for (std::size_t c = 0; c < chunkCount; ++c) {
        const unsigned part = c < 0x100 ? 0 : 1;
        if (c == 0 || c == 0x100) {
            std::fill(std::begin(scratch->seen), std::end(scratch->seen), std::uint16_t{0xFFFF});
        }
        std::uint8_t* const chunk = scratch->chunks + (distinct << 8);
        std::uint64_t hash = 14695981039346656037u;
        for (unsigned i = 0; i < 256; ++i) {
            const auto cp = static_cast<std::uint32_t>(c << 8 | i);
            const std::uint8_t set = table_.getProps(cp);
            const unsigned key = set != 0 ? 256u + set : scripts_->getProps(cp);
            std::uint16_t& number = scratch->seen[key];
            if (number == 0xFFFF) {
                if (used[part] == 256) {
                    std::free(scratch);
                    return;
                }
                scratch->keys[part * 256 + used[part]] = static_cast<std::uint16_t>(key);
                number = static_cast<std::uint16_t>(used[part]++);
            }
            chunk[i] = static_cast<std::uint8_t>(number);
            hash = (hash ^ chunk[i]) * 1099511628211u;
        }
        // The BMP's chunks and the others' number their sets apart: the hash tells them apart.
        hash ^= part;
        std::size_t same = 0;
        while (same < distinct && (scratch->hashes[same] != hash ||
                                   std::memcmp(scratch->chunks + (same << 8), chunk, 256) != 0)) {
            ++same;
        }
        if (same == distinct) {
            if (distinct == maxChunks) {
                std::free(scratch);
                return;
            }
            scratch->hashes[distinct++] = hash;
        }
        // The chunk's offset less its first code point, modulo 2^32: the index entry plus the
        // code point is the code point's byte.
        scratch->index[c] = static_cast<std::uint32_t>((same << 8) - (c << 8));
    }
    // One allocation: the sets, the augmented sets, the index, the chunks.
    const unsigned count = used[0] + used[1];
    const std::size_t setBytes = sizeof(ScriptSet) * count;
    const std::size_t indexBytes = sizeof scratch->index;
    const std::size_t size = 2 * setBytes + indexBytes + (distinct << 8);
    void* const map = std::malloc(size);
    if (map == nullptr) {
        std::free(scratch);
        return;
    }
    auto* const bytes = static_cast<unsigned char*>(map);
    auto* const sets = reinterpret_cast<ScriptSet*>(bytes);
    auto* const augmentedSets = reinterpret_cast<ScriptSet*>(bytes + setBytes);
    for (unsigned n = 0; n < count; ++n) {
        const unsigned key = scratch->keys[n < used[0] ? n : 256 + (n - used[0])];
        const bool ofPart = key >= 256;
        new (sets + n) ScriptSet(ofPart ? sets_[key - 256] : scriptSets_[key]);
        new (augmentedSets + n)
            ScriptSet(ofPart ? augmentedSets_[key - 256] : augmentedScripts_[key]);
    }
    std::memcpy(bytes + 2 * setBytes, scratch->index, indexBytes);
    std::memcpy(bytes + 2 * setBytes + indexBytes, scratch->chunks, distinct << 8);
    std::free(scratch);
    map_ = map;
    mapSets_ = sets;
    augmentedMapSets_ = augmentedSets;
    chunkIndex_ = reinterpret_cast<const std::uint32_t*>(bytes + 2 * setBytes);
    chunks_ = bytes + 2 * setBytes + indexBytes;
    supplementaryBase_ = used[0];
}

ScriptSet ScriptExtensions::resolved(std::string_view text) const noexcept {
    return detail::ScriptResolver::resolve(*this, text.data(), text.size());
}

ScriptSet ScriptExtensions::resolved(std::u16string_view text) const noexcept {
    return detail::ScriptResolver::resolve(*this, text.data(), text.size());
}

} // namespace tavo
