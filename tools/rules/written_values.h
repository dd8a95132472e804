// How people write the date, the time and the duration when they do not
// write them as the host reads them, what each of those ways means, and the
// text that keeps the meaning. One table serves check's advice and fix's
// repairs, so that every replacement check names is one fix makes, and the
// reverse.
#ifndef LISTINGS_TOOLS_WRITTEN_VALUES_H
#define LISTINGS_TOOLS_WRITTEN_VALUES_H

#include <cstdint>
#include <string>
#include <string_view>

namespace listings_cli {

enum class ValueColumn { kDate, kTime, kDuration };

// What a value means to the person who wrote it.
struct Meaning {
  unsigned day = 0, month = 0, year = 0;  // a date
  unsigned hour = 0, minute = 0;          // a time of day
  std::int32_t minutes = 0;               // a duration
};

// A value written one of the ways the table knows.
struct WrittenValue {
  const char* shape = nullptr;  // how it is written, e.g. "H:MM", "an ISO date"
  Meaning meaning;
  std::string replacement;  // what to write instead: the host reads it as meant
};

// Whether `text` (a field's value without the spaces around it) in `column`
// is written one of the ways the table knows, with a meaning the host can
// hold; fills *out. Values the host already reads as meant (HHMM, digits,
// day/month/year) are not in the table.
bool ReadWritten(ValueColumn column, std::string_view text, WrittenValue* out);

// A date read month/day/year (three plain numbers split at '/'), rewritten
// day/month/year keeping its digits; false when it is no such date or it
// does not exist.
bool ReadMonthDayYear(std::string_view text, WrittenValue* out);

// What the host reads: "1" for a duration, "00:09" for a time, "4 January
// 2019" for a date; empty for a date the host does not accept.
std::string HostReading(ValueColumn column, std::string_view text);

// check's advice: `duration "1:30" is read as 1; write 90`.
std::string WrittenAdvice(ValueColumn column, std::string_view text, const WrittenValue& value);

// "4 January 2019".
std::string DateName(unsigned day, unsigned month, unsigned year);
// "09:30" as the host reads a time; "hour 65527, minute 65506" past two digits.
std::string HourMinute(unsigned hour, unsigned minute);

// fix: the first three fields of `line` (TAB-separated, spaces around a field
// allowed) rewritten where the table knows how they are written.
struct ValueRepair {
  ValueColumn column;
  std::string report;  // `duration "1:30" (H:MM) written 90`
  Meaning meaning;
};
struct ValueRepairs {
  int count = 0;
  ValueRepair items[3];  // in column order
};
void RepairWrittenValues(std::string* line, ValueRepairs* out);

// Whether the table has nothing to rewrite in the line's time and duration
// (`line` without its line end): the common case, looked at without copying.
bool TimeAndDurationPlain(std::string_view line);

}  // namespace listings_cli

#endif
