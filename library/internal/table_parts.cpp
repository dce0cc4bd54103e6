/*
 * Checks the parts that follow a table's entries and reads the names held in a description part.
 * checkParts walks the frames from the end of the entries or of the accelerator block, and hands a
 * description's payload to checkDescription, which branches on the payload's first byte into names
 * of bits or names of values. Both branches judge names through looseKey, so two spellings of one
 * name count as the same. DescriptionReader then walks the length bytes without bounds checks, so
 * it may only be given a payload that checkParts accepted.
 */
#include "table_parts.h"

#include <algorithm>
#include <iterator>

namespace tavo {
namespace image {
namespace {

// Clears the description's place along with setting the fault, so a description accepted earlier
// in the walk isn't reported once a later part fails.
Parts fail(Parts p, PartsFault fault, std::size_t offset) noexcept {
    p.fault = fault;
    p.offset = offset;
    p.descriptionOffset = 0;
    p.descriptionSize = 0;
    return p;
}

// Only the alphabet is tested here: "1..2" gets through, and isVersionText rejects it afterwards
// for its shape.
bool isVersionChar(unsigned char c) noexcept { return (c >= '0' && c <= '9') || c == '.'; }

// checkText checks a length-prefixed text at payload[pos] of at most limit bytes of chars that ok
// accepts, and moves pos past it.
template <typename Ok>
bool checkText(const unsigned char* payload, std::size_t n, std::size_t& pos, std::size_t limit,
               Ok ok) noexcept {
    // With pos < n established here, n - pos - 1 below can't wrap round.
    if (pos >= n) {
        return false;
    }
    const std::size_t length = payload[pos];
    // Compares the length with the bytes left instead of computing pos + 1 + length first. With n
    // = 10 and pos = 6, three bytes remain after the length byte, so a length of 4 fails.
    if (length > limit || n - pos - 1 < length) {
        return false;
    }
    if (!std::all_of(payload + pos + 1, payload + pos + 1 + length, ok)) {
        return false;
    }
    // pos moves only on success. A length of 0 is accepted and moves it by one, so callers that
    // need a text must test for that themselves.
    pos += 1 + length;
    return true;
}

// looseKey writes s as looseEqual compares it into buffer, or returns an empty key for a name
// longer than capacity.
std::string_view looseKey(std::string_view s, char* buffer, std::size_t capacity) noexcept {
    // The result is a view into buffer, which must therefore outlive it.
    std::size_t n = 0;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '_') {
            continue;
        }
        // Separators were skipped above, so they don't count towards capacity; only kept
        // characters do.
        if (n == capacity) {
            return {};
        }
        buffer[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view key(buffer, n);
    // The prefix is tested after folding, so "Is_Alpha" and "i-s alpha" both give "alpha". A key
    // of just "is" stays whole, which keeps stripping from ever producing an empty key.
    if (key.size() > 2 && key.substr(0, 2) == "is") {
        key.remove_prefix(2);
    }
    return key;
}

// DescriptionCheck is the verdict on a description's payload.
enum class DescriptionCheck { ok, badLayout, misnamedBits, misnamedValues };

// NameAt is a value's name in a description: the value, and the offset of the name's length
// byte from the payload.
struct NameAt {
    std::uint16_t value;
    // 16 bits are enough: a payload of the longest texts has 82 bytes before the first value (1 +
    // 16 + 64 + 1) and 256 * 128 bytes of names, 32850 in all.
    std::uint16_t offset;
};

// distinctValueNames reports whether no two of the count values listed from payload[first] have
// names that match loosely, which findValue could not tell apart: the names sorted by their loose
// keys (looseKey), and neighbours compared.
bool distinctValueNames(const unsigned char* payload, std::size_t first, unsigned count) noexcept {
    // The count comes from one byte plus 1, so at most 256 values with a long and a short name
    // each.
    NameAt names[2 * 256];
    std::size_t n = 0;
    const unsigned char* a = payload + first;
    for (unsigned v = 0; v < count; ++v) {
        for (const unsigned char* name : {a, a + 1 + a[0]}) {
            char key[maxNameText];
            // Checked names have at most 63 characters and fit the key buffer, so an empty key
            // means nothing but separators or no name at all. Such names are left out, or any two
            // unnamed values would clash.
            if (!looseKey(textAt(name), key, sizeof key).empty()) {
                names[n++] = {static_cast<std::uint16_t>(v),
                              static_cast<std::uint16_t>(name - payload)};
            }
        }
        // Steps over both length bytes and both texts: "Latin" and "Latn" take 2 + 5 + 4 = 11
        // bytes.
        a += 2 + a[0] + a[1 + a[0]];
    }
    // order compares the loose keys of two names: less than, equal or greater as -1, 0 or 1.
    const auto order = [payload](const NameAt& x, const NameAt& y) noexcept {
        char bx[maxNameText];
        char by[maxNameText];
        return looseKey(textAt(payload + x.offset), bx, sizeof bx)
            .compare(looseKey(textAt(payload + y.offset), by, sizeof by));
    };
    std::sort(names, names + n,
              [&order](const NameAt& x, const NameAt& y) noexcept { return order(x, y) < 0; });
    for (std::size_t i = 1; i < n; ++i) {
        // Equal keys form one run after sorting. If a run holds two different values, some
        // neighbours in it differ in value, so comparing neighbours finds every clash, while a
        // value whose long and short names match passes.
        if (names[i].value != names[i - 1].value && order(names[i], names[i - 1]) == 0) {
            return false;
        }
    }
    return true;
}

// checkValues checks the part of a description of values after its Unicode version, which
// begins at payload[pos], for a table whose largest property byte is maxProps.
DescriptionCheck checkValues(const unsigned char* payload, std::size_t n, std::size_t pos,
                             unsigned maxProps) noexcept {
    // checkText accepts a length of 0, so the empty property name has to be turned away first.
    if (pos < n && payload[pos] == 0) {
        return DescriptionCheck::badLayout; // the property has a name
    }
    // The second test makes sure that the count byte read next lies inside the payload.
    if (!checkText(payload, n, pos, maxNameText, isNameChar) || pos >= n) {
        return DescriptionCheck::badLayout;
    }
    // The byte holds the count less one, so 0 means one value and 255 means 256; a description of
    // no values can't be written.
    const unsigned count = payload[pos++] + 1u;
    const std::size_t first = pos;
    for (unsigned v = 0; v < count; ++v) {
        // checkText moves pos past the text, so the places of the two length bytes are kept to
        // compare them afterwards.
        const std::size_t longAt = pos;
        if (!checkText(payload, n, pos, maxNameText, isValueNameChar)) {
            return DescriptionCheck::badLayout;
        }
        const std::size_t shortAt = pos;
        if (!checkText(payload, n, pos, maxNameText, isValueNameChar) ||
            (payload[longAt] == 0 && payload[shortAt] != 0)) {
            return DescriptionCheck::badLayout;
        }
    }
    if (pos != n) {
        return DescriptionCheck::badLayout;
    }
    // Values run from 0 to count - 1: with a count of 4, a largest property byte of 3 passes and 4
    // fails.
    if (maxProps >= count) {
        return DescriptionCheck::misnamedValues;
    }
    // Must come after the loop above, since distinctValueNames follows the length bytes without
    // checking them against n.
    return distinctValueNames(payload, first, count) ? DescriptionCheck::ok
                                                     : DescriptionCheck::misnamedValues;
}

DescriptionCheck checkDescription(const unsigned char* payload, std::size_t n,
                                  const TableShape& shape) noexcept {
    // Starts at the length byte of the Unicode version, just past the description version.
    std::size_t pos = 1;
    // The test for n == 0 comes first because the next ones read payload[0].
    if (n == 0 || (payload[0] != descriptionVersion && payload[0] != valuesDescriptionVersion) ||
        !checkText(payload, n, pos, maxVersionText, isVersionChar)) {
        return DescriptionCheck::badLayout;
    }
    const std::string_view version(reinterpret_cast<const char*>(payload + 2), payload[1]);
    if (!version.empty() && !isVersionText(version)) {
        return DescriptionCheck::badLayout;
    }
    if (payload[0] == valuesDescriptionVersion) {
        return checkValues(payload, n, pos, shape.maxProps);
    }
    const unsigned bitsUsed = shape.bitsUsed;
    std::string_view names[namedBits];
    for (std::string_view& name : names) {
        const std::size_t at = pos;
        if (!checkText(payload, n, pos, maxNameText, isNameChar)) {
            return DescriptionCheck::badLayout;
        }
        // The views point into the payload, not to copies; an unnamed bit gives an empty view, as
        // checkNames expects.
        name = std::string_view(reinterpret_cast<const char*>(payload + at + 1), payload[at]);
    }
    if (pos != n) {
        return DescriptionCheck::badLayout;
    }
    return checkNames(names, bitsUsed).rule == Naming::ok ? DescriptionCheck::ok
                                                          : DescriptionCheck::misnamedBits;
}

} // namespace

Parts checkParts(const unsigned char* data, std::size_t size, const TableShape& shape,
                 const Accelerator& block) noexcept {
    Parts p;
    // A shape that isn't ok gives a result with no fault and no description, so ok() on it says
    // nothing about the table itself.
    if (!shape.ok()) {
        return p;
    }
    // The parts begin here when there is no accelerator block, or when the bytes after the entries
    // turn out not to be one.
    std::size_t pos = shape.entriesEnd;
    if (block.ok()) {
        pos = block.offset + block.size;
    } else if (block.fault != AcceleratorFault::absent &&
               block.fault != AcceleratorFault::notABlock) {
        // A block whose signature is there but that fails its check: where it ends is not known.
        return fail(p, PartsFault::unreachable, shape.entriesEnd);
    }
    while (pos < size) {
        // Frame sizes are compared with what is left, so no sum of pos and an untrusted length is
        // formed before it is known to fit. With size 100 and pos 80, a payload may have at most
        // 12 bytes.
        if (size - pos < partHeaderSize) {
            return fail(p, PartsFault::truncated, pos);
        }
        const std::uint32_t length = loadLE<std::uint32_t>(data + pos + 4);
        if (size - pos - partHeaderSize < length) {
            return fail(p, PartsFault::truncated, pos);
        }
        const unsigned char* payload = data + pos + partHeaderSize;
        // A part with another signature has only its frame checked and is stepped over.
        if (std::equal(std::begin(descriptionSignature), std::end(descriptionSignature),
                       data + pos)) {
            // The offset doubles as the mark that a description was seen: a real one is at least
            // partHeaderSize, so 0 is free to mean none.
            if (p.descriptionOffset != 0) {
                return fail(p, PartsFault::twoDescriptions, pos);
            }
            if (const DescriptionCheck verdict = checkDescription(payload, length, shape);
                verdict != DescriptionCheck::ok) {
                const PartsFault fault =
                    verdict == DescriptionCheck::badLayout      ? PartsFault::badDescription
                    : verdict == DescriptionCheck::misnamedBits ? PartsFault::misnamedBits
                                                                : PartsFault::misnamedValues;
                // The reported offset is that of the part's header, not of the byte in the payload
                // that broke a rule.
                return fail(p, fault, pos);
            }
            p.descriptionOffset = pos + partHeaderSize;
            p.descriptionSize = length;
        }
        // Each round advances by at least the 8 bytes of the header and, after the check above, by
        // no more than what is left, so the walk ends at size exactly.
        pos += partHeaderSize + length;
    }
    return p;
}

namespace {

// Properties with a single name, such as "Dash", hold it in both fields.
struct BinaryProperty {
    std::string_view shortName;
    std::string_view longName;
};

// The binary properties of PropertyAliases.txt of Unicode 16.0, short and long names (a test of
// the tool holds them equal to data/ucd-16.0.0/PropertyAliases.txt).
constexpr BinaryProperty binaryProperties[] = {
    {"AHex", "ASCII_Hex_Digit"},
    {"Alpha", "Alphabetic"},
    {"Bidi_C", "Bidi_Control"},
    {"Bidi_M", "Bidi_Mirrored"},
    {"Cased", "Cased"},
    {"CE", "Composition_Exclusion"},
    {"CI", "Case_Ignorable"},
    {"Comp_Ex", "Full_Composition_Exclusion"},
    {"CWCF", "Changes_When_Casefolded"},
    {"CWCM", "Changes_When_Casemapped"},
    {"CWKCF", "Changes_When_NFKC_Casefolded"},
    {"CWL", "Changes_When_Lowercased"},
    {"CWT", "Changes_When_Titlecased"},
    {"CWU", "Changes_When_Uppercased"},
    {"Dash", "Dash"},
    {"Dep", "Deprecated"},
    {"DI", "Default_Ignorable_Code_Point"},
    {"Dia", "Diacritic"},
    {"EBase", "Emoji_Modifier_Base"},
    {"EComp", "Emoji_Component"},
    {"EMod", "Emoji_Modifier"},
    {"Emoji", "Emoji"},
    {"EPres", "Emoji_Presentation"},
    {"Ext", "Extender"},
    {"ExtPict", "Extended_Pictographic"},
    {"Gr_Base", "Grapheme_Base"},
    {"Gr_Ext", "Grapheme_Extend"},
    {"Gr_Link", "Grapheme_Link"},
    {"Hex", "Hex_Digit"},
    {"Hyphen", "Hyphen"},
    {"ID_Compat_Math_Continue", "ID_Compat_Math_Continue"},
    {"ID_Compat_Math_Start", "ID_Compat_Math_Start"},
    {"IDC", "ID_Continue"},
    {"Ideo", "Ideographic"},
    {"IDS", "ID_Start"},
    {"IDSB", "IDS_Binary_Operator"},
    {"IDST", "IDS_Trinary_Operator"},
    {"IDSU", "IDS_Unary_Operator"},
    {"Join_C", "Join_Control"},
    {"kEH_NoMirror", "kEH_NoMirror"},
    {"kEH_NoRotate", "kEH_NoRotate"},
    {"LOE", "Logical_Order_Exception"},
    {"Lower", "Lowercase"},
    {"Math", "Math"},
    {"MCM", "Modifier_Combining_Mark"},
    {"NChar", "Noncharacter_Code_Point"},
    {"OAlpha", "Other_Alphabetic"},
    {"ODI", "Other_Default_Ignorable_Code_Point"},
    {"OGr_Ext", "Other_Grapheme_Extend"},
    {"OIDC", "Other_ID_Continue"},
    {"OIDS", "Other_ID_Start"},
    {"OLower", "Other_Lowercase"},
    {"OMath", "Other_Math"},
    {"OUpper", "Other_Uppercase"},
    {"Pat_Syn", "Pattern_Syntax"},
    {"Pat_WS", "Pattern_White_Space"},
    {"PCM", "Prepended_Concatenation_Mark"},
    {"QMark", "Quotation_Mark"},
    {"Radical", "Radical"},
    {"RI", "Regional_Indicator"},
    {"SD", "Soft_Dotted"},
    {"STerm", "Sentence_Terminal"},
    {"Term", "Terminal_Punctuation"},
    {"UIdeo", "Unified_Ideograph"},
    {"Upper", "Uppercase"},
    {"VS", "Variation_Selector"},
    {"WSpace", "White_Space"},
    {"XIDC", "XID_Continue"},
    {"XIDS", "XID_Start"},
    {"XO_NFC", "Expands_On_NFC"},
    {"XO_NFD", "Expands_On_NFD"},
    {"XO_NFKC", "Expands_On_NFKC"},
    {"XO_NFKD", "Expands_On_NFKD"},
};

} // namespace

// Tries the table in order. The view returned is of a string literal, so it stays valid after name
// is gone, and two results can be compared with == to see whether two names mean one property.
std::string_view binaryPropertyLongName(std::string_view name) noexcept {
    for (const BinaryProperty& p : binaryProperties) {
        if (looseEqual(name, p.shortName) || looseEqual(name, p.longName)) {
            return p.longName;
        }
    }
    return {};
}

// Returns the first fault found: bits 0 and 1 first, then each other bit alone, then pairs.
NamingFault checkNames(const std::string_view (&names)[namedBits], unsigned bitsUsed) noexcept {
    constexpr std::string_view fixed[2] = {"alphanumeric", "whitespace"};
    for (unsigned bit = 0; bit < 2; ++bit) {
        // This comparison is exact, not loose: "Alphanumeric" for bit 0 is already a renamed bit.
        if (!names[bit].empty() && names[bit] != fixed[bit]) {
            return {Naming::renamedBit, bit, bit};
        }
        if (names[bit].empty() && ((bitsUsed >> bit) & 1u) != 0) {
            return {Naming::unnamedInUse, bit, bit};
        }
    }
    for (unsigned bit = 2; bit < namedBits; ++bit) {
        // The same capacity as in looseEqual, so a name that gives no key here is one that
        // looseEqual could match with nothing.
        char key[maxNameText + 2];
        if (!names[bit].empty() && looseKey(names[bit], key, sizeof key).empty()) {
            return {Naming::noLooseKey, bit, bit};
        }
        for (unsigned owner = 0; owner < 2; ++owner) {
            if (looseEqual(names[bit], fixed[owner])) {
                return {Naming::takenName, bit, owner};
            }
        }
    }
    for (unsigned a = 0; a < namedBits; ++a) {
        for (unsigned b = a + 1; b < namedBits; ++b) {
            const std::string_view binary = binaryPropertyLongName(names[a]);
            // "ExtPict" on bit 2 and "Extended_Pictographic" on bit 5 have different loose keys
            // but one long name, which gives sameNames with bit 5 and other 2. The test for empty
            // keeps two names outside the table from matching through their empty results.
            if (looseEqual(names[a], names[b]) ||
                (!binary.empty() && binary == binaryPropertyLongName(names[b]))) {
                return {Naming::sameNames, b, a};
            }
        }
    }
    return {};
}

bool looseEqual(std::string_view a, std::string_view b) noexcept {
    // Two characters more than a description's longest name, so that name still fits with "is" put
    // before it: 2 + 63 = 65.
    char ka[maxNameText + 2];
    char kb[maxNameText + 2];
    const std::string_view x = looseKey(a, ka, sizeof ka);
    const std::string_view y = looseKey(b, kb, sizeof kb);
    // Testing x alone is enough, as an empty y can't equal a key that isn't empty.
    return !x.empty() && x == y;
}

std::string_view DescriptionReader::property() const noexcept {
    // For version "16.0.0" the property's length byte is at 2 + 6 = 8. The view returned points
    // into the payload, which must outlive it.
    return ofValues() ? textAt(payload_ + 2 + payload_[1]) : std::string_view();
}

unsigned DescriptionReader::valueCount() const noexcept {
    // The byte just before the first value's names holds the count less one; adding 1u makes 255
    // give 256 instead of wrapping.
    return ofValues() ? values()[-1] + 1u : 0;
}

std::string_view DescriptionReader::valueName(unsigned value, bool shortName) const noexcept {
    // Also covers a description of bits, whose valueCount is 0, before values() is called on a
    // layout it doesn't fit.
    if (value >= valueCount()) {
        return {};
    }
    const unsigned char* at = values();
    // Names have no index, so the walk passes every earlier value and a lookup costs more the
    // higher the value.
    for (unsigned v = 0; v < value; ++v) {
        at += 2 + at[0] + at[1 + at[0]];
    }
    return shortName ? textAt(at + 1 + at[0]) : textAt(at);
}

std::string_view DescriptionReader::name(unsigned bit) const noexcept {
    // A description of values is turned away too, since its bytes after the version aren't eight
    // bit names.
    if (bit >= namedBits || ofValues()) {
        return {};
    }
    const unsigned char* at = payload_ + 1;
    at += 1 + at[0]; // past the Unicode version
    // Unnamed bits still take their length byte: to reach bit 2 past "alphanumeric" and an unnamed
    // bit 1, the steps are 13 and 1.
    for (unsigned b = 0; b < bit; ++b) {
        at += 1 + at[0];
    }
    return textAt(at);
}

} // namespace image
} // namespace tavo
