// A workbook's cells named as spreadsheets name them, for the messages about
// a sheet read as the host's text (its row N the text's line N).
#ifndef LISTINGS_TOOLS_CORE_SHEET_CELLS_H
#define LISTINGS_TOOLS_CORE_SHEET_CELLS_H

#include <cstddef>
#include <string>
#include <string_view>

namespace listings_cli {

// "A", "Z", "AA" for columns 1, 26, 27.
std::string ColumnName(std::size_t column);
// "Listings!B7" ("'Week 1'!B7" when the name needs quotes); column 0 names
// the row: "Listings!7:7".
std::string CellName(std::string_view sheet, std::size_t row, std::size_t column);

}  // namespace listings_cli

#endif
