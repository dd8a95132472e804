// Warnings about what the library accepts, or misreads, without a word.
#ifndef LISTINGS_TOOLS_LINT_H
#define LISTINGS_TOOLS_LINT_H

#include <cstddef>
#include <string>
#include <vector>

#include "line_map.h"

namespace listings_cli {

struct Warning {
  std::size_t line;  // physical, 1-based
  std::string text;
};

// Warnings that come from the lines themselves, in line order: a line whose
// field count is not seven, a blank CR LF line whose bytes were read as fields
// (which shifts the records after it), the first line end of another kind than
// the first line's, and a NUL byte, which ends the text. `read` holds the spans
// of the records read, in order. Lines after the NUL are not looked at.
std::vector<Warning> LintLines(const std::string& bytes, const LineMap& lines,
                               const std::vector<RecordSpan>& read);

// What a record the library accepted says about a programme: its date, time
// and duration as read (day, month, year, duration) and the record's fields
// from ScanRecordFields. Warns of a date that is not in the calendar, a time
// that is not HHMM (four digits, hour 00-23, minute 00-59) and a negative
// duration, each on the line of its field.
std::vector<Warning> LintRecord(const std::string& bytes, const LineMap& lines,
                                const std::vector<FieldSpan>& fields, unsigned day, unsigned month,
                                unsigned year, long duration);

// Days in `month` (1-12) of `year` in the Gregorian calendar.
unsigned DaysInMonth(unsigned month, unsigned year);

}  // namespace listings_cli

#endif
