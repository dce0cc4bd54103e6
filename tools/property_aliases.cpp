// The names of the UCD's properties, short and long, as PropertyAliases.txt of Unicode 16.0 lists
// them (data/ucd-16.0.0/PropertyAliases.txt; a test holds the two equal), so that build finds a
// property by either name.
#include "general_category.h"

#include "table_parts.h"

#include <iterator>

namespace tavo {
namespace tools {
namespace {

// One property's pair of names. The short name comes first, the reverse of ValueNames in
// general_category.h, so entries cannot be copied between the two tables as they stand. Both views
// point at string literals, which last as long as the program.
struct PropertyNames {
    std::string_view shortName;
    std::string_view longName;
};

// A property whose two names are the same still fills both fields, as Dash does, so lookups need
// no special case. A property must have a single entry, because sameProperty takes the entry
// itself as the property's identity: with its names split over two entries, they would compare as
// different properties.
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

// Searches the table from the start and returns the first entry that matches, or null when none
// does. The pointer leads into the constant table, so it stays valid and two results can be
// compared by address.
const PropertyNames* findNames(std::string_view name) noexcept {
    for (const PropertyNames& p : properties) {
        // Both names of an entry are tried before the next entry, so either spelling of a property
        // leads to the same address: "gc" and "General_Category" both end at the gc entry.
        if (image::looseEqual(name, p.shortName) || image::looseEqual(name, p.longName)) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace

// The result has the table's spelling, not the caller's: "wspace" gives "White_Space". A name
// without an entry is not handed back unchanged, so a caller can tell it by the empty view. The
// view refers to a literal and does not depend on the lifetime of the argument.
std::string_view propertyLongName(std::string_view name) noexcept {
    const PropertyNames* p = findNames(name);
    return p != nullptr ? p->longName : std::string_view();
}

// namesProperty and appendPropertyRanges call this for lines of a property file, so whichever name
// the file uses, a request by the other name finds the line.
bool sameProperty(std::string_view a, std::string_view b) noexcept {
    // This comparison comes before the table lookup so that names without an entry can still
    // match: a file's own "My_Prop" equals a request for "my prop", though findNames gives null
    // for both. It also spares equal names the search.
    if (image::looseEqual(a, b)) {
        return true;
    }
    // The null test matters: two different names that the table lacks would both give null, and
    // comparing the pointers alone would call them one property. With it, "Foo" and "Bar" are
    // different. For listed names the addresses decide: "Alpha" and "Alphabetic" reach one entry
    // and match, "Lower" and "Upper" reach two and do not.
    const PropertyNames* p = findNames(a);
    return p != nullptr && p == findNames(b);
}

} // namespace tools
} // namespace tavo
