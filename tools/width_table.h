// tavo-table build --widths (width_table.cpp).
#ifndef TAVO_WIDTH_TABLE_H
#define TAVO_WIDTH_TABLE_H

#include "tablekit.h"

#include <string>
#include <vector>

namespace tavo {
namespace tools {

// buildWidthTable makes a table of display width classes (Display_Width_Class, width_classes.h)
// of Unicode version from the texts of build's inputs: General_Category (DerivedGeneralCategory.txt
// or UnicodeData.txt), East_Asian_Width (EastAsianWidth.txt, with its @missing defaults), and
// the binary properties Emoji_Presentation, Emoji_Modifier (emoji-data.txt),
// Default_Ignorable_Code_Point (DerivedCoreProperties.txt) and Regional_Indicator
// (PropList.txt); a PropertyValueAliases.txt is passed over. It returns false with the message
// in error for a malformed input, an input that gives none of these, one given twice, or one
// that no input gives.
bool buildWidthTable(const std::vector<InputText>& sources, const std::string& version,
                     const BuildRequest& request, std::vector<unsigned char>& table,
                     std::string& error);

} // namespace tools
} // namespace tavo

#endif // TAVO_WIDTH_TABLE_H
