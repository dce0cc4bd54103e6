/*
 * Renders a table image, and the verdicts that checks reach on it, as text for a person to read.
 * describeFault takes the shape of a failed check and decodes entries again where its message
 * quotes them, while partsFaultText and writeSummary take the shape of entries that passed and run
 * the accelerator check themselves. describeTable gathers the names into a TableDescription, from
 * which descriptionText and propsNames take their wording. writeSummary joins these pieces and
 * hands over to writeValueSummary when the property bytes are values and not sets of bits. No
 * state is kept between calls.
 */
#include "tablekit.h"

#include "tavo.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <ostream>

namespace tavo {
namespace tools {
namespace {

using image::Entry;
using image::EntryReader;
using image::Fault;
using image::TableShape;

// fmt must consume exactly one unsigned long long, so each conversion carries the ll modifier;
// narrower arguments widen at the call. The result is cut at 63 characters.
std::string printf1(const char* fmt, unsigned long long a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

std::string num(unsigned long long v) { return std::to_string(v); }
std::string hex32(std::uint32_t v) { return printf1("0x%llX", v); }

// entryAt decodes entry i of an image whose entries before i checkTable has already accepted,
// and whose entry i is whole; it returns false when i is not reachable that way.
bool entryAt(const unsigned char* image, const TableShape& shape, std::size_t i, Entry& e) {
    // The reader gets a copy of the shape that counts only the entries up to i, so it never steps
    // into what follows the faulty entry. It walks from entry 0 each time, as entries may differ
    // in size.
    TableShape prefix = shape;
    prefix.fault = Fault::none;
    prefix.count = static_cast<std::uint32_t>(i + 1);
    EntryReader reader(image, prefix);
    for (std::size_t k = 0; k <= i; ++k) {
        if (!reader.next(e)) {
            return false;
        }
    }
    return true;
}

} // namespace

// limit counts bytes of text, not characters of the result, where one byte can grow to four. With
// limit 3, the five bytes a, tab, b, c, d give 'a\tb'... (5 bytes). A UTF-8 character outside
// ASCII comes out as one \x escape per byte.
std::string quoted(std::string_view text, std::size_t limit) {
    std::string out = "'";
    for (const char ch : text.substr(0, limit)) {
        // Where char is signed, a byte such as 0xE9 would widen to a 64-bit value full of leading
        // F digits in printf1, so it is made unsigned first.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\'' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c > 0x7E) {
            out += printf1("\\x%02llX", c);
        } else {
            out += ch;
        }
    }
    out += "'";
    // The count is the size of the whole text, not of the part left out.
    if (text.size() > limit) {
        out += "... (" + countText(text.size(), "byte", "bytes") + ")";
    }
    return out;
}

// Returns path unchanged if it holds nothing unsafe, even when it has spaces or quotes. Otherwise
// it writes shell pieces that join into one word: plain runs in '...', unsafe characters as octal
// escapes in $'...'. An a, an ESC and a b give 'a'$'\033''b'.
std::string pathText(std::string_view path) {
    // The pieces of path: runs of characters that a terminal shows as they are, and the bytes
    // of a character that it would act on.
    const auto unsafe = [](std::uint32_t cp) {
        // Besides ill-formed input these are the C0 controls, DEL and the C1 controls. The last
        // matter because U+009B, for one, can start a terminal control sequence just as ESC [
        // does.
        return cp == illFormed || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    };
    bool plain = true;
    // decodeUtf8 moves pos past what it decoded, which is why neither loop over path has an
    // increment of its own.
    for (std::size_t pos = 0; pos < path.size() && plain;) {
        plain = !unsafe(decodeUtf8(path, pos));
    }
    if (plain) {
        return std::string(path);
    }
    std::string out;
    bool quoting = false;
    for (std::size_t pos = 0; pos < path.size();) {
        const std::size_t start = pos;
        const std::uint32_t cp = decodeUtf8(path, pos);
        if (unsafe(cp)) {
            // An open '...' run has to end before $'...' begins, or the $ and the escapes would be
            // taken literally.
            if (quoting) {
                out += '\'';
                quoting = false;
            }
            out += "$'";
            // Escapes every byte of the character, not its code point: U+009B is the bytes C2 9B
            // and becomes \302\233. Three digits are written each time because a shell reads up to
            // three.
            for (std::size_t i = start; i < pos; ++i) {
                out += printf1("\\%03llo", static_cast<unsigned char>(path[i]));
            }
            out += '\'';
            continue;
        }
        if (!quoting) {
            out += '\'';
            quoting = true;
        }
        // Nothing can be escaped inside single quotes, so the run is closed, a \' written and a
        // new run opened. quoting stays true because a run is open again afterwards.
        if (cp == '\'') {
            out += "'\\''";
        } else {
            out.append(path, start, pos - start);
        }
    }
    if (quoting) {
        out += '\'';
    }
    return out;
}

// Zero takes the plural: 0 bytes, 1 byte, 2 bytes.
std::string countText(std::uint64_t n, const char* one, const char* many) {
    return num(n) + " " + (n == 1 ? one : many);
}

std::string layoutText(const TableShape& shape) {
    const image::Layout& l = shape.layout;
    if (shape.count == 0) {
        return "no entries";
    }
    // A start width of 0 marks entries without a common size, so there are no field widths to
    // report.
    if (l.startWidth == 0) {
        return "variable (entries of different sizes)";
    }
    // The 1 added is the props byte: a 3-byte start and a 2-byte length make 6-byte entries.
    return "fixed " + num(l.startWidth + l.lengthWidth + 1u) + "-byte entries (start " +
           countText(l.startWidth, "byte", "bytes") + ", length " +
           countText(l.lengthWidth, "byte", "bytes") + ", props 1 byte)";
}

std::string acceleratorText(const image::Accelerator& a) {
    using image::AcceleratorFault;
    // Prefix for the damaged cases only; a sound block and a missing one return without it.
    const std::string where = "ignored, the entries answer: offset " + num(a.offset) + ": ";
    switch (a.fault) {
    case AcceleratorFault::none:
        // In a block of bytes bmpLeaves counts steps of 4 bytes in the leaf pool, since leaves may
        // overlap there: 40 means 160 bytes of leaves, not 40 leaves. The limit is exclusive, so
        // one less is shown: 0x110000 reads as U+10FFFF.
        if (a.bytes) {
            return countText(a.planes, "plane", "planes") + " over U+0000.." +
                   codepointText(a.limit - 1) + " as bytes: leaves of 16 code points in " +
                   countText(std::size_t{4} * a.bmpLeaves, "byte", "bytes") + ", " +
                   countText(a.middles, "middle", "middles") +
                   (a.paged ? " in pages of every plane, " : " above the BMP, ") +
                   countText(a.size, "byte", "bytes");
        }
        return countText(a.planes, "plane", "planes") + " over U+0000.." +
               codepointText(a.limit - 1) + ", " + countText(a.bmpLeaves, "leaf", "leaves") +
               " in the BMP and " + countText(a.upperLeaves, "leaf", "leaves") + " in " +
               countText(a.middles, "middle", "middles") + " above it" + ", " + num(a.width) +
               "-byte index entries, " + countText(a.size, "byte", "bytes");
    case AcceleratorFault::absent:    // nothing after the entries
    case AcceleratorFault::notABlock: // parts, but no block
        return "none";
    case AcceleratorFault::truncated:
        return where + "the block is cut off by the end of the file";
    case AcceleratorFault::badVersion:
        return where + "unsupported block version";
    case AcceleratorFault::badPlanes:
        return where + "the block must have 2, 4 or 8 planes";
    case AcceleratorFault::badWidth:
        return where + "the block's index entries must be 1 or 2 bytes (1 in a block of bytes), "
                       "its byte 7 0 or 1";
    case AcceleratorFault::badLimit:
        return where + "the block's limit must be a multiple of " +
               std::to_string(image::chunkCodepoints) + " from 0x10000 to 0x110000";
    // A block of bits ends its chunk index with one entry past the last chunk, for a middle of
    // leaves without bits (numberBitBlock). The middles and the leaves above the BMP can therefore
    // each be one more than the chunks alone need.
    case AcceleratorFault::badLeafCount:
        return where + "the block must have 1 to " + std::to_string(image::maxBmpLeaves) +
               " leaves in the BMP, up to " + std::to_string(image::maxMiddles + 1) +
               " middles and " + std::to_string(image::maxUpperLeaves + 1) +
               " leaves above it, 1 of each at least";
    case AcceleratorFault::badIndex:
        return where + "an index entry names no leaf or middle";
    case AcceleratorFault::lostBits:
        return where + codepointText(a.codepoint) + " has bits that the block has no plane for";
    case AcceleratorFault::mismatch:
        return where + "the block gives " + codepointText(a.codepoint) +
               " other bits than the entries";
    }
    return "none";
}

// Pads to four digits and lets longer values grow: 0x41 gives U+0041, 0x10FFFF gives U+10FFFF.
std::string codepointText(std::uint64_t codepoint) { return printf1("U+%04llX", codepoint); }

// The end shown is inclusive: start 0x41 with length 26 gives U+0041..U+005A. The sum is taken in
// 64 bits because start plus length can exceed 32, and the length must be at least 1.
std::string rangeText(const Entry& e) {
    return codepointText(e.start) + ".." + codepointText(std::uint64_t{e.start} + e.length - 1);
}

std::string byteText(unsigned char b) { return printf1("0x%02llX", b); }

TableDescription describeTable(const unsigned char* image, std::size_t size) {
    // As the library reads it: a description that fails its check names nothing.
    PropTable table(nullptr);
    table.loadImage(image, size);
    return describeTable(table);
}

TableDescription describeTable(const PropTable& table) {
    TableDescription d;
    d.unicodeVersion = table.unicodeVersion();
    for (unsigned bit = 0; bit < image::namedBits; ++bit) {
        d.names[bit] = table.propertyName(bit);
    }
    // Decided before the default names of bits 0 and 1 are filled in below, so a table that has
    // only those still counts as undescribed and writeSummary prints none.
    d.described =
        !d.unicodeVersion.empty() || std::any_of(std::begin(d.names), std::end(d.names),
                                                 [](std::string_view n) { return !n.empty(); });
    d.valueProperty = table.valueProperty();
    if (!d.valueProperty.empty()) {
        d.described = true;
        // The position in d.values is the value itself, so values without a name are stored too.
        for (unsigned v = 0; v < 256; ++v) {
            d.values.emplace_back(table.valueName(v), table.valueShortName(v));
        }
        // Drops only the unnamed values at the end. With 0, 1 and 3 named, four pairs remain and
        // the one for 2 is empty, which keeps 3 at its place.
        while (!d.values.empty() && d.values.back().first.empty()) {
            d.values.pop_back();
        }
        // In a table of values the single bits mean nothing, so the default bit names must not be
        // added.
        return d;
    }
    // Without a description, bits 0 and 1 still have their meaning.
    if (table.findProperty("alphanumeric") == alphanumericBit) {
        d.names[alphanumericBit] = "alphanumeric";
    }
    if (table.findProperty("whitespace") == whitespaceBit) {
        d.names[whitespaceBit] = "whitespace";
    }
    return d;
}

namespace {

// namingFaultText says which rule of the bit names the description payload at payload breaks,
// for a table whose property bytes OR to bitsUsed.
std::string namingFaultText(const unsigned char* payload, unsigned bitsUsed) {
    // PartsFault says only that some naming rule is broken. Reading the names again and running
    // checkNames with the bitsUsed of the same shape finds out which rule and which bits.
    const image::DescriptionReader reader(payload);
    std::string_view names[image::namedBits];
    for (unsigned bit = 0; bit < image::namedBits; ++bit) {
        names[bit] = reader.name(bit);
    }
    const image::NamingFault f = image::checkNames(names, bitsUsed);
    // Bits are shown as masks, not as numbers: bit 3 appears as 0x08.
    const std::string bit = byteText(static_cast<unsigned char>(1u << f.bit));
    const std::string other = byteText(static_cast<unsigned char>(1u << f.other));
    // Indexed by f.bit for a renamed bit and by f.other for a taken name, so in those two cases
    // that number must be 0 or 1, the bits whose meaning is fixed.
    const char* const own[2] = {"alphanumeric", "whitespace"};
    switch (f.rule) {
    case image::Naming::ok:
        break;
    case image::Naming::renamedBit:
        return "names bit " + bit + " " + quoted(names[f.bit]) + ": bit " + bit + " is " +
               own[f.bit] + ", named so or not at all";
    case image::Naming::takenName:
        return "names bit " + bit + " " + quoted(names[f.bit]) + ", the name of bit " + other +
               " (" + own[f.other] + ")";
    case image::Naming::unnamedInUse:
        return "leaves bit " + bit + " unnamed, which entries set: an unnamed bit " + bit +
               " is empty";
    case image::Naming::sameNames:
        return "names bits " + other + " and " + bit + " alike: " + quoted(names[f.other]) +
               " and " + quoted(names[f.bit]);
    case image::Naming::noLooseKey:
        return "names bit " + bit + " " + quoted(names[f.bit]) +
               ", which has no letter or digit for a name to match";
    }
    return "names its bits against their rules";
}

} // namespace

// An empty result means that the parts are in order. shape must come from a check that accepted
// the entries, since the block and the parts are looked for behind them.
std::string partsFaultText(const unsigned char* image, std::size_t size, const TableShape& shape) {
    const image::Accelerator block = image::checkAccelerator(image, size, shape);
    // A missing block is no fault here, so absent and notABlock go on to the parts. Any other
    // block fault is reported first, because the parts are located from the block's verdict.
    if (!block.ok() && block.fault != image::AcceleratorFault::absent &&
        block.fault != image::AcceleratorFault::notABlock) {
        return "the accelerator block is damaged: " + acceleratorText(block);
    }
    const image::Parts parts = image::checkParts(image, size, shape, block);
    switch (parts.fault) {
    case image::PartsFault::none:
        return "";
    case image::PartsFault::truncated:
        return "offset " + num(parts.offset) +
               ": the bytes after the entries are not whole parts (a signature and a length "
               "that fits the file)";
    case image::PartsFault::unreachable:
        return "offset " + num(parts.offset) + ": parts after a damaged accelerator block";
    case image::PartsFault::twoDescriptions:
        return "offset " + num(parts.offset) + ": a second description";
    case image::PartsFault::badDescription:
        return "offset " + num(parts.offset) + ": a description whose contents break its layout";
    case image::PartsFault::misnamedValues:
        return "offset " + num(parts.offset) +
               ": a description of values that names two alike, or fewer than the entries hold";
    case image::PartsFault::misnamedBits:
        // parts.offset is where the part begins. Its signature and length come before the payload
        // (appendPart), so they are skipped to reach the names.
        return "offset " + num(parts.offset) + ": a description that " +
               namingFaultText(image + parts.offset + image::partHeaderSize, shape.bitsUsed);
    }
    return "the parts after the entries are damaged";
}

std::string descriptionText(const TableDescription& d) {
    std::string text = "Unicode " + (d.unicodeVersion.empty() ? std::string("version: none")
                                                              : std::string(d.unicodeVersion));
    if (!d.valueProperty.empty()) {
        return text + "; values of " + std::string(d.valueProperty) + " (" + num(d.values.size()) +
               " named)";
    }
    text += "; bits:";
    // Bits without a name are left out; with only bits 0 and 1 named the text ends in "bits: 0x01
    // alphanumeric 0x02 whitespace".
    for (unsigned bit = 0; bit < image::namedBits; ++bit) {
        if (!d.names[bit].empty()) {
            text += " " + printf1("0x%02llX", 1u << bit) + " " + std::string(d.names[bit]);
        }
    }
    return text;
}

// The same byte is read in two ways: as one number in a table of values, otherwise as a set of
// bits whose names are joined by spaces.
std::string propsNames(unsigned char props, const TableDescription& d) {
    if (!d.valueProperty.empty()) {
        // The list ends at the last named value, so props can lie past it; the size test has to
        // come before the element is read.
        if (props >= d.values.size() || d.values[props].first.empty()) {
            return printf1("value-0x%02llX", props);
        }
        const auto& [longName, shortName] = d.values[props];
        return std::string(longName) + (shortName.empty() || shortName == longName
                                            ? ""
                                            : " (" + std::string(shortName) + ")");
    }
    // Tested only after the branch for values, where 0 is a value that can have a name of its own.
    if (props == 0) {
        return "none";
    }
    std::string names;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const unsigned mask = 1u << bit;
        if ((props & mask) == 0) {
            continue;
        }
        if (!names.empty()) {
            names += ' ';
        }
        // An unnamed bit is still shown, by its mask: props 0x05 with only bit 0 named gives
        // "alphanumeric bit-0x04".
        names += d.names[bit].empty() ? printf1("bit-0x%02llX", mask) : std::string(d.names[bit]);
    }
    return names;
}

namespace {

// entryFaultText describes the faults of whole entries, which can be decoded for the message:
// an overflowing range, a duplicate start, entries out of order or overlapping.
std::string entryFaultText(const unsigned char* image, const TableShape& shape) {
    const std::string entry = "entry " + num(shape.entry);
    Entry e;
    Entry prev;
    if (!entryAt(image, shape, shape.entry, e)) {
        return entry + " is malformed";
    }
    // Needs no other entry and can concern entry 0, so it is handled before the previous entry is
    // fetched.
    if (shape.fault == Fault::rangeOverflow) {
        return entry + " (start " + hex32(e.start) + ", length " + num(e.length) +
               ") runs past 0xFFFFFFFF";
    }
    // From here shape.entry must be at least 1, as these faults compare an entry with the one
    // before it. The result needs no test: the call above already read past that entry.
    entryAt(image, shape, shape.entry - 1, prev);
    const std::string previous = "entry " + num(shape.entry - 1);
    switch (shape.fault) {
    case Fault::duplicateStart:
        return entry + " starts at " + codepointText(e.start) + ", as " + previous +
               " does (duplicate start)";
    case Fault::unsorted:
        return entry + " starts at " + codepointText(e.start) + ", before " + previous + " at " +
               codepointText(prev.start) + " (entries must ascend by start)";
    // Stands for overlap, the one fault left of the four that describeFault passes on.
    default:
        return entry + " starts at " + codepointText(e.start) + ", inside " + previous + " (" +
               rangeText(prev) + "): ranges overlap";
    }
}

} // namespace

// shape must be the verdict on this very image, since some messages read bytes or entries back
// from it. Faults of the header, and of entries that may not be whole, are worded without decoding
// an entry.
std::string describeFault(const unsigned char* image, std::size_t size, const TableShape& shape) {
    const std::string entry = "entry " + num(shape.entry);
    switch (shape.fault) {
    case Fault::none:
        return "well-formed";
    case Fault::emptyFile:
        return "the file is empty (a table has at least 6 bytes)";
    case Fault::shortFile:
        return "the file is " + countText(size, "byte", "bytes") +
               " long, shorter than the 6 bytes of a header";
    case Fault::tooLarge:
        return "the file is " + num(size) + " bytes long, longer than the largest table (" +
               num(image::maxFileSize) + " bytes)";
    // Reads the first four bytes, so this fault may be set only for an image that has them.
    case Fault::badMagic: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X", image[0], image[1], image[2],
                      image[3]);
        return std::string("wrong magic: the file begins ") + buf + ", not 4F 56 41 54 (\"OVAT\")";
    }
    case Fault::badVersion:
        // The version is the byte right after the four of the magic.
        return "unsupported version " + num(image[4]) + " (only version 1 is read)";
    case Fault::countRunsOff:
        return "the entry count runs off the end of the file";
    case Fault::countTooLong:
        return "the entry count's varint is longer than 5 bytes";
    case Fault::paddedCount:
        return "the entry count " + num(shape.count) + " is padded: it must be written in its " +
               num(image::varintLength(shape.count)) +
               "-byte minimal form, since readers find entry 0 from the count's value";
    // shape.entry is the number of the first entry that is missing, and as numbers start at 0 that
    // is also how many are there: 3 means entries 0 to 2.
    case Fault::countPastEnd:
        return "the count says " + countText(shape.count, "entry", "entries") +
               " but the file ends after " + countText(shape.entry, "entry", "entries");
    case Fault::entryTruncated:
        return entry + " is cut off by the end of the file";
    case Fault::fieldTooLong:
        return entry + " has a varint field longer than 5 bytes";
    case Fault::zeroLength:
        return entry + " has length 0";
    // These messages quote starts and lengths, so they leave the switch for entryFaultText, which
    // decodes the entries.
    case Fault::rangeOverflow:
    case Fault::duplicateStart:
    case Fault::unsorted:
    case Fault::overlap:
        break;
    }
    return entryFaultText(image, shape);
}

namespace {

// writeValueSummary prints, per value of a table of values, its code points and its maximal
// ranges; value 0 holds the rest of Unicode.
void writeValueSummary(std::ostream& out, const unsigned char* image, const TableShape& shape,
                       const TableDescription& d) {
    Entry e;
    std::array<std::uint64_t, 256> cps{};
    std::array<std::uint64_t, 256> runs{};
    EntryReader values(image, shape);
    // The value of the code points up to end, and where its run began counting: -1 before
    // the first. A gap between entries is of value 0, and one run with value 0's entries
    // beside it.
    std::uint64_t end = 0;
    int before = -1;
    // Adds a stretch of code points and counts a new range only when the value changes. Take
    // entries of value 1 at 0x41 (length 26) and 0x5B (length 5): the gap before them is a range
    // of value 0, the two entries make one range of 31 code points, and the rest up to U+10FFFF is
    // a second range of value 0.
    const auto run = [&](unsigned value, std::uint64_t length) {
        runs[value] += before == static_cast<int>(value) ? 0 : 1;
        cps[value] += length;
        before = static_cast<int>(value);
        end += length;
    };
    while (values.next(e)) {
        // Entries ascend by start, so no later one can lie inside Unicode either.
        if (e.start >= 0x110000) {
            break;
        }
        if (e.start > end) {
            run(0, e.start - end);
        }
        // Cuts an entry off at U+10FFFF: start 0x10FFFE with length 5 counts 2 code points. The
        // test above keeps the subtraction from wrapping.
        run(e.props, std::min<std::uint64_t>(e.length, 0x110000 - e.start));
    }
    // The rest after the last entry. For a table without entries this is the whole code space, as
    // one range of value 0.
    if (end < 0x110000) {
        run(0, 0x110000 - end);
    }
    for (unsigned v = 0; v < 256; ++v) {
        if (cps[v] != 0) {
            out << printf1("value 0x%02llX ", v) << propsNames(static_cast<unsigned char>(v), d)
                << ": " << countText(cps[v], "code point", "code points") << " in "
                << countText(runs[v], "range", "ranges") << "\n";
        }
    }
}

} // namespace

// shape must be that of an accepted image of this size: the byte counts below are unsigned
// differences, which rely on the entries ending within size.
void writeSummary(std::ostream& out, const unsigned char* image, std::size_t size,
                  const TableShape& shape) {
    std::array<std::uint64_t, 8> codepoints{};
    std::array<std::uint64_t, 8> ranges{};
    unsigned char prevProps = 0;
    std::uint64_t prevEnd = 0; // one past the last code point of the previous entry
    EntryReader reader(image, shape);
    Entry e;
    bool first = true;
    while (reader.next(e)) {
        // Two entries that touch can form one range for some bits and not for others, so this is
        // combined with prevProps for each bit below.
        const bool adjacent = !first && e.start == prevEnd;
        for (unsigned bit = 0; bit < 8; ++bit) {
            const unsigned mask = 1u << bit;
            if (e.props & mask) {
                codepoints[bit] += e.length;
                // A range of this bit goes on only if the previous entry touches this one and has
                // the bit as well. Props 0x01 at 0x41 (length 26), then 0x03 at 0x5B (length 5),
                // give bit 0 one range of 31 code points and bit 1 one range of 5.
                if (!(adjacent && (prevProps & mask))) {
                    ++ranges[bit];
                }
            }
        }
        prevProps = e.props;
        prevEnd = std::uint64_t{e.start} + e.length;
        first = false;
    }

    out << "entries: " << shape.count << "\n";
    // The three figures in brackets add up to size; the last covers the accelerator block and the
    // parts together.
    out << "bytes: " << size << " (header " << shape.layout.entriesOffset << ", entries "
        << shape.entriesEnd - shape.layout.entriesOffset << ", after the last entry "
        << size - shape.entriesEnd << ")\n";
    out << "layout: " << layoutText(shape) << "\n";
    const image::Accelerator block = image::checkAccelerator(image, size, shape);
    out << "accelerator: " << acceleratorText(block) << "\n";
    const TableDescription d = describeTable(image, size);
    out << "description: " << (d.described ? descriptionText(d) : "none") << "\n";
    // The counts per bit gathered above say nothing about a table of values, so they are dropped
    // and the entries are walked again by value.
    if (!d.valueProperty.empty()) {
        writeValueSummary(out, image, shape, d);
        return;
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        const unsigned mask = 1u << bit;
        // Bits 0 and 1 have a fixed meaning and are listed even when no entry sets them; the
        // others only when used.
        if (bit >= 2 && codepoints[bit] == 0) {
            continue;
        }
        // A mask with a single bit set makes propsNames return just that bit's name.
        out << printf1("bit 0x%02llX ", mask) << propsNames(static_cast<unsigned char>(mask), d)
            << ": " << countText(codepoints[bit], "code point", "code points") << " in "
            << countText(ranges[bit], "range", "ranges") << "\n";
    }
}

} // namespace tools
} // namespace tavo
