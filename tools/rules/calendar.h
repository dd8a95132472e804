// The proleptic Gregorian calendar on counts of days and seconds from
// 1970-01-01, so that a time may run into another day, month or year. Which
// dates the library accepts is in library_rules.h (IsCalendarDate).
#ifndef LISTINGS_TOOLS_CALENDAR_H
#define LISTINGS_TOOLS_CALENDAR_H

#include <cstdint>

namespace listings_cli {

// Days from 1 January 1970 to the given calendar date (negative before it).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

// The calendar date of day `days` after 1 January 1970.
void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day);

// Seconds from 1970-01-01 00:00:00 of the same clock to the given local time.
std::int64_t LocalSeconds(unsigned year, unsigned month, unsigned day, unsigned hour,
                          unsigned minute);

// `seconds` as whole days and the second of the last day (0 to 86399).
void SplitSeconds(std::int64_t seconds, std::int64_t* days, unsigned* second_of_day);

}  // namespace listings_cli

#endif
