// Times for XMLTV: programme start and stop as "YYYYMMDDHHMMSS +HHMM", worked
// out on a count of seconds so that a stop may fall on another day, month or
// year than its start.
#ifndef LISTINGS_TOOLS_XMLTV_TIME_H
#define LISTINGS_TOOLS_XMLTV_TIME_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "calendar.h"
#include "library_rules.h"  // IsCalendarDate

namespace listings_cli {

// Parses "+HHMM" or "-HHMM" (hours 00-23, minutes 00-59) into minutes east of
// UTC. False for anything else.
bool ParseUtcOffset(const std::string& text, int* minutes);

// "+0100", "-0930", "+0000".
std::string FormatUtcOffset(int minutes);

// The local time `seconds` after 1970-01-01 00:00:00 as "YYYYMMDDHHMMSS"
// followed by a space and `offset`, into `out` (at least 21 bytes).
void FormatXmltvTime(std::int64_t seconds, const std::string& offset, char* out);

// FormatXmltvTime for a stream of times with one offset that mostly fall on
// the day of the one before: the date of the last day is kept.
class XmltvTimeFormatter {
 public:
  explicit XmltvTimeFormatter(int offset_minutes);
  // The offset of the times from here on (the time zone's, which changes
  // twice a year).
  void SetOffset(int offset_minutes);
  // Writes the time and a NUL (21 bytes); returns its length, 20.
  std::size_t Format(std::int64_t seconds, char* out);

 private:
  int offset_minutes_;
  char offset_[5];
  bool cached_ = false;
  std::int64_t day_ = 0;
  char date_[8] = {};
};

}  // namespace listings_cli

#endif
