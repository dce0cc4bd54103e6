/*
 * Locates a normalization part in a run of tagged parts, maps its packed bytes to pointers, and
 * verifies those bytes against the table they accompany. findNormalization yields a payload and
 * its length, and viewNormalization slices the payload with bounds checks alone.
 * checkNormalization builds on that view and compares the contents with the table's entries.
 * Nothing is copied: the view points into the payload, which has to outlive it.
 */
#include "normalization_part.h"

#include "table_parts.h"

#include <algorithm>

namespace tavo {
namespace image {
namespace {

// Assembled byte by byte, low byte first, so neither alignment nor host byte order matters: 34 12
// reads as 0x1234.
std::uint32_t read16(const unsigned char* p) noexcept { return p[0] | std::uint32_t{p[1]} << 8; }
std::uint32_t read24(const unsigned char* p) noexcept {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

} // namespace

// Each variable-length section is measured against the bytes left before the cursor passes it. A
// null classes pointer marks failure, so callers must test it before using any other field;
// contents such as order and indexes are not examined here.
NormalizationView viewNormalization(const unsigned char* p, std::size_t n) noexcept {
    NormalizationView v;
    const unsigned char* const end = p + n;
    if (n < 2) {
        return v;
    }
    // The count is stored less one: 0 means one class and 255 means 256, so there is always a
    // class 0.
    const unsigned classes = p[1] + 1u;
    const unsigned char* at = p + 2;
    // The extra byte is the word count, read just after the quiet blocks.
    if (static_cast<std::size_t>(end - at) < 2 * std::size_t{classes} + quietBlocks + 1) {
        return v;
    }
    const unsigned char* const classAt = at;
    at += 2 * std::size_t{classes};
    const unsigned char* const quiet = at;
    at += quietBlocks;
    const std::size_t words = *at++ + std::size_t{1};
    if (static_cast<std::size_t>(end - at) < 8 * words + 2 * std::size_t{normalizationPlanes + 1}) {
        return v;
    }
    v.classes = classAt;
    v.classCount = classes;
    v.quiet = quiet;
    v.words = at;
    v.wordCount = words;
    at += 8 * words;
    v.starts = at;
    // There is one more start than there are planes: starts p and p + 1 bound plane p's records,
    // so the last one is the total.
    v.decompositions = read16(at + 2 * std::size_t{normalizationPlanes});
    at += 2 * std::size_t{normalizationPlanes + 1};
    if (static_cast<std::size_t>(end - at) < 6 * v.decompositions + 1) {
        // classes was set above, so a later failure has to clear it again; the other fields keep
        // their partial values.
        v.classes = nullptr;
        return v;
    }
    v.keys = at;
    // A record takes six bytes, held as two arrays: all the 2-byte keys, then all the 4-byte
    // mappings.
    v.mappings = at + 2 * v.decompositions;
    at += 6 * v.decompositions;
    v.secondCount = *at++;
    if (static_cast<std::size_t>(end - at) < 3 * std::size_t{v.secondCount} + 2) {
        v.classes = nullptr;
        return v;
    }
    v.seconds = at;
    at += 3 * std::size_t{v.secondCount};
    v.compositionCount = read16(at);
    at += 2;
    v.compositions = at;
    if (static_cast<std::size_t>(end - at) < 2 * v.compositionCount) {
        v.classes = nullptr;
        return v;
    }
    v.end = at + 2 * v.compositionCount;
    return v;
}

// Returns n + 1 when everything holds, 0 when the payload can't be laid out or has another
// version, and otherwise the offset of a byte near the first failure. Later steps index with
// values that earlier ones have bounded, so the order matters.
std::size_t checkNormalization(const unsigned char* payload, std::size_t n,
                               const unsigned char* data, const TableShape& shape,
                               unsigned valueCount) noexcept {
    const NormalizationView v = viewNormalization(payload, n);
    if (v.classes == nullptr || payload[0] != normalizationVersion) {
        return 0;
    }
    // Bytes left over after the compositions are refused, at the offset of the first one.
    if (v.end != payload + n) {
        return static_cast<std::size_t>(v.end - payload);
    }
    // As many classes as the description names, so that every entry's value has one; class 0 is
    // that of a code point without an entry.
    if (v.classCount != valueCount || shape.maxProps >= v.classCount || v.classes[0] != 0 ||
        v.classes[1] != 0) {
        return 1;
    }
    for (std::size_t c = 0; c < v.classCount; ++c) {
        const unsigned char flags = v.classes[2 * c + 1];
        if ((flags & 0xF8) != 0 || (flags & quickCheckMask) == quickCheckMask) {
            return 2 + 2 * c + 1;
        }
    }
    // Starts that begin at 0 and never fall keep each plane's record range within the total.
    for (std::size_t p = 0; p < normalizationPlanes; ++p) {
        if (read16(v.starts + 2 * p) > read16(v.starts + 2 * p + 2) ||
            (p == 0 && read16(v.starts) != 0)) {
            return static_cast<std::size_t>(v.starts - payload) + 2 * p;
        }
    }
    if (v.secondCount > maxSeconds) {
        return static_cast<std::size_t>(v.seconds - payload) - 1;
    }
    for (std::size_t s = 0; s < v.secondCount; ++s) {
        if (read24(v.seconds + 3 * s) > 0x10FFFF) {
            return static_cast<std::size_t>(v.seconds - payload) + 3 * s;
        }
    }
    // The records against the entries, in one pass over both: each decomposed code point has a
    // class that decomposes, and as many code points have one as there are records.
    EntryReader reader(data, shape);
    Entry e;
    bool have = reader.next(e);
    std::uint64_t decomposing = 0;
    const auto decomposes = [&](unsigned value) {
        return (v.classes[2 * std::size_t{value} + 1] & decomposesFlag) != 0;
    };
    std::uint32_t previous = 0;
    std::size_t record = 0;
    for (std::size_t p = 0; p < normalizationPlanes; ++p) {
        const std::size_t last = read16(v.starts + 2 * p + 2);
        for (; record < last; ++record) {
            // Only the low 16 bits are stored; the plane supplies the rest, so key 0xD15E in plane
            // 1 is 0x1D15E.
            const auto cp = static_cast<std::uint32_t>(p << 16 | read16(v.keys + 2 * record));
            const std::uint32_t mapping = loadLE<std::uint32_t>(v.mappings + 4 * record);
            // Zero means there is no second code point; otherwise it is an index plus one into
            // seconds, hence the test allows second to equal secondCount.
            const unsigned second = (mapping >> secondShift) & 0x7F;
            if ((record != 0 && cp <= previous) || (mapping >> 29) != 0 ||
                (mapping & firstMask) > 0x10FFFF || second > v.secondCount) {
                return static_cast<std::size_t>(v.keys - payload) + 2 * record;
            }
            previous = cp;
            // Code points strictly rise, so the reader never has to go back. An entry at 0x41 of
            // length 3 is passed once cp reaches 0x44.
            while (have && std::uint64_t{e.start} + e.length <= cp) {
                have = reader.next(e);
            }
            if (!have || e.start > cp || !decomposes(e.props)) {
                return static_cast<std::size_t>(v.keys - payload) + 2 * record;
            }
        }
    }
    // A fresh reader is needed because the first has already advanced. The records are distinct
    // and each lies in a decomposing entry, so equal totals mean that no decomposing code point
    // lacks a record.
    EntryReader all(data, shape);
    while (all.next(e)) {
        decomposing += decomposes(e.props) ? e.length : 0;
    }
    if (decomposing != v.decompositions) {
        return static_cast<std::size_t>(v.starts - payload) + 2 * std::size_t{normalizationPlanes};
    }
    // The pairs that compose: records of two code points without the exclusion, in order.
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < v.compositionCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(v.compositions - payload) + 2 * i;
        // A composition is the index of a decomposition record, not a pair of its own.
        const std::size_t r = read16(v.compositions + 2 * i);
        if (r >= v.decompositions) {
            return at;
        }
        const std::uint32_t mapping = loadLE<std::uint32_t>(v.mappings + 4 * r);
        const unsigned second = (mapping >> secondShift) & 0x7F;
        if (second == 0 || (mapping & excludedBit) != 0) {
            return at;
        }
        // First code point in the high half, second in the low: 0x41 with 0x300 gives
        // 0x4100000300. Requiring these keys to rise strictly also rules out duplicate pairs.
        const std::uint64_t key = std::uint64_t{mapping & firstMask} << 32 |
                                  read24(v.seconds + 3 * std::size_t{second - 1});
        if (i != 0 && key <= before) {
            return at;
        }
        before = key;
    }
    // Every block names a word; no quiet bit is set for a surrogate or a code point of another
    // ccc or NFC_QC than 0 and Yes.
    const auto quietBit = [&](std::uint32_t cp) {
        // A block covers 64 code points and names a shared 8-byte word. For 0xD7 that is block 3,
        // then bit 7 of byte 2.
        const unsigned char* w = v.words + 8 * std::size_t{v.quiet[cp >> 6]};
        return ((unsigned{w[(cp & 63) >> 3]} >> (cp & 7)) & 1u) != 0;
    };
    // This has to precede any call of quietBit, which uses the block's value as a word index
    // without checking it.
    for (std::size_t b = 0; b < quietBlocks; ++b) {
        if (v.quiet[b] >= v.wordCount) {
            return static_cast<std::size_t>(v.quiet - payload) + b;
        }
    }
    for (std::uint32_t cp = 0xD800; cp < 0xE000; ++cp) {
        if (quietBit(cp)) {
            return static_cast<std::size_t>(v.quiet - payload) + (cp >> 6);
        }
    }
    EntryReader loud(data, shape);
    while (loud.next(e) && e.start < 0x10000) {
        const std::size_t k = e.props;
        if (v.classes[2 * k] == 0 && (v.classes[2 * k + 1] & quickCheckMask) == 0) {
            continue;
        }
        // An entry may run past 0xFFFF, where the quiet bits end: start 0xFFF0 with length 0x20 is
        // cut to 0xFFFF.
        const auto last = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{e.start} + e.length - 1, 0xFFFF));
        for (std::uint32_t cp = e.start; cp <= last; ++cp) {
            if (quietBit(cp)) {
                return static_cast<std::size_t>(v.quiet - payload) + (cp >> 6);
            }
        }
    }
    return n + 1;
}

// Returns the first part with the matching signature, or null if there is none or a part before it
// claims more bytes than remain. n is written only on success.
const unsigned char* findNormalization(const unsigned char* data, std::size_t size,
                                       std::size_t from, std::size_t& n) noexcept {
    std::size_t pos = from;
    while (pos < size && size - pos >= partHeaderSize) {
        const std::uint32_t length = loadLE<std::uint32_t>(data + pos + 4);
        // Subtracting from size, rather than adding length to pos, keeps a huge length from
        // wrapping the comparison.
        if (size - pos - partHeaderSize < length) {
            return nullptr;
        }
        if (std::equal(normalizationSignature, normalizationSignature + 4, data + pos)) {
            n = length;
            return data + pos + partHeaderSize;
        }
        pos += partHeaderSize + length;
    }
    return nullptr;
}

} // namespace image
} // namespace tavo
