// The names of the UCD's properties that are not binary, short and long, as PropertyAliases.txt
// of Unicode 16.0 lists them (data/ucd-16.0.0/PropertyAliases.txt; a test holds the two equal),
// so that build finds a property by either name. The binary properties' names are the library's
// (image::binaryPropertyLongName), which finds a bit by them.
#include "general_category.h"

#include "table_parts.h"

#include <iterator>

namespace tavo {
namespace tools {
namespace {

// Resolves a property name, in either spelling, to one long name, and decides with it whether two
// spellings mean the same property. A lookup scans the constant table first and falls back to the
// library's binary properties when no row matches. The parsers and value readers compare names
// through sameProperty, so a file may say "gc" where a request says "General_Category".
struct PropertyNames {
    std::string_view shortName;
    std::string_view longName;
};

// A property with a single name repeats it in both columns, as kEH_Cat does. No long name may be
// empty, since sameProperty takes an empty one to mean an unknown property.
constexpr PropertyNames properties[] = {
    {"cjkAccountingNumeric", "kAccountingNumeric"},
    {"cjkOtherNumeric", "kOtherNumeric"},
    {"cjkPrimaryNumeric", "kPrimaryNumeric"},
    {"nv", "Numeric_Value"},
    {"bmg", "Bidi_Mirroring_Glyph"},
    {"bpb", "Bidi_Paired_Bracket"},
    {"cf", "Case_Folding"},
    {"cjkCompatibilityVariant", "kCompatibilityVariant"},
    {"dm", "Decomposition_Mapping"},
    {"EqUIdeo", "Equivalent_Unified_Ideograph"},
    {"FC_NFKC", "FC_NFKC_Closure"},
    {"lc", "Lowercase_Mapping"},
    {"NFKC_CF", "NFKC_Casefold"},
    {"NFKC_SCF", "NFKC_Simple_Casefold"},
    {"scf", "Simple_Case_Folding"},
    {"slc", "Simple_Lowercase_Mapping"},
    {"stc", "Simple_Titlecase_Mapping"},
    {"suc", "Simple_Uppercase_Mapping"},
    {"tc", "Titlecase_Mapping"},
    {"uc", "Uppercase_Mapping"},
    {"cjkIICore", "kIICore"},
    {"cjkIRG_GSource", "kIRG_GSource"},
    {"cjkIRG_HSource", "kIRG_HSource"},
    {"cjkIRG_JSource", "kIRG_JSource"},
    {"cjkIRG_KPSource", "kIRG_KPSource"},
    {"cjkIRG_KSource", "kIRG_KSource"},
    {"cjkIRG_MSource", "kIRG_MSource"},
    {"cjkIRG_SSource", "kIRG_SSource"},
    {"cjkIRG_TSource", "kIRG_TSource"},
    {"cjkIRG_UKSource", "kIRG_UKSource"},
    {"cjkIRG_USource", "kIRG_USource"},
    {"cjkIRG_VSource", "kIRG_VSource"},
    {"cjkRSUnicode", "kRSUnicode"},
    {"isc", "ISO_Comment"},
    {"JSN", "Jamo_Short_Name"},
    {"kEH_Cat", "kEH_Cat"},
    {"kEH_Desc", "kEH_Desc"},
    {"kEH_HG", "kEH_HG"},
    {"kEH_IFAO", "kEH_IFAO"},
    {"kEH_JSesh", "kEH_JSesh"},
    {"na", "Name"},
    {"na1", "Unicode_1_Name"},
    {"Name_Alias", "Name_Alias"},
    {"scx", "Script_Extensions"},
    {"age", "Age"},
    {"blk", "Block"},
    {"sc", "Script"},
    {"bc", "Bidi_Class"},
    {"bpt", "Bidi_Paired_Bracket_Type"},
    {"ccc", "Canonical_Combining_Class"},
    {"dt", "Decomposition_Type"},
    {"ea", "East_Asian_Width"},
    {"gc", "General_Category"},
    {"GCB", "Grapheme_Cluster_Break"},
    {"hst", "Hangul_Syllable_Type"},
    {"InCB", "Indic_Conjunct_Break"},
    {"InPC", "Indic_Positional_Category"},
    {"InSC", "Indic_Syllabic_Category"},
    {"jg", "Joining_Group"},
    {"jt", "Joining_Type"},
    {"lb", "Line_Break"},
    {"NFC_QC", "NFC_Quick_Check"},
    {"NFD_QC", "NFD_Quick_Check"},
    {"NFKC_QC", "NFKC_Quick_Check"},
    {"NFKD_QC", "NFKD_Quick_Check"},
    {"nt", "Numeric_Type"},
    {"SB", "Sentence_Break"},
    {"vo", "Vertical_Orientation"},
    {"WB", "Word_Break"},
};

// Scans in table order and returns the first match, or null. The pointer is into the constant
// table, so it stays valid and the caller frees nothing.
const PropertyNames* findNames(std::string_view name) noexcept {
    for (const PropertyNames& p : properties) {
        if (image::looseEqual(name, p.shortName) || image::looseEqual(name, p.longName)) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace

// Returns the table's spelling, not the caller's: "gc" gives "General_Category". readValues keeps
// the name as asked when the result is empty.
std::string_view propertyLongName(std::string_view name) noexcept {
    const PropertyNames* p = findNames(name);
    return p != nullptr ? p->longName : image::binaryPropertyLongName(name);
}

bool sameProperty(std::string_view a, std::string_view b) noexcept {
    // Lets a name that neither source knows still equal itself; the lookup below would give it no
    // long name and so report a mismatch.
    if (image::looseEqual(a, b)) {
        return true;
    }
    const std::string_view x = propertyLongName(a);
    // Two different unknown names both resolve to empty, and without the first test they would
    // count as one property. "sc" and "scx" resolve to "Script" and "Script_Extensions", so they
    // differ.
    return !x.empty() && x == propertyLongName(b);
}

} // namespace tools
} // namespace tavo
