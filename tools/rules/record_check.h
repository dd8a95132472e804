// Mirrors the record reader's checks of a record, in its order: the one
// validator of check, fix and the formats. It says which check fails (its
// kind, never a text to match) and gives the values read, so that each
// command words its own message.
#ifndef LISTINGS_TOOLS_RECORD_CHECK_H
#define LISTINGS_TOOLS_RECORD_CHECK_H

#include <cstdint>
#include <string_view>

namespace listings_cli {

enum class RecordError : std::uint8_t {
  kNone,
  kFieldsMissing,  // one of columns 1 to 5 is empty
  kTimeTooShort,   // the time is shorter than kMinTimeWidth
  kDateFormat,     // the date has fewer than three pieces
  kInvalidMonth,
  kInvalidYear,
  kInvalidDay,
  kZeroDuration,
};

// The date's three errors and its format's.
constexpr bool IsDateError(RecordError e) {
  return e == RecordError::kDateFormat || e == RecordError::kInvalidMonth ||
         e == RecordError::kInvalidYear || e == RecordError::kInvalidDay;
}

struct RecordCheck {
  RecordError error = RecordError::kNone;
  int empty_columns = 0;  // bit k: column k + 1 is empty (with kFieldsMissing)
  // The date's pieces as the host reads them, each cut to 16 bits, from
  // kInvalidMonth on.
  unsigned day = 0, month = 0, year = 0;
  std::uint32_t duration = 0;  // from kZeroDuration on
  bool calendar_date = false;  // an accepted record's date exists (the library takes 31/2 too)
};

// `fields`: columns 1 to 5 as the field scanner cuts them (without the
// spaces around them).
RecordCheck CheckRecord(const std::string_view* fields);

// The date's checks alone, as CheckRecord makes them: kNone with the day,
// month and year the host reads in `c`, or the date's error.
RecordError CheckDate(std::string_view date, RecordCheck* c);

}  // namespace listings_cli

#endif
