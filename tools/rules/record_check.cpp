#include "record_check.h"

#include "library_rules.h"

namespace listings_cli {

RecordCheck CheckRecord(const std::string_view* f) {
  RecordCheck c;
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
  std::size_t spans[3][2];
  if (DatePieceSpans(f[0], spans, 3) < 3) {
    c.error = RecordError::kDateFormat;
    return c;
  }
  auto piece = [&](int k) {
    return static_cast<unsigned>(
               ConvertNumber(f[0].substr(spans[k][0], spans[k][1] - spans[k][0])).value) &
           0xFFFFu;
  };
  c.day = piece(0);
  c.month = piece(1);
  c.year = piece(2);
  if (c.month < 1 || c.month > kLastMonth) {
    c.error = RecordError::kInvalidMonth;
  } else if (c.year < kFirstYear || c.year > kLastYear) {
    c.error = RecordError::kInvalidYear;
  } else if (c.day < 1 || c.day > kLastDay) {
    c.error = RecordError::kInvalidDay;
  } else {
    c.duration = static_cast<std::uint32_t>(ConvertNumber(f[2]).value);
    if (c.duration == 0)
      c.error = RecordError::kZeroDuration;
    else
      c.calendar_date = c.day <= DaysInMonth(c.month, c.year);
  }
  return c;
}

}  // namespace listings_cli
