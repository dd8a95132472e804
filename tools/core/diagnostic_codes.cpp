/*
 * Keeps one table row for each kind of diagnostic and finds rows by the text of their code.
 * DiagnosticCodeIndex does the search and remembers its last hit between calls; FindDiagnosticCode
 * turns its index into a pointer to the row, or null. An index is simply a position in the table,
 * so inserting or moving a row changes the indexes after it. SeverityName stands apart from the
 * table and names the bare severity.
 */
#include "diagnostic_codes.h"

#include <cstring>

#include "library_rules.h"

namespace listings_cli {

namespace {

// Short names that keep the table's rows narrow; the unnamed namespace keeps them out of other
// source files.
constexpr Severity E = Severity::kError;
constexpr Severity W = Severity::kWarning;
constexpr Severity N = Severity::kNote;

}  // namespace

// In the order of docs/tool.md's table.
const DiagnosticCode kDiagnosticCodes[] = {
    // The library's errors, and the files it cannot read.
    {"fields-missing", E, "error", "one of columns 1 to 5 is empty", "check"},
    {"time-too-short", E, "error", "the time is not four characters wide", "check", 2},
    {"date-format", E, "error", "the date is not day/month/year", "check", 1},
    {"invalid-month", E, "error", "the month is outside 1 to 12", "check", 1},
    {"invalid-year", E, "error", "the year is outside " LISTINGS_ACCEPTED_YEARS, "check", 1},
    {"invalid-day", E, "error", "the day is outside 1 to 31", "check", 1},
    {"zero-duration", E, "error", "the duration is read as 0", "check", 3},
    {"record-error", E, "error", "another error of the library", "check"},
    {"unreadable", E, "error", "the file cannot be opened or read", "check---format-jsonl"},
    {"file-changed", E, "error", "the file changed while it was read", "check---format-jsonl"},
    {"utf16-text", E, "error", "the file is UTF-16, which the host cannot read", "check"},
    {"comma-separated", E, "error", "the file is comma-separated, not TAB-separated", "check"},
    {"not-checked", N, "note",
     "the converted text of a UTF-16 or comma-separated file is not checked", "check"},
    // What the library reads without a word, but wrongly.
    {"field-count", W, "warning", "a line has other than 7 fields", "check"},
    {"blank-crlf-line", W, "warning", "a blank line in CR LF text shifts the records after it",
     "check"},
    {"mixed-line-ends", W, "warning", "the file mixes line ends", "check"},
    {"nul-byte", W, "warning", "a NUL byte ends the text early", "check"},
    {"byte-order-mark", W, "warning", "a UTF-8 byte-order mark is read as part of the first date",
     "check"},
    {"date-not-in-calendar", W, "warning", "the date does not exist", "check", 1},
    {"date-extra-pieces", W, "warning", "the date has more than three pieces", "check", 1},
    {"time-not-hhmm", W, "warning", "the time is not written HHMM", "check", 2},
    {"duration-clock", W, "warning", "the duration is written as a clock time", "check", 3},
    {"trailing-characters", W, "warning", "a number is followed by characters that are ignored",
     "check"},
    {"number-wraps", W, "warning", "a number wraps in 32 bits", "check"},
    {"number-cut-16-bits", W, "warning", "a number is cut to 16 bits", "check"},
    {"negative-duration", W, "warning", "the duration is negative", "check", 3},
    {"utf8-file", W, "warning", "the file is UTF-8, which the host shows as Windows-1252", "check"},
    {"utf8-text", W, "warning", "a text is UTF-8, which the host shows as Windows-1252", "check"},
    {"undefined-cp1252-byte", W, "warning", "a text holds a byte Windows-1252 leaves undefined",
     "check"},
    {"quoted-cell", W, "warning", "a cell is quoted as a spreadsheet quotes it", "check"},
    {"end-of-file-byte", W, "warning", "the file ends in a DOS end-of-file byte", "check"},
    {"date-order", W, "warning", "a date is read day/month/year but written month/day/year",
     "check", 1},
    {"no-records", W, "warning", "the file has no records", "check"},
    {"size-zero", W, "warning", "the system reports a size of 0 for the file", "check"},
    {"workbook-cell", W, "warning", "a workbook's cell is written otherwise than it shows",
     "workbooks"},
    // The schedule.
    {"overlap", W, "warning", "a programme overlaps another on its channel", "the-schedule"},
    {"duplicate-programme", W, "warning", "the same programme is given twice", "the-schedule"},
    {"time-goes-back", W, "warning", "a programme starts earlier than the line before it",
     "the-schedule", 2},
    {"gap", W, "warning", "a gap longer than --max-gap between two programmes", "the-schedule"},
    // Notes that name a repeated cause once.
    {"stripped-tabs", N, "note", "lines whose two empty last columns an editor stripped", "check"},
    {"blank-crlf-lines", N, "note", "blank lines in CR LF text", "check"},
    {"max-errors", N, "note", "the reading stopped at --max-errors", "check"},
    {"header-row", N, "note", "line 1 is a header row", "check"},
    {"month-day-year", N, "note", "the file writes dates month/day/year", "check", 1},
    {"workbook-sheet", N, "note", "which of a workbook's sheets was read", "workbooks"},
    {"times-go-back", N, "note", "lines that start earlier than the line before them",
     "the-schedule"},
    {"duplicate-programmes", N, "note", "programmes given twice", "the-schedule"},
    {"overlaps", N, "note", "programmes that overlap another", "the-schedule"},
    {"gaps", N, "note", "gaps longer than --max-gap", "the-schedule"},
    // show's formats.
    {"not-exported", W, "warning", "a record XMLTV cannot hold is left out of the document",
     "what-is-not-exported"},
    {"xml-dropped", W, "warning", "characters XML cannot hold are dropped from a text",
     "what-is-not-exported"},
    {"local-time-skipped", W, "warning", "a local time the clocks skip", "the-mapping"},
    {"local-time-repeated", W, "warning", "a local time the clocks pass twice", "the-mapping"},
    {"no-programme-exported", W, "warning", "the XMLTV document holds no programme",
     "what-is-not-exported"},
    {"not-drawn", W, "warning", "a record the page has no place in time for", "show---format-html"},
    // fix.
    {"fixed", N, "fixed", "what fix repaired", "fix-repair-what-is-mechanical-lose-no-programme"},
    {"not-fixed", W, "not fixed", "what fix cannot repair, left as it was",
     "fix-repair-what-is-mechanical-lose-no-programme"},
    {"lost-record", E, "error", "a repair would lose a record, so nothing is written",
     "fix-repair-what-is-mechanical-lose-no-programme"},
    {"not-written", E, "error", "fix failed at a step, so nothing is written",
     "fix-repair-what-is-mechanical-lose-no-programme"},
};
// Also serves as the "not found" result of DiagnosticCodeIndex, being one past the last valid
// index.
const std::size_t kDiagnosticCodeCount = sizeof kDiagnosticCodes / sizeof kDiagnosticCodes[0];

// Returns the row's position, or kDiagnosticCodeCount for an unknown code, so a caller must
// compare before indexing. The code has to be a terminated string, since the last pass reads it
// with strcmp.
std::size_t DiagnosticCodeIndex(const char* code) {
  // A file warns of the same thing line after line: the code found last
  // first, then the table's own texts, which the emitters' literals mostly
  // are, before comparing text.
  static std::size_t last_index = 0;
  // On the first call this tries row 0, "fields-missing". The subscript needs no range check
  // because last_index only ever receives the position of a row that was found.
  if (SameCode(kDiagnosticCodes[last_index].code, code)) return last_index;
  std::size_t found = kDiagnosticCodeCount;
  // Compares addresses, not characters, so it is cheap but may miss: whether two equal literals
  // share one address is up to the compiler. A miss here proves nothing, which is why the text
  // pass follows.
  for (std::size_t i = 0; i < kDiagnosticCodeCount && found == kDiagnosticCodeCount; ++i)
    if (kDiagnosticCodes[i].code == code) found = i;
  // Runs only when the address pass found nothing, because found then still equals the count. The
  // same condition stops either loop at its first match, so if a code were listed twice, the
  // earlier row would win here.
  for (std::size_t i = 0; i < kDiagnosticCodeCount && found == kDiagnosticCodeCount; ++i)
    if (std::strcmp(kDiagnosticCodes[i].code, code) == 0) found = i;
  // An unknown code leaves the remembered index alone; storing the count would make the next call
  // read past the table's end. So after "gap", an unknown code and "gap" again, the last lookup
  // still succeeds at the first comparison.
  if (found < kDiagnosticCodeCount) last_index = found;
  return found;
}

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. Null means the code has no row.
const DiagnosticCode* FindDiagnosticCode(const char* code) {
  const std::size_t i = DiagnosticCodeIndex(code);
  return i < kDiagnosticCodeCount ? &kDiagnosticCodes[i] : nullptr;
}

// This isn't always the word in a row's third column: "fixed" is a note and "not-fixed" a warning,
// so here they give "note" and "warning", while their rows say "fixed" and "not fixed".
const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    // Leaves the switch for the return below, which also gives a value outside the enumeration a
    // name. With no default label, compilers that check switches over enumerations can point out a
    // severity added later.
    case Severity::kNote:
      break;
  }
  return "note";
}

}  // namespace listings_cli
