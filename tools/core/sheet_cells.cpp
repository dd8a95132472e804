/*
 * Builds spreadsheet-style cell references, with CellName quoting the sheet name where needed and
 * taking the column's letters from ColumnName.
 */
#include "sheet_cells.h"

namespace listings_cli {

namespace {

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string ColumnName(std::size_t column) {
  std::string name;
  // Letters have no zero, hence the minus one: 28 gives 'B', then 1 gives 'A', so "AB".
  for (; column > 0; column = (column - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
  return name;
}

std::string CellName(std::string_view sheet, std::size_t row, std::size_t column) {
  // An empty name or a leading digit forces quotes.
  bool plain = !sheet.empty() && !(sheet[0] >= '0' && sheet[0] <= '9');
  for (char c : sheet) plain = plain && IsNameCharacter(c);
  std::string name;
  if (plain) {
    name.assign(sheet);
  } else {
    name = "'";
    // An apostrophe inside quotes is doubled.
    for (char c : sheet) name += c == '\'' ? std::string("''") : std::string(1, c);
    name += "'";
  }
  const std::string number = std::to_string(row);
  return name + "!" + (column == 0 ? number + ":" + number : ColumnName(column) + number);
}

}  // namespace listings_cli
