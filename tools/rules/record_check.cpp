/*
 * Runs the library's checks on one record and stops at the first that fails: missing columns,
 * short time, date, then zero duration, with RecordCheck filled only as far as the checks got.
 */
#include "record_check.h"

#include "library_rules.h"

namespace listings_cli {

RecordError CheckDate(std::string_view date, RecordCheck* c) {
  std::size_t spans[3][2];
  if (DatePieceSpans(date, spans, 3) < 3) return RecordError::kDateFormat;
  // Cut to 16 bits before comparing, so 65539 passes as 3, as in the library.
  auto piece = [&](int k) {
    return static_cast<unsigned>(
               ConvertNumber(date.substr(spans[k][0], spans[k][1] - spans[k][0])).value) &
           0xFFFFu;
  };
  c->day = piece(0);
  c->month = piece(1);
  c->year = piece(2);
  if (c->month < 1 || c->month > kLastMonth) return RecordError::kInvalidMonth;
  if (c->year < kFirstYear || c->year > kLastYear) return RecordError::kInvalidYear;
  if (c->day < 1 || c->day > kLastDay) return RecordError::kInvalidDay;
  return RecordError::kNone;
}

RecordCheck CheckRecord(const std::string_view* f) {
  RecordCheck c;
  // All missing columns are marked before returning: columns 2 and 4 empty give 2 + 8 = 10.
  for (int k = 0; k < 5; ++k)
    if (f[k].empty()) c.empty_columns |= 1 << k;
  if (c.empty_columns != 0) {
    c.error = RecordError::kFieldsMissing;
    return c;
  }
  if (f[1].size() < kMinTimeWidth) {
    c.error = RecordError::kTimeTooShort;
    return c;
  }
  c.error = CheckDate(f[0], &c);
  if (c.error == RecordError::kNone) {
    c.duration = static_cast<std::uint32_t>(ConvertNumber(f[2]).value);
    if (c.duration == 0)
      c.error = RecordError::kZeroDuration;
    else
      c.calendar_date = c.day <= DaysInMonth(c.month, c.year);
  }
  return c;
}

}  // namespace listings_cli
