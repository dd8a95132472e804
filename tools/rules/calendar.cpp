/*
 * Converts between calendar dates and day counts by letting the year start on 1 March, so that a
 * leap day is the last day of its year and shifts no month after it. LocalSeconds builds on
 * DaysFromCivil, and SplitSeconds gives back the days that CivilFromDays takes.
 */
#include "calendar.h"

namespace listings_cli {

// The proleptic Gregorian calendar in eras of 400 years (146097 days), so
// that the arithmetic needs no table and no loop.
void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;  // from 1970-01-01 to 0000-03-01
  // Division truncates toward zero, so negative days are first moved down: -1 becomes -146097 and
  // gives era -1, day 146096 of it.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March have 153 days. Day 306 gives 1532 / 153 = 10, which is January, and the
  // next line makes it day 1.
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  *year = static_cast<std::int64_t>(year_of_era) + era * 400 + (*month <= 2 ? 1 : 0);
}

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::int64_t LocalSeconds(unsigned year, unsigned month, unsigned day, unsigned hour,
                          unsigned minute) {
  return DaysFromCivil(year, month, day) * 86400 + static_cast<std::int64_t>(hour) * 3600 +
         static_cast<std::int64_t>(minute) * 60;
}

void SplitSeconds(std::int64_t seconds, std::int64_t* days, unsigned* second_of_day) {
  *days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // A time before 1970 counts forward from its own midnight: -1 becomes day -1, second 86399.
  if (rest < 0) {
    rest += 86400;
    --*days;
  }
  *second_of_day = static_cast<unsigned>(rest);
}

}  // namespace listings_cli
