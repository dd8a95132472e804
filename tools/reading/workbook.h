// A workbook (Office Open XML .xlsx, OpenDocument .ods) recognised by its
// content and read as the host's text: one sheet's rows as lines, row N the
// file's line N (an empty row a blank line, empty rows at the end left out),
// its cells by their type: a date cell as the host writes a date (D/M/YYYY),
// a time cell in the time column as HHMM, a time or length cell in the
// duration column as minutes, numbers as their digits, texts as they are,
// in Windows-1252 where they can be. What the text then says goes through
// the same rules as a text file's. Bytes in, text out: no platform calls.
#ifndef LISTINGS_TOOLS_WORKBOOK_H
#define LISTINGS_TOOLS_WORKBOOK_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace listings_cli {

enum class WorkbookKind { kNone, kXlsx, kOds, kCompound };

// What the first bytes (8 or more) of a file say: a zip archive (which a
// listings file never is), or an OLE compound file (an encrypted workbook,
// or an old .xls one).
WorkbookKind WorkbookKindOf(std::string_view prefix);
// Whether the name ends as a workbook's does (.xlsx, .xlsm, .ods): such a
// file that is not a workbook is an error, not text.
bool HasWorkbookName(std::string_view name);

// Rows beyond these are past every spreadsheet program's sheet.
constexpr std::size_t kWorkbookMaxRows = 1048576;
constexpr std::size_t kWorkbookMaxColumns = 16384;

// A cell the reading changed or could not give as the sheet shows it.
struct CellReport {
  std::size_t row;     // 1-based: the text's line
  std::size_t column;  // 1-based
  std::string text;
};

struct WorkbookText {
  WorkbookKind kind = WorkbookKind::kNone;
  std::vector<std::string> sheets;  // every sheet's name (UTF-8), in order
  std::size_t sheet = 0;            // the one read
  std::string text;                 // its rows, LF after each
  std::vector<CellReport> reports;
  // Every date of the sheet (column A) is a date cell, and none is written
  // as text or a plain number: the dates are certain, so the file has no
  // order of day and month to find from them, nor any to apply.
  bool dates_typed = false;
};

// Reads the sheet `choice` names ("" the first; a number its place, from 1;
// else its name) of the workbook `bytes`. False with the reason, and
// *short_of_memory set when memory ran short.
bool ReadWorkbook(std::string_view bytes, std::string_view choice, WorkbookText* out,
                  std::string* error, bool* short_of_memory = nullptr);

}  // namespace listings_cli

#endif
