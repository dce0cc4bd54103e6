#include "tavo.h"

#include "accelerator.h"
#include "builtin_images.h"
#include "file_reading.h"
#include "grapheme_classes.h"
#include "normalization_part.h"
#include "table_format.h"
#include "table_parts.h"
#include "table_search.h"
#include "word_classes.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace tavo {
namespace {

// The table is what the inline path reads and what the library alone reads: 184 bytes where
// pointers are 64-bit (x86-64, AArch64), 116 where they are 32-bit (i686, armv7, wasm32).
static_assert(sizeof(PropTable) == (sizeof(void*) == 8 ? 184 : 116),
              "PropTable is 184 or 116 bytes");

// builtinImageOf returns the table compiled into the program that an image is byte for byte, or
// null. Such a table's block is known to agree with its entries: the tests hold the built-in
// tables to the whole check, and out/*.inc to what tavo-table embed writes for out/*.bin.
const image::BuiltinImage* builtinImageOf(const unsigned char* bytes, std::size_t size) noexcept {
#if TAVO_KNOWS_BUILTIN_IMAGES
#define TAVO_BUILTIN_IMAGE_ADDRESS(function) &image::function##Image,
    for (const image::BuiltinImage* known : {TAVO_BUILTIN_TABLES(TAVO_BUILTIN_IMAGE_ADDRESS)}) {
#undef TAVO_BUILTIN_IMAGE_ADDRESS
        if (known != nullptr && known->size == size &&
            (known->bytes == bytes || std::memcmp(known->bytes, bytes, size) == 0)) {
            return known;
        }
    }
#else
    static_cast<void>(bytes);
    static_cast<void>(size);
#endif
    return nullptr;
}

// isGraphemeTable reports whether a description is of a table of grapheme classes, whose values
// spanGrapheme reads by their numbers: the property, and the classes named in their order (a
// later version may add more after them, up to graphemeValueLimit in all, which the
// description's check holds the entries to).
bool isGraphemeTable(const image::DescriptionReader& d) noexcept {
    if (!d.ofValues() || d.property() != image::graphemeProperty ||
        d.valueCount() < image::graphemeClassCount || d.valueCount() > image::graphemeValueLimit) {
        return false;
    }
    for (unsigned c = 0; c < image::graphemeClassCount; ++c) {
        if (d.valueName(c, false) != image::graphemeClasses[c].longName) {
            return false;
        }
    }
    return true;
}

// isWordTable reports the same of a table of word classes, which spanWord reads.
bool isWordTable(const image::DescriptionReader& d) noexcept {
    if (!d.ofValues() || d.property() != image::wordProperty ||
        d.valueCount() < image::wordClassCount || d.valueCount() > image::wordValueLimit) {
        return false;
    }
    for (unsigned c = 0; c < image::wordClassCount; ++c) {
        if (d.valueName(c, false) != image::wordClasses[c].longName) {
            return false;
        }
    }
    return true;
}

// normalizationPart finds the normalization part of a table whose parts checked and checks it:
// it must follow a description of values at once and pass its check. It returns false for a
// part that does not, and sets found to whether there is one.
bool normalizationPart(const unsigned char* data, std::size_t size, const image::TableShape& shape,
                       const image::Accelerator& block, const unsigned char* description,
                       bool& found) noexcept {
    std::size_t n = 0;
    const unsigned char* part = image::findNormalization(
        data, size, block.ok() ? block.offset + block.size : shape.entriesEnd, n);
    found = part != nullptr;
    if (part == nullptr) {
        return true;
    }
    const unsigned char* d = description;
    if (d == nullptr || !image::DescriptionReader(d).ofValues() ||
        part != d + image::loadLE<std::uint32_t>(d - 4) + image::partHeaderSize ||
        image::checkNormalization(part, n, data, shape, image::DescriptionReader(d).valueCount()) !=
            n + 1) {
        return false;
    }
    return true;
}

LoadError errorOf(const image::ReadResult& r) noexcept {
    switch (r.status) {
    case image::ReadStatus::ok:
        return LoadError::none;
    case image::ReadStatus::cannotOpen:
        return r.error == ENOENT || r.error == ENOTDIR ? LoadError::missing : LoadError::unreadable;
    case image::ReadStatus::notRegularFile:
        return LoadError::notRegularFile;
    case image::ReadStatus::tooShort:
        return LoadError::tooShort;
    case image::ReadStatus::tooLarge:
        return LoadError::tooLong;
    case image::ReadStatus::unknownLength:
    case image::ReadStatus::shortRead:
    case image::ReadStatus::readError:
        return LoadError::unreadable;
    }
    return LoadError::unreadable;
}

// wideProps answers codepoint, below the limit of the block of two-byte index entries at b, from
// that block, which passed its check at load: its header and every index entry that a code point
// below the limit reaches are sound.
std::uint8_t wideProps(const unsigned char* b, std::uint32_t codepoint) noexcept {
    const image::BlockLayout l = image::layoutOf(b);
    // An index of two-byte entries holds its n low bytes, then its n high bytes: n is half the
    // bytes from its start to the next part's.
    const auto entry = [b](std::size_t from, std::size_t to, std::size_t i) {
        const std::size_t n = (to - from) / 2;
        return std::size_t{b[from + i]} | std::size_t{b[from + n + i]} << 8;
    };
    std::size_t leaf = 0;
    if (codepoint < image::bmpEnd) {
        leaf = entry(l.index, l.chunkIndex, codepoint >> image::leafShift);
    } else {
        const std::size_t middle =
            entry(l.chunkIndex, l.middles, (codepoint - image::bmpEnd) >> image::chunkShift);
        const std::size_t bmpLeaves = (l.upperLeaves - l.leaves) / 4;
        leaf = bmpLeaves + entry(l.middles, l.leaves,
                                 middle * image::leavesPerChunk + ((codepoint >> image::leafShift) &
                                                                   (image::leavesPerChunk - 1)));
    }
    unsigned props = 0;
    for (unsigned p = 0; p < b[5]; ++p) {
        const auto word = image::loadLE<std::uint32_t>(b + l.leaves + p * l.planeBytes + 4 * leaf);
        props |= ((word >> (codepoint & 31u)) & 1u) << p;
    }
    return static_cast<std::uint8_t>(props);
}

// asciiWordsOf reports whether the property bytes of ASCII give xidContinueBit to exactly
// [0-9A-Za-z_] (TableData::asciiWords).
bool asciiWordsOf(const unsigned char* ascii) noexcept {
    for (unsigned c = 0; c < 0x80; ++c) {
        const bool word =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (((ascii[c] >> xidContinueBit) & 1u) != (word ? 1u : 0u)) {
            return false;
        }
    }
    return true;
}

// placeBits records in d where the parts of a block of bits of one-byte index entries lie.
void placeBits(detail::TableData& d, const unsigned char* data,
               const image::Accelerator& block) noexcept {
    d.bmpLimit = detail::blockBmpEnd;
    d.chunks = (block.limit - detail::blockBmpEnd) >> detail::blockChunkShift;
    d.bmpIndex = data + block.indexOffset;
    d.chunkIndex = data + block.chunkIndexOffset;
    d.middles = data + block.middlesOffset;
    for (unsigned p = 0; p < block.planes; ++p) {
        d.plane[p] = data + block.leavesOffset + p * block.planeBytes;
    }
    d.ascii = data + block.asciiOffset;
    d.asciiWords = asciiWordsOf(d.ascii) ? 1 : 0;
    d.upperOffset = std::uint32_t{4} * block.bmpLeaves;
    d.planes = block.planes;
}

// useEntries records in d and f what a search of the entries of shape needs: all of them answer.
// Entry 0 begins at offset 6 to 10, so a loaded table's entriesOffset is never 0.
template <typename Facts>
void useEntries(detail::TableData& d, Facts& f, const unsigned char* data,
                const image::TableShape& shape) noexcept {
    f.entriesOffset = static_cast<std::uint8_t>(shape.layout.entriesOffset);
    f.startWidth = shape.layout.startWidth;
    f.lengthWidth = shape.layout.lengthWidth;
    f.lastCodepoint = shape.layout.lastCodepoint;
    f.searchOffset = static_cast<std::uint32_t>(shape.layout.entriesOffset);
    f.searchCount = shape.count;
    image::EntryReader reader(data, shape);
    image::Entry first;
    if (reader.next(first)) {
        d.searchFrom = first.start;
        d.searchLast = shape.layout.lastCodepoint;
    }
}

// useBlock records in d and f where a valid block's parts lie, by its kind, and which entries
// are then left to the search.
template <typename Facts>
void useBlock(detail::TableData& d, Facts& f, const unsigned char* data,
              const image::Accelerator& block) noexcept {
    f.searchOffset = static_cast<std::uint32_t>(block.tailOffset);
    f.searchCount = static_cast<std::uint32_t>(block.tailCount);
    if (block.bytes) {
        // getProps reads every value from the block; a bit's lookup takes searchProps.
        image::placeValues(d, data + block.offset);
        d.searchFrom = 0;
        d.searchLast = 0xFFFFFFFF;
    } else if (block.width == 2) {
        // Out of line, in wideProps: every lookup takes searchProps, and the spans read ASCII.
        f.wideBlock = static_cast<std::uint32_t>(block.offset);
        d.ascii = data + block.asciiOffset;
        d.asciiWords = asciiWordsOf(d.ascii) ? 1 : 0;
        d.searchFrom = 0;
        d.searchLast = 0xFFFFFFFF;
    } else {
        placeBits(d, data, block);
        // Without entries past the limit, the range searched holds 0 and 0xFFFFFFFF alone.
        d.searchFrom = block.tailCount != 0 ? block.tailStart : 0xFFFFFFFF;
        d.searchLast = block.tailCount != 0 ? d.searchLast : 0;
    }
}

// blockProps is getProps of a code point that the block answers, for searchProps: out of line,
// so that the search pays nothing for it.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
std::uint8_t
blockProps(const PropTable& table, std::uint32_t codepoint) noexcept {
    return table.getProps(codepoint); // calls no search for such a code point
}

} // namespace

PropTable::PropTable(const char* path) { load(path); }

PropTable::~PropTable() {
    clear();
    // The stores of clear must reach memory although the object's lifetime ends here: a call
    // from an atexit handler or a later static destructor still reads this table, and must find
    // it empty. GCC would otherwise drop them as dead stores into a dying object.
#if defined(__GNUC__)
    __asm__ __volatile__("" : : "r"(this) : "memory");
#endif
}

// A table starts empty (every field at its default), then takes the other's image.
PropTable::PropTable(PropTable&& other) noexcept { *this = std::move(other); }

PropTable& PropTable::operator=(PropTable&& other) noexcept {
    if (&other == this) {
        return *this;
    }
    clear();
    reads = other.reads;
    facts = other.facts;
    // The other table reads nothing now: no image, no block, no description, and no error.
    other.reads = detail::TableData{};
    other.facts = Facts{};
    return *this;
}

void PropTable::clear() noexcept {
    if (facts.ownsImage && facts.image != nullptr) {
        delete[] facts.image;
    }
    reads = detail::TableData{};
    facts = Facts{};
}

bool PropTable::validateImage(std::size_t size) noexcept {
    const unsigned char* data = facts.image;
    // A built-in table passed every check when the library was built; its findings are kept.
    const image::BuiltinImage* known = builtinImageOf(data, size);
    const image::TableShape shape = known != nullptr ? known->shape : image::checkTable(data, size);
    if (!shape.ok()) {
        facts.lastError = static_cast<std::uint8_t>(LoadError::malformed);
        return false;
    }
    detail::TableData d;
    Facts f;
    f.image = data;
    f.ownsImage = facts.ownsImage;
    f.lastError = facts.lastError;
    useEntries(d, f, data, shape);
    // A block that fails any check is ignored: the table answers from its entries.
    image::Accelerator block = image::checkAccelerator(
        data, size, shape, known != nullptr ? image::BitCheck::known : image::BitCheck::full);
    if (known != nullptr) {
        block.tailOffset = known->tailOffset;
        block.tailCount = known->tailCount;
        block.tailStart = known->tailStart;
    }
    if (block.ok()) {
        useBlock(d, f, data, block);
    }
    // So is a description that fails its check, or that no valid block lets a reader reach.
    const image::Parts parts = image::checkParts(data, size, shape, block);
    if (parts.ok() && parts.descriptionOffset != 0) {
        f.description = data + parts.descriptionOffset;
        const image::DescriptionReader described(f.description);
        f.graphemes = isGraphemeTable(described);
        f.words = isWordTable(described);
    }
    // A normalization part must pass its check, against a description of values that it follows
    // at once (where the functions of normalization.cpp look for it), or the table is refused: its
    // answers would be wrong, not merely slower.
    if (parts.ok() &&
        !normalizationPart(data, size, shape, block, f.description, f.normalization)) {
        facts.lastError = static_cast<std::uint8_t>(LoadError::malformed);
        return false;
    }
    reads = d;
    facts = f;
    return true;
}

bool PropTable::load(const char* path) {
    clear();
    // Until the file is read, the reason is that it could not be: an allocation that fails
    // propagates from readFile and leaves the table empty with this reason.
    facts.lastError = static_cast<std::uint8_t>(LoadError::unreadable);
    image::FileImage file;
    const image::ReadResult read =
        image::readFile(path, image::minFileSize, image::maxFileSize, file);
    const std::size_t size = file.size;
    if (file.bytes) {
        // Kept also when the file did not read whole, until the next load or the destructor.
        facts.image = file.bytes.release();
        facts.ownsImage = true;
    }
    facts.lastError = static_cast<std::uint8_t>(errorOf(read));
    return read.status == image::ReadStatus::ok && validateImage(size);
}

bool PropTable::loadImage(const unsigned char* bytes, std::size_t imageSize) noexcept {
    clear();
    // checkTable refuses sizes outside [6, 0x7FFFFFFF] before it reads anything.
    LoadError error = LoadError::none;
    if (bytes == nullptr) {
        error = LoadError::missing;
    } else if (imageSize < image::minFileSize) {
        error = LoadError::tooShort;
    } else if (imageSize > image::maxFileSize) {
        error = LoadError::tooLong;
    } else {
        facts.image = bytes;
        if (validateImage(imageSize)) {
            return true;
        }
        clear();
        error = LoadError::malformed;
    }
    facts.lastError = static_cast<std::uint8_t>(error);
    return false;
}

bool PropTable::isLoaded() const noexcept { return facts.entriesOffset != 0; }

LoadError PropTable::loadError() const noexcept { return static_cast<LoadError>(facts.lastError); }

std::uint8_t PropTable::searchProps(std::uint32_t codepoint) const noexcept {
    const detail::TableData& d = reads;
    if (d.values != 0) {
        return detail::valueByte(d, d.values == 1 ? 1 : 0, codepoint);
    }
    if (TAVO_RARELY(codepoint - d.searchFrom > d.searchLast - d.searchFrom)) {
        return blockProps(*this, codepoint);
    }
    const Facts& f = facts;
    if (f.image == nullptr) {
        return 0;
    }
    if (f.wideBlock != 0 && codepoint < image::loadLE<std::uint32_t>(f.image + f.wideBlock + 8)) {
        return wideProps(f.image + f.wideBlock, codepoint);
    }
    if (f.searchCount == 0 || codepoint > f.lastCodepoint) {
        return 0;
    }
    return image::search::findInEntries(
        f.image + f.searchOffset, f.searchCount,
        image::Layout{f.entriesOffset, f.startWidth, f.lengthWidth, f.lastCodepoint}, codepoint);
}

std::string_view PropTable::unicodeVersion() const noexcept {
    return facts.description != nullptr
               ? image::DescriptionReader(facts.description).unicodeVersion()
               : std::string_view();
}

std::string_view PropTable::propertyName(unsigned bit) const noexcept {
    return facts.description != nullptr ? image::DescriptionReader(facts.description).name(bit)
                                        : std::string_view();
}

unsigned PropTable::findProperty(std::string_view name) const noexcept {
    if (!isLoaded()) {
        return noProperty; // a table that holds nothing names nothing
    }
    // A binary property by its long name or its short alias, whichever the bit is named.
    const std::string_view binary = image::binaryPropertyLongName(name);
    for (unsigned bit = 0; bit < image::namedBits; ++bit) {
        const std::string_view named = propertyName(bit);
        if (image::looseEqual(name, named) ||
            (!binary.empty() && binary == image::binaryPropertyLongName(named))) {
            return bit;
        }
    }
    // Without a description, bits 0 and 1 are the two whose meaning the format fixes; a
    // description that leaves them unnamed leaves them empty.
    if (facts.description == nullptr && image::looseEqual(name, "alphanumeric")) {
        return alphanumericBit;
    }
    if (facts.description == nullptr && image::looseEqual(name, "whitespace")) {
        return whitespaceBit;
    }
    return noProperty;
}

std::string_view PropTable::valueProperty() const noexcept {
    return facts.description != nullptr ? image::DescriptionReader(facts.description).property()
                                        : std::string_view();
}

std::string_view PropTable::valueName(unsigned value) const noexcept {
    return facts.description != nullptr
               ? image::DescriptionReader(facts.description).valueName(value, false)
               : std::string_view();
}

std::string_view PropTable::valueShortName(unsigned value) const noexcept {
    return facts.description != nullptr
               ? image::DescriptionReader(facts.description).valueName(value, true)
               : std::string_view();
}

unsigned PropTable::findValue(std::string_view name) const noexcept {
    if (facts.description == nullptr) {
        return noValue;
    }
    const image::DescriptionReader d(facts.description);
    const unsigned values = d.valueCount();
    for (unsigned value = 0; value < values; ++value) {
        if (image::looseEqual(name, d.valueName(value, false)) ||
            image::looseEqual(name, d.valueName(value, true))) {
            return value;
        }
    }
    return noValue;
}

std::uint32_t PropTable::readVarint(const unsigned char*& p) noexcept {
    return image::decodeVarint(p);
}

} // namespace tavo
