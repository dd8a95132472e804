/*
 * Turns a record the library rejected into a diagnostic that says what was read and what to write
 * instead. The cause is found by running the tool's own check over the record's texts, so the
 * library's message is quoted but its wording decides nothing. Each cause sets its own code and
 * adds a detail drawn from the texts or from the numbers in the record. That detail follows the
 * library's text and the note on line numbers, except for a time that is too short, which words
 * its whole message itself.
 */
#include "record_errors.h"

#include <vector>

#include "library_rules.h"
#include "record_check.h"
#include "written_values.h"

namespace listings_cli {

std::string HostLine(const RecordRead& read) {
  if (static_cast<std::size_t>(read.host_line) == read.line) return "";
  return " (the host numbers records: its line " + std::to_string(read.host_line) + " is line " +
         std::to_string(read.line) + " of the file)";
}

Diagnostic ExplainError(const RecordRead& read, const std::string_view* f,
                        const ValueConventions& conventions) {
  Diagnostic d{read.line, Severity::kError, "record-error", "", read.error, ""};
  const std::string& lib = read.error;
  const ListingsRecord& r = read.record;
  // Which of the record reader's checks failed, from the fields it read:
  // the library's text is shown, never read.
  const RecordError kind = CheckRecord(f).error;
  std::string detail;
  switch (kind) {
    case RecordError::kFieldsMissing: {
      d.code = "fields-missing";
      std::vector<int> empty;
      for (int k = 0; k < 5; ++k)
        if (f[k].empty()) empty.push_back(k + 1);
      if (empty.size() == 1) {
        detail = "column " + std::to_string(empty[0]) + " is empty";
      } else {
        detail = "columns ";
        // With columns 2, 4 and 5 empty this gives "columns 2, 4 and 5 are empty": " and " goes
        // before the last number only.
        for (std::size_t k = 0; k < empty.size(); ++k) {
          if (k > 0) detail += k + 1 == empty.size() ? " and " : ", ";
          detail += std::to_string(empty[k]);
        }
        detail += " are empty";
      }
      detail += "; columns 1 to 5 must not be empty";
      break;
    }
    case RecordError::kTimeTooShort:
      // The library's text starts like the label; it goes in quotes after ours.
      d.code = "time-too-short";
      d.value = f[1];
      d.message = "time " + Quote(f[1]) + " is " + Plural(f[1].size(), "character", "characters") +
                  " wide" + HostLine(read) + "; write four digits, HHMM (library: " + Quote(lib) +
                  ")";
      // The message already holds the library's text and the line note, so the common ending,
      // which would add both again, is passed by.
      return d;
    case RecordError::kDateFormat: {
      d.code = "date-format";
      d.value = f[0];
      if (CellReading cell = ReadCell(ValueColumn::kDate, f[0], conventions); cell.known)
        detail = WrittenAdvice(ValueColumn::kDate, f[0], cell.value);
      else if (cell.ambiguous)
        detail = AmbiguousDateAdvice(f[0]);
      else
        detail = "date " + Quote(f[0]) + " has " +
                 Plural(DatePieces(f[0]).size(), "piece", "pieces") +
                 "; write day/month/year, e.g. 1/2/2001";
      break;
    }
    case RecordError::kInvalidMonth:
    case RecordError::kInvalidYear:
    case RecordError::kInvalidDay: {
      d.code = kind == RecordError::kInvalidMonth  ? "invalid-month"
               : kind == RecordError::kInvalidYear ? "invalid-year"
                                                   : "invalid-day";
      d.value = f[0];
      if (CellReading cell = ReadCell(ValueColumn::kDate, f[0], conventions);
          cell.known || cell.ambiguous) {
        // Written a way the table knows: what it means and what to write.
        detail = cell.known ? WrittenAdvice(ValueColumn::kDate, f[0], cell.value)
                            : AmbiguousDateAdvice(f[0]);
      } else if (kind == RecordError::kInvalidMonth) {
        detail = "month " + std::to_string(r.start.wMonth) + " in " + Quote(f[0]);
        // A month too large to be one, beside a day that could be a month, suggests the two were
        // swapped: 3/25/2001, read as day 3 and month 25, gets the reminder of the order instead
        // of the range.
        if (r.start.wMonth > kLastMonth && r.start.wMonth <= kLastDay && r.start.wDay >= 1 &&
            r.start.wDay <= kLastMonth)
          detail += "; dates are day/month/year";
        else
          detail += ", accepted 1 to " + std::to_string(kLastMonth);
      } else if (kind == RecordError::kInvalidYear) {
        detail = "year " + std::to_string(r.start.wYear) + ", accepted " + kAcceptedYears;
        if (r.start.wYear < 100) detail += "; write all four digits";
      } else {
        detail = "day " + std::to_string(r.start.wDay) + " in " + Quote(f[0]) + ", accepted 1 to " +
                 std::to_string(kLastDay);
      }
      break;
    }
    case RecordError::kZeroDuration: {
      d.code = "zero-duration";
      d.value = f[2];
      Number n = ConvertNumber(f[2]);
      detail = "duration " + Quote(f[2]) + " is read as 0";
      // A length written in a known notation gets its replacement; otherwise the advice depends on
      // whether the text held a number at all.
      if (WrittenValue written; ReadWritten(ValueColumn::kDuration, f[2], &written, conventions))
        detail += "; write " + written.replacement;
      else
        detail += n.digits ? "; a programme needs a length other than 0"
                           : "; write the length as a whole number";
      break;
    }
    case RecordError::kNone:
      break;  // the fields as the tool cut them read well: the library's text alone
  }
  // With no detail the colon is left out too, and the code stays "record-error".
  d.message = lib + HostLine(read) + (detail.empty() ? "" : ": " + detail);
  return d;
}

}  // namespace listings_cli
