/*
 * Turns one sheet of an .xlsx or .ods workbook into the host's TAB-separated text, in which sheet
 * row N becomes line N, so a message about a line fits the sheet too. ReadWorkbook tells the kind
 * from the bytes, opens the zip and hands it to XlsxReader or ReadOds. Both choose a sheet by name
 * or number, turn its cells into Cell values and pass them to a SheetText: BeginRow, AddCell in
 * rising columns, then EndRow, which writes the line. The form of a date, time or length depends
 * on the cell's number format and its column. A step that fails returns false with the reason in
 * `error`, and the callers pass it up.
 */
#include "workbook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sheet_cells.h"
#include "library_rules.h"
#include "xml_part.h"
#include "zip_archive.h"

namespace listings_cli {

namespace {

// How a number cell is shown, from its number format or value type.
enum class Shown { kGeneral, kDate, kTime, kDateTime, kElapsed };

// What both readers hand to SheetText. Dates, times and lengths are all kNumber and differ only in
// `shown`. The readers turn an empty text into kEmpty, because a row that keeps no cell is treated
// as a blank one.
struct Cell {
  enum Kind { kEmpty, kText, kNumber } kind = kEmpty;
  std::string text;   // UTF-8, for kText
  double number = 0;  // days since 30 December 1899 for dates and times
  Shown shown = Shown::kGeneral;
};

// The days of a civil date from 1 January 1970, and back (Howard Hinnant's
// algorithms, in the proleptic Gregorian calendar).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day is the last day of its year.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is moved down first: year -1 gives (-1 -
  // 399) / 400 = -1, not 0. That keeps `yoe` within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The days before a month counted from March: five months in a row from March have 153 days. 30
  // December is month 9, so (153 * 9 + 2) / 5 = 275, plus 29 makes day 304 of its year.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and 1
  // January 1970. 30 December 1899 comes to 4 * 146097 + 109511 - 719468 = -25569, the value of
  // kEpoch1899.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  // The same steps undone: to days from 1 March of year 0, then era, year of the era, day of the
  // year and month.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters on the last day of an
  // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

constexpr std::int64_t kEpoch1899 = DaysFromCivil(1899, 12, 30);

// Past these the numbers are no dates any program shows.
constexpr double kMaxDays = 3e6;

// Day/month/year without leading zeros. The floor drops the time of day, for negative numbers too:
// 43528.4 gives "4/3/2019". The caller must keep `days` within kMaxDays, so that the cast to an
// integer holds.
std::string DateText(double days) {
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(kEpoch1899 + static_cast<std::int64_t>(std::floor(days)), &y, &m, &d);
  return std::to_string(d) + "/" + std::to_string(m) + "/" + std::to_string(y);
}

// The minutes past midnight a time shows: to the second first (a day's
// fraction is rarely exact), then the seconds dropped as h:mm shows them.
long long SecondsOf(double days) {
  return std::llround(days * 86400.0);
}

std::string TwoDigits(long long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", n);
  return text;
}

// A whole number below 1e15 is written in full, with no exponent and no decimal point. Others get
// 15 significant digits, which hides the noise of binary fractions: 0.1 + 0.2 gives "0.3".
std::string NumberText(double n) {
  if (n == std::floor(n) && std::fabs(n) < 1e15) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", n);
    return text;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", n);
  return text;
}

// The text a cell gives in column `column` (1-based): the host's forms in
// the first three columns.
std::string CellText(const Cell& c, std::size_t column) {
  if (c.kind == Cell::kText) return c.text;
  const double n = c.number;
  const bool dated = c.shown == Shown::kDate || c.shown == Shown::kDateTime;
  const bool timed =
      c.shown == Shown::kTime || c.shown == Shown::kDateTime || c.shown == Shown::kElapsed;
  // A date or time too large to show falls back to the plain number, which keeps the casts in
  // DateText and SecondsOf in range. The test is negated so that it would catch a NaN as well.
  if (c.shown != Shown::kGeneral && !(std::fabs(n) < kMaxDays)) return NumberText(n);
  if (column == 1 && dated) return DateText(n);
  // A start time as hhmm: 0.3958333 of a day is 34200 seconds, so "0930". Taking off the floor
  // drops the date of a date with time. The remainder is for a fraction that rounds up to a full
  // day: 86400 becomes 0, "0000", not "2400".
  if (column == 2 && timed) {
    long long s = SecondsOf(n - std::floor(n)) % 86400;
    return TwoDigits(s / 3600) + TwoDigits(s / 60 % 60);
  }
  // A length in whole minutes: 0.0625 of a day is 5400 seconds, so "90". Days count in full here,
  // so 25 hours give 1500. A date with a time is no length and goes on to the general form below.
  if (column == 3 && (c.shown == Shown::kTime || c.shown == Shown::kElapsed))
    return std::to_string(SecondsOf(n) / 60);
  if (c.shown == Shown::kGeneral) return NumberText(n);
  std::string text;
  if (dated) text = DateText(n);
  if (timed) {
    // An elapsed time keeps its whole days as hours, so 1.25 days shows as "30:00"; a time of day
    // starts again at midnight and would show "6:00".
    long long s = c.shown == Shown::kElapsed ? SecondsOf(n) : SecondsOf(n - std::floor(n)) % 86400;
    if (!text.empty()) text += ' ';
    text += std::to_string(s / 3600) + ":" + TwoDigits(s / 60 % 60);
  }
  return text;
}

// UTF-8 text in Windows-1252 when every character has a byte there; else as
// it is (check and fix then say so, as for a text file in UTF-8).
std::string HostText(const std::string& utf8) {
  // Works on a copy, because the answer is all or nothing: the bytes so far are thrown away once a
  // character turns out to have no byte.
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t seen = 0;
    char32_t code = 0;
    const std::size_t n = Utf8Sequence(utf8, i, &seen, &code);
    const int byte = n == 0 ? -1 : Cp1252Byte(code);
    // Covers both a broken UTF-8 sequence (length 0) and a character outside Windows-1252. Giving
    // back the whole input keeps the two encodings from being mixed within one cell.
    if (byte < 0) return utf8;
    out += static_cast<char>(byte);
    i += n;
  }
  return out;
}

// Gathers one sheet's rows into the host's text.
class SheetText {
 public:
  // `most` is the largest size in bytes the text may reach. The text must be empty at the start,
  // since `written_` counts its lines from 0.
  SheetText(WorkbookText* out, std::size_t most) : out_(out), most_(most) {}

  // Starts row `row` (1-based), after the last one.
  bool BeginRow(std::size_t row, std::string* error) {
    // Rows must rise, as the text is only ever appended to. EndRow moves `row_` to the last
    // repeat, so a row that falls inside a repeated one is refused as well.
    if (row <= row_) {
      *error = "the sheet's rows are out of order at row " + std::to_string(row);
      return false;
    }
    row_ = row;
    cells_.clear();
    return true;
  }
  // A cell of the row, after the last one, `column` 1-based.
  bool AddCell(std::size_t column, Cell&& cell, std::string* error) {
    // Compares with the last cell that was kept; empty cells are not stored and so are not part of
    // this check.
    if (!cells_.empty() && column <= cells_.back().first) {
      *error = "the cells of row " + std::to_string(row_) + " are out of order at column " +
               ColumnName(column);
      return false;
    }
    // Comes before the limit check, so empty cells far out to the right or below do no harm. They
    // do not count towards `last_column_` either.
    if (cell.kind == Cell::kEmpty) return true;
    if (row_ > kWorkbookMaxRows || column > kWorkbookMaxColumns) {
      *error = "cell " + ColumnName(column) + std::to_string(row_) +
               " lies past the last row and column any spreadsheet has";
      return false;
    }
    last_column_ = std::max(last_column_, column);
    cells_.emplace_back(column, std::move(cell));
    return true;
  }
  // Ends the row, `repeat` times over.
  bool EndRow(std::size_t repeat, std::string* error) {
    if (cells_.empty()) {
      // BeginRow has counted the first of the repeated rows, so the rest are added here. Nothing
      // is written yet: the next row with content writes them as blank lines, and empty rows at
      // the end of the sheet leave no trace. `repeat` must be at least 1, or the subtraction would
      // wrap.
      row_ += repeat - 1;
      return true;
    }
    line_.clear();
    std::size_t at = 1;
    CountDate();
    for (const auto& [column, cell] : cells_) {
      // `at` is the column the line has reached, so skipped columns become empty fields: after
      // column 1, a cell in column 3 adds two TABs.
      for (; at < column; ++at) line_ += '\t';
      std::string text = HostText(CellText(cell, column));
      for (char& c : text) {
        // Either character left in place would split the field or the line and shift all that
        // follows. A report names the first of the repeated rows, and each such character makes
        // its own report.
        if (c == '\t' || c == '\n' || c == '\r') {
          Report(column, c == '\t' ? "holds a TAB, written as a space"
                                   : "holds a line break, written as a space");
          c = ' ';
        }
      }
      line_ += text;
    }
    // Every record has seven fields, the empty last ones too.
    for (; at < 7; ++at) line_ += '\t';
    line_ += '\n';
    last_row_ = row_ + repeat - 1;
    // AddCell has checked the first row only; this checks the last repeat. It also bounds `repeat`
    // before it is multiplied below.
    if (last_row_ > kWorkbookMaxRows) {
      *error = "row " + std::to_string(last_row_) + " lies past the last row any spreadsheet has";
      return false;
    }
    // Empty rows before this one, as blank lines.
    const std::size_t blank = row_ - written_ - 1;
    // The size is worked out in 64 bits before anything is appended, so a short file with huge
    // repeat counts is refused without the memory being taken. With rows up to 3 written and row 6
    // now ending, `blank` is 6 - 3 - 1 = 2.
    if (std::uint64_t{out_->text.size()} + blank + std::uint64_t{line_.size()} * repeat > most_) {
      *error = "the sheet's cells make more text than its workbook could (at row " +
               std::to_string(row_) + ")";
      return false;
    }
    out_->text.append(blank, '\n');
    for (std::size_t k = 0; k < repeat; ++k) out_->text += line_;
    written_ = last_row_;
    row_ = last_row_;
    return true;
  }
  // Whether the row's date is a date cell, or a text or number that may be
  // one written in some order (any with a digit: a header's "Date" is not).
  void CountDate() {
    // EndRow calls this only for a row with cells, so front() exists. A row whose first cell lies
    // in a later column has no date and is not counted.
    if (cells_.front().first != 1) return;
    const Cell& c = cells_.front().second;
    const bool dated = c.kind == Cell::kNumber &&
                       (c.shown == Shown::kDate || c.shown == Shown::kDateTime) &&
                       std::fabs(c.number) < kMaxDays;
    // A date cell past kMaxDays takes the other branch: CellText writes it as a plain number, so
    // it counts as a written date.
    if (dated) {
      ++typed_dates_;
    } else {
      const std::string text = CellText(c, 1);
      if (std::any_of(text.begin(), text.end(), [](char d) { return d >= '0' && d <= '9'; }))
        ++written_dates_;
    }
    // Set again at each row with something in column A. It stays true only while there is a date
    // cell and no written one, so a single "4/3/2019" typed as text makes it false for the whole
    // sheet.
    out_->dates_typed = typed_dates_ > 0 && written_dates_ == 0;
  }
  void Report(std::size_t column, const std::string& text) {
    out_->reports.push_back(
        {row_, column, "cell " + ColumnName(column) + std::to_string(row_) + " " + text});
  }
  std::size_t row() const { return row_; }
  std::size_t last_row() const { return last_row_; }
  std::size_t last_column() const { return last_column_; }

 private:
  WorkbookText* out_;
  std::size_t most_;
  std::size_t row_ = 0;      // the current row
  std::size_t written_ = 0;  // rows up to this one are in the text
  std::size_t last_row_ = 0, last_column_ = 0;
  std::size_t typed_dates_ = 0, written_dates_ = 0;  // rows' column A
  std::vector<std::pair<std::size_t, Cell>> cells_;
  std::string line_;
};

// The sheet's text may grow past its XML only by repeated cells (.ods).
std::size_t MostText(std::size_t xml) {
  // Multiplied in 64 bits, as 16 times the XML's size could overflow a 32-bit size_t.
  // kZipMaxMember caps the result whatever the size.
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{16} * xml + kZipSlack, kZipMaxMember));
}

// A value of the file in a message: at most 40 bytes of it.
std::string Excerpt(std::string_view value) {
  return value.size() <= 40 ? std::string(value) : std::string(value.substr(0, 40)) + "...";
}

// Digits only, at most nine of them, so that the value fits even a 32-bit size_t. On failure
// `value` is left as it was, and several callers count on that for their default.
bool ParseSize(std::string_view text, std::size_t* value) {
  if (text.empty() || text.size() > 9) return false;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  *value = n;
  return true;
}

// strtod needs a NUL after the number, which a view into the XML does not have, so the text is
// copied. The buffer of 72 bytes has room for the 64 allowed.
bool ParseDouble(std::string_view text, double* value) {
  if (text.empty() || text.size() > 64) return false;
  char buffer[72];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  char* end = nullptr;
  *value = std::strtod(buffer, &end);
  // The whole text must be the number, so "12abc" fails. isfinite refuses "inf", "nan" and numbers
  // too large for a double. `value` may have been changed even when this returns false.
  return end == buffer + text.size() && std::isfinite(*value);
}

bool Extract(const ZipArchive& zip, const std::string& name, std::string* out, std::string* error) {
  const ZipMember* m = zip.Find(name);
  if (m == nullptr) {
    *error = "the workbook has no part " + name + " (is it damaged?)";
    return false;
  }
  if (!zip.Extract(*m, out, error)) return false;
  return true;
}

// Puts the part's name before the parser's reason, so that the message says which part of the
// workbook is at fault.
bool ParsePart(XmlFragment* xml, const std::string& name, std::string_view text,
               std::string* error) {
  if (xml->Parse(text, error)) return true;
  *error = name + ": " + *error;
  return false;
}

// Which sheet `choice` names among `names`; false with the reason.
bool ChooseSheet(const std::vector<std::string>& names, std::string_view choice, std::size_t* index,
                 std::string* error) {
  if (names.empty()) {
    *error = "the workbook has no sheets";
    return false;
  }
  std::string list;
  // Lists at most ten names, each cut to 40 bytes, to keep the message short for a workbook with
  // many sheets.
  for (std::size_t k = 0; k < names.size() && k < 10; ++k)
    list += (k == 0 ? "\"" : ", \"") + Excerpt(names[k]) + "\"";
  if (names.size() > 10) list += ", ...";
  if (choice.empty()) {
    *index = 0;
    return true;
  }
  // Names are tried before numbers, so a sheet called "2" is found by that name even when it is
  // not the second. The match is exact, case included, and the first of two equal names wins.
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == choice) {
      *index = k;
      return true;
    }
  std::size_t n = 0;
  // A choice that is a number counts the sheets from 1, while `index` counts from 0.
  if (ParseSize(choice, &n)) {
    if (n >= 1 && n <= names.size()) {
      *index = n - 1;
      return true;
    }
    *error = "the workbook has no sheet " + std::string(choice) + ": it has " +
             std::to_string(names.size()) + " (" + list + ")";
    return false;
  }
  *error = "the workbook has no sheet named \"" + Excerpt(choice) + "\"; its sheets: " + list;
  return false;
}

// ---- Office Open XML ----------------------------------------------------

// How a built-in number format shows a number.
Shown BuiltInFormat(std::size_t id) {
  // The ids are fixed by the format's standard and have no code in the workbook. An id not listed
  // in this function is a plain number; ReadStyles lets the workbook's own codes override the
  // answer.
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 34 || id == 35 || id == 36 ||
      (id >= 50 && id <= 58))
    return Shown::kDate;
  if ((id >= 18 && id <= 21) || id == 32 || id == 33 || id == 45 || id == 47) return Shown::kTime;
  if (id == 22) return Shown::kDateTime;
  if (id == 46) return Shown::kElapsed;
  return Shown::kGeneral;
}

// How a format code ("dd/mm/yyyy", "h:mm", "[h]:mm", "0.00") shows a
// number: its first section's letters outside quotes, escapes and brackets.
Shown CustomFormat(std::string_view code) {
  bool date = false, time = false, elapsed = false;
  std::string lower;
  for (char c : code) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "general" || lower == "@") return Shown::kGeneral;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    // A semicolon starts the section for negative numbers, which says nothing new about the kind.
    if (c == ';') break;
    if (c == '"') {
      const std::size_t close = lower.find('"', i + 1);
      if (close == std::string::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // Skips the character after these three: it is shown as it stands, gives the width of a
      // space or fills the cell, so a letter there is no part of a date.
      ++i;
    } else if (c == '[') {
      const std::size_t close = lower.find(']', i + 1);
      if (close == std::string::npos) break;
      const std::string_view inside = std::string_view(lower).substr(i + 1, close - i - 1);
      // One letter repeated, as in [h] or [mm], means a time that counts on past its usual limit.
      // Colours and locales in brackets, such as [Red], have different letters and are skipped.
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos &&
          (inside[0] == 'h' || inside[0] == 'm' || inside[0] == 's'))
        elapsed = true;
      i = close;
    } else if (c == 'y' || c == 'd' || c == 'e') {
      date = true;
    } else if (c == 'h' || c == 's') {
      time = true;
    } else if (c == 'm' && !time) {
      // A month, unless a time is around it ("mm:ss", "h:mm").
      const std::size_t next = lower.find_first_not_of('m', i);
      // In "mm:ss" the run of m ends at a colon, so it is minutes. In "dd/mm/yyyy hh:mm" the first
      // run ends at a slash and is a month; the second follows an h, so `time` is already set and
      // it does not get here.
      if (next != std::string::npos && lower[next] == ':')
        time = true;
      else
        date = true;
    }
  }
  // Must be tested first. In "[h]:mm" the h is inside brackets and does not set `time`, so the mm
  // after it has set `date`; the format is still an elapsed time.
  if (elapsed) return Shown::kElapsed;
  if (date && time) return Shown::kDateTime;
  if (date) return Shown::kDate;
  if (time) return Shown::kTime;
  return Shown::kGeneral;
}

// A path in the package from a relationship's target, against the folder of
// the part that refers to it.
std::string PartPath(std::string_view folder, std::string_view target) {
  // A target with a leading slash starts at the package's root, and the zip's names have no such
  // slash. Otherwise `folder` must be empty or end in a slash: "xl/" with "worksheets/sheet1.xml"
  // gives "xl/worksheets/sheet1.xml".
  std::string path = target.substr(0, 1) == "/" ? std::string(target.substr(1))
                                                : std::string(folder) + std::string(target);
  // "a/b/../c" as "a/c".
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string piece = path.substr(at, slash - at);
    // A ".." with nothing before it is dropped, so the path cannot climb above the package's root.
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    at = slash + 1;
  }
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
  return joined;
}

// One line of a .rels part: `id` is what other parts refer to it by, `type` is a long name whose
// last piece tells the kind, and `target` is still as written, to be resolved with PartPath.
struct Relationship {
  std::string id, type, target;
};

// Copies the strings out, as the parsed text ends with this function. Entries are added to `out`
// in the file's order; a missing attribute is not an error here.
bool ReadRelationships(const ZipArchive& zip, const std::string& name,
                       std::vector<Relationship>* out, std::string* error) {
  std::string text;
  if (!Extract(zip, name, &text, error)) return false;
  XmlFragment xml;
  if (!ParsePart(&xml, name, text, error)) return false;
  for (const XmlNode* r = Child(*xml.root(), "Relationship"); r != nullptr;
       r = Next(*r, "Relationship"))
    out->push_back({std::string(Attribute(*r, "Id")), std::string(Attribute(*r, "Type")),
                    std::string(Attribute(*r, "Target"))});
  return true;
}

// Compares only what follows the last slash of the type, since the transitional and the strict
// form of the standard differ in what comes before it. The pointer is into `rels` and lasts only
// while that vector is unchanged.
const Relationship* OfType(const std::vector<Relationship>& rels, std::string_view type) {
  for (const Relationship& r : rels) {
    const std::size_t slash = r.type.rfind('/');
    if (slash != std::string::npos && std::string_view(r.type).substr(slash + 1) == type) return &r;
  }
  return nullptr;
}

// A text of runs (<t>, and <r><t> of rich text; <rPh> phonetic runs not).
void RunText(const XmlNode& node, std::string* out) {
  // Appends to `out` without clearing it, so the runs of a rich text join up in order; a caller
  // that reuses its string must clear it first.
  for (const XmlNode* c = node.first_node(); c != nullptr; c = c->next_sibling()) {
    if (c->type() != rapidxml::node_element) continue;
    const std::string_view name = LocalName(*c);
    if (name == "t") {
      for (const XmlNode* d = c->first_node(); d != nullptr; d = d->next_sibling())
        if (d->type() == rapidxml::node_data || d->type() == rapidxml::node_cdata)
          out->append(d->value(), d->value_size());
    } else if (name == "r") {
      RunText(*c, out);
    }
  }
}

// "B7" as column 2, row 7.
bool ParseCellReference(std::string_view ref, std::size_t* column, std::size_t* row) {
  // The letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28. After at most four letters
  // the rest must be digits, so a fifth letter, a lower-case one or a "$" fails. The outputs are
  // set only on success.
  std::size_t i = 0, c = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4; ++i)
    c = c * 26 + static_cast<std::size_t>(ref[i] - 'A' + 1);
  if (i == 0) return false;
  std::size_t r = 0;
  if (!ParseSize(ref.substr(i), &r) || r == 0) return false;
  *column = c;
  *row = r;
  return true;
}

// Reads one .xlsx into `out`; made for a single call of Read. Styles and shared strings are loaded
// before the sheet, because ReadCell looks them up by index while the rows go by.
class XlsxReader {
 public:
  XlsxReader(const ZipArchive& zip, WorkbookText* out) : zip_(zip), out_(out) {}

  bool Read(std::string_view choice, std::string* error) {
    std::vector<Relationship> package;
    if (!ReadRelationships(zip_, "_rels/.rels", &package, error)) return false;
    const Relationship* document = OfType(package, "officeDocument");
    if (document == nullptr) {
      *error = "the workbook names no workbook part in _rels/.rels";
      return false;
    }
    const std::string workbook = PartPath("", document->target);
    const std::size_t slash = workbook.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : workbook.substr(0, slash + 1);
    // A part's relationships lie in a "_rels" folder beside it: for "xl/workbook.xml" that is
    // "xl/_rels/workbook.xml.rels".
    const std::string rels_name = folder + "_rels/" + workbook.substr(folder.size()) + ".rels";
    std::vector<Relationship> rels;
    if (!ReadRelationships(zip_, rels_name, &rels, error)) return false;

    std::string text;
    if (!Extract(zip_, workbook, &text, error)) return false;
    XmlFragment xml;
    if (!ParsePart(&xml, workbook, text, error)) return false;
    const XmlNode& root = *xml.root();
    if (const XmlNode* pr = Child(root, "workbookPr")) {
      const std::string_view v = Attribute(*pr, "date1904");
      date1904_ = v == "1" || v == "true";
    }
    // Both run parallel to `out_->sheets`, so each sheet adds one entry to each. A sheet whose id
    // has no relationship gets empty strings, which the check after the choice reports as missing.
    std::vector<std::string> targets, types;
    if (const XmlNode* sheets = Child(root, "sheets")) {
      for (const XmlNode* s = Child(*sheets, "sheet"); s != nullptr; s = Next(*s, "sheet")) {
        out_->sheets.emplace_back(Attribute(*s, "name"));
        const std::string_view id = Attribute(*s, "id");
        std::string target, type;
        for (const Relationship& r : rels)
          if (r.id == id) {
            target = PartPath(folder, r.target);
            type = r.type.substr(r.type.rfind('/') + 1);
          }
        targets.push_back(target);
        types.push_back(type);
      }
    }
    if (!ChooseSheet(out_->sheets, choice, &out_->sheet, error)) return false;
    const std::string& name = out_->sheets[out_->sheet];
    // Chart sheets stay in the list, so that a sheet's number matches its place among the
    // workbook's tabs; choosing one is refused only here.
    if (types[out_->sheet] != "worksheet" || targets[out_->sheet].empty()) {
      *error = "sheet \"" + name + "\" is " +
               (types[out_->sheet].empty() ? std::string("missing from the workbook")
                                           : "a " + types[out_->sheet] + ", not a sheet of cells");
      return false;
    }
    // A workbook may do without styles or shared strings. Numbers are then plain, and a cell that
    // refers to a shared string fails in ReadCell.
    if (const Relationship* s = OfType(rels, "styles"))
      if (!ReadStyles(PartPath(folder, s->target), error)) return false;
    if (const Relationship* s = OfType(rels, "sharedStrings"))
      if (!ReadStrings(PartPath(folder, s->target), error)) return false;
    return ReadSheet(targets[out_->sheet], error);
  }

 private:
  bool ReadStyles(const std::string& name, std::string* error) {
    std::string text;
    if (!Extract(zip_, name, &text, error)) return false;
    XmlFragment xml;
    if (!ParsePart(&xml, name, text, error)) return false;
    // The workbook's own formats are gathered first, because the cell formats below refer to them
    // by id.
    std::vector<std::pair<std::size_t, Shown>> custom;
    if (const XmlNode* formats = Child(*xml.root(), "numFmts"))
      for (const XmlNode* f = Child(*formats, "numFmt"); f != nullptr; f = Next(*f, "numFmt")) {
        std::size_t id = 0;
        if (ParseSize(Attribute(*f, "numFmtId"), &id))
          custom.emplace_back(id, CustomFormat(Attribute(*f, "formatCode")));
      }
    if (const XmlNode* xfs = Child(*xml.root(), "cellXfs"))
      for (const XmlNode* x = Child(*xfs, "xf"); x != nullptr; x = Next(*x, "xf")) {
        std::size_t id = 0;
        // A missing or unreadable id leaves 0, a plain number. The entry is still added, since a
        // cell names its style by position and a skipped one would shift all that follow.
        ParseSize(Attribute(*x, "numFmtId"), &id);
        Shown shown = BuiltInFormat(id);
        for (const auto& [custom_id, custom_shown] : custom)
          if (custom_id == id) shown = custom_shown;
        styles_.push_back(shown);
      }
    return true;
  }

  bool ReadStrings(const std::string& name, std::string* error) {
    std::string text;
    if (!Extract(zip_, name, &text, error)) return false;
    std::string one;
    const bool read = ForEachElement(
        text, "si",
        [&](const XmlNode& si, std::size_t depth, std::string* why) {
          // Depth 2 is an entry directly under the part's root element.
          if (depth != 2) return true;
          one.clear();
          RunText(si, &one);
          // Keeps an offset and a length into one pool instead of a string for each entry. An
          // empty entry is kept too, as cells refer to these by position.
          strings_.emplace_back(pool_.size(), one.size());
          pool_ += one;
          static_cast<void>(why);
          return true;
        },
        error);
    if (!read) *error = name + ": " + *error;
    return read;
  }

  bool ReadSheet(const std::string& name, std::string* error) {
    std::string text;
    if (!Extract(zip_, name, &text, error)) return false;
    SheetText sheet(out_, MostText(text.size()));
    std::size_t last_column = 0, last_row = 0;  // the declared range's end
    bool declared = false;
    const bool ok = ForEachElement(
                        text, "dimension",
                        [&](const XmlNode& d, std::size_t depth, std::string*) {
                          if (depth != 2) return true;
                          const std::string_view ref = Attribute(d, "ref");
                          const std::size_t colon = ref.find(':');
                          // The end of "A1:G500" is G500; a range of one cell, "A1", is its own
                          // end. When the range is missing or unreadable, `declared` stays false
                          // and the check below is left out.
                          declared = ParseCellReference(
                              colon == std::string_view::npos ? ref : ref.substr(colon + 1),
                              &last_column, &last_row);
                          return true;
                        },
                        error) &&
                    ForEachElement(
                        text, "row",
                        [&](const XmlNode& row, std::size_t depth, std::string* why) {
                          // Depth 3 is a row inside the sheet's data, under the root; rows found
                          // at another depth are passed over. Each row is handled as the walk
                          // reaches it.
                          return depth != 3 || Row(row, &sheet, why);
                        },
                        error);
    if (!ok) {
      *error = name + ": " + *error;
      return false;
    }
    // Counts only cells with content, as SheetText does, so formatted but empty cells outside the
    // range are accepted.
    if (declared && (sheet.last_row() > last_row || sheet.last_column() > last_column)) {
      *error = name + ": the sheet has cells past its declared range (up to " +
               ColumnName(last_column) + std::to_string(last_row) + "): it is damaged";
      return false;
    }
    return true;
  }

  bool Row(const XmlNode& row, SheetText* sheet, std::string* error) {
    // The row number is optional in the file; a row without one follows the row before.
    std::size_t number = sheet->row() + 1;
    bool found = false;
    const std::string_view r = Attribute(row, "r", &found);
    if (found && !ParseSize(r, &number)) {
      *error = "a row has the number \"" + Excerpt(r) + "\"";
      return false;
    }
    if (number == 0 || number > kWorkbookMaxRows) {
      *error = "row " + Excerpt(r) + " lies past the last row any spreadsheet has";
      return false;
    }
    if (!sheet->BeginRow(number, error)) return false;
    std::size_t column = 0;
    for (const XmlNode* c = Child(row, "c"); c != nullptr; c = Next(*c, "c")) {
      const std::string_view ref = Attribute(*c, "r", &found);
      if (found) {
        std::size_t at_row = 0;
        // Sets `column` from the reference, and the row in it must agree with the row it stands
        // in. A cell without a reference takes the next column, so both kinds can be mixed in a
        // row.
        if (!ParseCellReference(ref, &column, &at_row) || at_row != number) {
          *error = "row " + std::to_string(number) + " has a cell named \"" + Excerpt(ref) + "\"";
          return false;
        }
      } else {
        ++column;
      }
      Cell cell;
      if (!ReadCell(*c, &cell, error)) {
        *error = "cell " + ColumnName(column) + std::to_string(number) + ": " + *error;
        return false;
      }
      if (!sheet->AddCell(column, std::move(cell), error)) return false;
    }
    return sheet->EndRow(1, error);
  }

  bool ReadCell(const XmlNode& c, Cell* cell, std::string* error) {
    const std::string_view type = Attribute(c, "t");
    const XmlNode* v = Child(c, "v");
    const std::string_view value = v != nullptr ? Value(*v) : std::string_view();
    // An inline string keeps its text in <is>, not in <v>, so it is handled before the test for a
    // missing value.
    if (type == "inlineStr") {
      if (const XmlNode* is = Child(c, "is")) {
        cell->kind = Cell::kText;
        RunText(*is, &cell->text);
      }
      if (cell->text.empty()) cell->kind = Cell::kEmpty;
      return true;
    }
    if (v == nullptr) return true;  // empty, or a formula never calculated
    if (type == "s") {
      std::size_t index = 0;
      // The index is checked against the strings loaded, so the lookup in the pool below stays in
      // range.
      if (!ParseSize(value, &index) || index >= strings_.size()) {
        *error = "it refers to shared string " + Excerpt(value) + ", which the workbook lacks";
        return false;
      }
      cell->kind = Cell::kText;
      cell->text = pool_.substr(strings_[index].first, strings_[index].second);
    } else if (type == "str" || type == "e" || type == "d") {
      cell->kind = Cell::kText;
      cell->text.assign(value);
    } else if (type == "b") {
      cell->kind = Cell::kText;
      cell->text = value == "1" ? "TRUE" : "FALSE";
    } else {
      if (!ParseDouble(value, &cell->number)) {
        *error = "its number is \"" + Excerpt(value) + "\"";
        return false;
      }
      cell->kind = Cell::kNumber;
      std::size_t style = 0;
      // A cell without a style, or with one past the list, keeps kGeneral and shows its plain
      // number.
      if (ParseSize(Attribute(c, "s"), &style) && style < styles_.size())
        cell->shown = styles_[style];
      // In the 1904 system day 0 is 1 January 1904, 1462 days after 30 December 1899. In the 1900
      // system serial 1 is 1 January 1900, two days after it, so 1 is added up to serial 59, 28
      // February. From 61, 1 March, the counts agree. A value from 0 up to 1 is a bare time and
      // stays.
      if (cell->shown == Shown::kDate || cell->shown == Shown::kDateTime) {
        // Days since 30 December 1899, without the 1900 system's 29 February
        // (a time or a length is a count of days, in either system).
        if (date1904_)
          cell->number += 1462;
        else if (cell->number < 60 && cell->number >= 1)
          cell->number += 1;
      }
    }
    // A shared string or a value can be empty too. Made kEmpty, it does not keep an otherwise
    // blank row alive.
    if (cell->kind == Cell::kText && cell->text.empty()) cell->kind = Cell::kEmpty;
    return true;
  }

  // Held by reference, so the archive must outlive the reader.
  const ZipArchive& zip_;
  WorkbookText* out_;
  bool date1904_ = false;
  std::vector<Shown> styles_;
  std::string pool_;  // the shared strings, one after the other
  // Offset and length in `pool_`, by the index cells refer to.
  std::vector<std::pair<std::size_t, std::size_t>> strings_;
};

// ---- OpenDocument --------------------------------------------------------

// "2019-03-04" or "2019-03-04T09:30:00.5" as days since 30 December 1899.
bool ParseOdsDate(std::string_view text, double* days, bool* timed) {
  unsigned y = 0, m = 0, d = 0;
  std::size_t i = 0;
  // Reads exactly `n` digits and moves `i` past them, so "2019-3-4" is refused.
  auto digits = [&](std::size_t n, unsigned* value) {
    *value = 0;
    for (std::size_t k = 0; k < n; ++k, ++i) {
      if (i >= text.size() || !IsDigit(text[i])) return false;
      *value = *value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
  };
  // The length is tested before each separator is read, and `||` stops at the first failure, so
  // nothing past the end is touched. The calendar check refuses a date such as 30 February.
  if (!digits(4, &y) || i >= text.size() || text[i++] != '-' || !digits(2, &m) ||
      i >= text.size() || text[i++] != '-' || !digits(2, &d) || !IsCalendarDate(d, m, y))
    return false;
  *days = static_cast<double>(DaysFromCivil(y, m, d) - kEpoch1899);
  *timed = false;
  if (i == text.size()) return true;
  unsigned h = 0, mi = 0, s = 0;
  // Hours and minutes are required after the T; seconds and their fraction may be left out.
  if (text[i++] != 'T' || !digits(2, &h) || i >= text.size() || text[i++] != ':' || !digits(2, &mi))
    return false;
  double fraction = 0;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!digits(2, &s)) return false;
    if (i < text.size() && text[i] == '.') {
      double scale = 0.1;
      for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        fraction += (text[i] - '0') * scale;
        scale /= 10;
      }
    }
  }
  // The whole text must be used up, so a time zone at the end is refused. Second 60 is let through
  // for a leap second. 09:30 adds 34200 / 86400, about 0.3958 of a day.
  if (i != text.size() || h > 23 || mi > 59 || s > 60) return false;
  *days += (h * 3600.0 + mi * 60.0 + s + fraction) / 86400.0;
  *timed = true;
  return true;
}

// "PT09H30M00S" (and "P1DT2H", "-PT1H") as days.
bool ParseOdsDuration(std::string_view text, double* days) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= text.size() || text[i++] != 'P') return false;
  double seconds = 0;
  // `in_time` tells whether the T has passed, as M means minutes only after it. Before it M would
  // be months, which have no fixed length in days, so it is refused, and years likewise.
  bool in_time = false, any = false;
  while (i < text.size()) {
    if (text[i] == 'T') {
      in_time = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
    // Refuses a unit with no number before it and a number with no unit after it.
    if (i == start || i >= text.size()) return false;
    double n = 0;
    if (!ParseDouble(text.substr(start, i - start), &n)) return false;
    const char unit = text[i++];
    if (unit == 'D' && !in_time)
      seconds += n * 86400;
    else if (unit == 'H' && in_time)
      seconds += n * 3600;
    else if (unit == 'M' && in_time)
      seconds += n * 60;
    else if (unit == 'S' && in_time)
      seconds += n;
    else
      return false;
    any = true;
  }
  // "P" or "PT" alone says nothing and is refused. "PT1H30M" gives 5400 seconds, 0.0625 of a day,
  // which CellText writes as 90 in column 3; "P1DT2H" gives 93600 seconds.
  if (!any) return false;
  *days = (negative ? -seconds : seconds) / 86400.0;
  return true;
}

// A cell's paragraphs: text:s spaces, text:tab, text:line-break, and the
// text of spans and links inside them.
void ParagraphText(const XmlNode& node, std::string* out) {
  for (const XmlNode* c = node.first_node(); c != nullptr; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata) {
      out->append(c->value(), c->value_size());
      continue;
    }
    if (c->type() != rapidxml::node_element) continue;
    const std::string_view name = LocalName(*c);
    if (name == "s") {
      // Without a count the element is one space; ParseSize leaves the 1 in place. The cap of 1024
      // keeps a few bytes of XML from making a huge text.
      std::size_t n = 1;
      ParseSize(Attribute(*c, "c"), &n);
      out->append(std::min<std::size_t>(n, 1024), ' ');
    } else if (name == "tab") {
      *out += '\t';
    } else if (name == "line-break") {
      *out += '\n';
    } else if (name == "annotation" || name == "note") {
      // A comment on the cell is not its value.
    } else {
      // Goes into spans, links and other elements for their text. Tabs and line breaks gathered
      // here become spaces later, in SheetText::EndRow, which reports them.
      ParagraphText(*c, out);
    }
  }
}

bool ReadOdsCell(const XmlNode& c, Cell* cell, std::string* error) {
  std::string_view type = Attribute(c, "value-type");
  const std::string_view value = QualifiedAttribute(c, "office:value");
  if (type.empty()) {
    // Empty, or text written without a type.
  }
  if (type == "float" || type == "percentage" || type == "currency") {
    if (!ParseDouble(value, &cell->number)) {
      *error = "its number is \"" + Excerpt(value) + "\"";
      return false;
    }
    cell->kind = Cell::kNumber;
    return true;
  }
  if (type == "date") {
    bool timed = false;
    const std::string_view date = Attribute(c, "date-value");
    if (!ParseOdsDate(date, &cell->number, &timed)) {
      *error = "its date is \"" + Excerpt(date) + "\"";
      return false;
    }
    // DateText and the rest of CellText then treat it as they do a date from an .xlsx, since both
    // count days from 30 December 1899.
    cell->kind = Cell::kNumber;
    cell->shown = timed ? Shown::kDateTime : Shown::kDate;
    return true;
  }
  if (type == "time") {
    const std::string_view time = Attribute(c, "time-value");
    if (!ParseOdsDuration(time, &cell->number)) {
      *error = "its time is \"" + Excerpt(time) + "\"";
      return false;
    }
    cell->kind = Cell::kNumber;
    // The format has one type for a time of day and a length. As an elapsed time it serves both:
    // CellText writes PT9H30M as "0930" in column 2 and as "570" in column 3.
    cell->shown = Shown::kElapsed;
    return true;
  }
  if (type == "boolean") {
    const std::string_view b = Attribute(c, "boolean-value");
    cell->kind = Cell::kText;
    cell->text = b == "true" ? "TRUE" : "FALSE";
    return true;
  }
  bool found = false;
  // When this attribute is present it is the value, and the paragraphs are not read. Otherwise
  // they are joined with line breaks, which EndRow turns into spaces. A cell without a type comes
  // here too.
  const std::string_view string_value = Attribute(c, "string-value", &found);
  if (found) {
    cell->text.assign(string_value);
  } else {
    bool first = true;
    for (const XmlNode* p = Child(c, "p"); p != nullptr; p = Next(*p, "p")) {
      if (!first) cell->text += '\n';
      first = false;
      ParagraphText(*p, &cell->text);
    }
  }
  cell->kind = cell->text.empty() ? Cell::kEmpty : Cell::kText;
  return true;
}

bool ReadOdsRow(const XmlNode& row, SheetText* sheet, std::string* error) {
  std::size_t repeat = 1;
  bool found = false;
  const std::string_view rows = Attribute(row, "number-rows-repeated", &found);
  // A repeat of 0 is refused because EndRow takes 1 from it.
  if (found && (!ParseSize(rows, &repeat) || repeat == 0)) {
    *error = "a row is repeated \"" + Excerpt(rows) + "\" times";
    return false;
  }
  // Rows carry no number in this format, so they are counted; row() is already past the repeats of
  // the row before.
  const std::size_t number = sheet->row() + 1;
  // Generous on purpose: long runs of empty repeated rows are allowed, and AddCell refuses content
  // past the real limit. This bound keeps the count itself from growing without end.
  if (number > kWorkbookMaxRows * 16) {
    *error = "the sheet has more rows than any spreadsheet";
    return false;
  }
  if (!sheet->BeginRow(number, error)) return false;
  std::size_t column = 0;
  for (const XmlNode* c = row.first_node(); c != nullptr; c = c->next_sibling()) {
    if (c->type() != rapidxml::node_element) continue;
    const std::string_view name = LocalName(*c);
    // A cell covered by a merged one still takes up its column, so it has to be counted.
    if (name != "table-cell" && name != "covered-table-cell") continue;
    std::size_t columns = 1;
    const std::string_view repeated = Attribute(*c, "number-columns-repeated", &found);
    if (found && (!ParseSize(repeated, &columns) || columns == 0)) {
      *error = "a cell of row " + std::to_string(number) + " is repeated \"" + Excerpt(repeated) +
               "\" times";
      return false;
    }
    Cell cell;
    if (!ReadOdsCell(*c, &cell, error)) {
      *error = "cell " + ColumnName(column + 1) + std::to_string(number) + ": " + *error;
      return false;
    }
    // Empty cells only move the column on, without a loop over the repeats, as their count can be
    // very large.
    if (cell.kind == Cell::kEmpty) {
      column += columns;
      if (column > kWorkbookMaxColumns * 16) {
        *error = "row " + std::to_string(number) + " has more columns than any spreadsheet";
        return false;
      }
      continue;
    }
    // Each repeat is added as a cell of its own. AddCell stops the loop with an error once it
    // passes the last column, so a huge count ends early.
    for (std::size_t k = 0; k < columns; ++k) {
      Cell copy = cell;
      if (!sheet->AddCell(++column, std::move(copy), error)) return false;
    }
  }
  return sheet->EndRow(repeat, error);
}

bool ReadOds(const ZipArchive& zip, std::string_view choice, WorkbookText* out,
             std::string* error) {
  if (const ZipMember* manifest = zip.Find("META-INF/manifest.xml")) {
    std::string text;
    if (!zip.Extract(*manifest, &text, error)) return false;
    // Looked for before content.xml is read: in an encrypted workbook that part is not readable
    // XML, and its error would not tell the user why.
    if (text.find("encryption-data") != std::string::npos) {
      *error = "the workbook is encrypted (saved with a password); save it without one";
      return false;
    }
  }
  std::string content;
  if (!Extract(zip, "content.xml", &content, error)) return false;
  // The sheets are the spreadsheet body's tables: office:document-content,
  // office:body, office:spreadsheet, table:table.
  constexpr std::size_t kTableDepth = 4;
  XmlFragment tag;
  bool failed = false;
  std::string why;
  // Parses the opening tag alone to get the table's name. A slash is put before its final ">" so
  // that it stands as a complete element; a tag that is already empty needs none.
  auto table_name = [&](const XmlTag& t, std::string* name) {
    std::string start(content.substr(t.begin, t.end - t.begin));
    if (!t.empty) start.insert(start.size() - 1, "/");
    if (!tag.Parse(start, &why)) return false;
    name->assign(Attribute(*tag.root(), "name"));
    return true;
  };
  // A first pass just for the names, since the choice and its messages need the full list before a
  // row is read.
  if (!WalkXml(
          content,
          [&](const XmlTag& t) {
            if (t.closing || t.local != "table" || t.depth != kTableDepth) return true;
            std::string name;
            if (!table_name(t, &name)) {
              // Returning false stops the walk. It does so for an error and for the end of the
              // chosen sheet alike, so `failed` tells the two apart afterwards.
              failed = true;
              return false;
            }
            out->sheets.push_back(name);
            return true;
          },
          error))
    return false;
  if (failed) {
    *error = "content.xml: " + why;
    return false;
  }
  if (!ChooseSheet(out->sheets, choice, &out->sheet, error)) return false;
  SheetText sheet(out, MostText(content.size()));
  std::size_t table = 0;
  bool inside = false;
  std::size_t row_begin = 0, row_depth = 0;
  bool in_row = false;
  XmlFragment row;
  const bool walked = WalkXml(
      content,
      [&](const XmlTag& t) {
        if (t.local == "table" && t.depth == kTableDepth) {
          if (t.closing) {
            if (inside) return false;  // done
            return true;
          }
          // Counts each opening tag just as the first pass listed them, empty tables included, so
          // the index fits `out->sheet`. An empty table has no closing tag and no rows, so it is
          // not entered.
          inside = table++ == out->sheet && !t.empty;
          return true;
        }
        if (!inside || t.local != "table-row") return true;
        std::size_t end;
        if (in_row) {
          // A table inside a cell has rows of its own; only the closing tag at the depth where
          // this row began ends it.
          if (!t.closing || t.depth != row_depth) return true;
          in_row = false;
          end = t.end;
        } else if (t.closing) {
          return true;
        } else if (!t.empty) {
          in_row = true;
          row_begin = t.begin;
          row_depth = t.depth;
          return true;
        } else {
          // A row with no cells still counts, or the rows after it would get too low a number.
          row_begin = t.begin;
          end = t.end;
        }
        // Parses one row at a time, so the tree in memory is that of a single row and not of the
        // whole sheet.
        if (!row.Parse(std::string_view(content).substr(row_begin, end - row_begin), &why) ||
            !ReadOdsRow(*row.root(), &sheet, &why)) {
          failed = true;
          return false;
        }
        return true;
      },
      error);
  if (!walked) return false;
  if (failed) {
    *error = "content.xml: " + why;
    return false;
  }
  return true;
}

bool IsOds(const ZipArchive& zip) {
  const ZipMember* m = zip.Find("mimetype");
  std::string type, error;
  // The size is tested before extracting, so a large member of that name is not unpacked. A
  // failure here means just "not .ods", and its message is dropped.
  return m != nullptr && m->size < 200 && zip.Extract(*m, &type, &error) &&
         type == "application/vnd.oasis.opendocument.spreadsheet";
}

}  // namespace

WorkbookKind WorkbookKindOf(std::string_view prefix) {
  if (LooksLikeZip(prefix)) return WorkbookKind::kXlsx;  // or .ods: told apart when read
  static const char kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  // A prefix of fewer than 8 bytes cannot match and gives kNone.
  if (prefix.size() >= 8 && prefix.substr(0, 8) == std::string_view(kCompound, 8))
    return WorkbookKind::kCompound;
  return WorkbookKind::kNone;
}

// Looks at the name only, not at the contents. Case is folded for ASCII letters alone, so
// "LIST.XLSX" matches whatever the locale.
bool HasWorkbookName(std::string_view name) {
  auto ends = [&](std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t k = 0; k < suffix.size(); ++k) {
      char c = name[name.size() - suffix.size() + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != suffix[k]) return false;
    }
    return true;
  };
  return ends(".xlsx") || ends(".xlsm") || ends(".ods");
}

bool ReadWorkbook(std::string_view bytes, std::string_view choice, WorkbookText* out,
                  std::string* error, bool* short_of_memory) {
  *out = WorkbookText();
  const WorkbookKind kind = WorkbookKindOf(bytes);
  if (kind == WorkbookKind::kCompound) {
    // An encrypted .xlsx is a compound file, not a zip, and such files store their names in
    // UTF-16, hence the NUL after each letter. The length is given outright, because a plain
    // string would end at the first NUL.
    static const char kEncrypted[] = "E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0";
    if (bytes.find(std::string_view(kEncrypted, sizeof kEncrypted - 1)) != std::string_view::npos)
      *error = "the workbook is encrypted (saved with a password); save it without one";
    else
      *error = "the file is an old Excel workbook (.xls); save it as .xlsx or .ods";
    return false;
  }
  if (kind == WorkbookKind::kNone) {
    *error = "the file is not a workbook: it is not a zip archive";
    return false;
  }
  ZipArchive zip;
  if (!zip.Open(bytes, error)) return false;
  bool read = false;
  // Asked first, as both kinds are zip archives and an .ods names itself in its "mimetype" member.
  // The other branch knows an .xlsx by two parts it must have.
  if (IsOds(zip)) {
    out->kind = WorkbookKind::kOds;
    read = ReadOds(zip, choice, out, error);
  } else if (zip.Find("[Content_Types].xml") != nullptr && zip.Find("_rels/.rels") != nullptr) {
    out->kind = WorkbookKind::kXlsx;
    read = XlsxReader(zip, out).Read(choice, error);
  } else {
    *error =
        "the zip archive is not a workbook: it has neither an .xlsx workbook's parts nor an "
        ".ods one's";
  }
  // Written only when the read fails, so the caller must set it beforehand; null is allowed. After
  // a failure `out` may still hold the sheets' names and the rows read so far.
  if (!read && short_of_memory != nullptr) *short_of_memory = zip.short_of_memory();
  return read;
}

}  // namespace listings_cli
