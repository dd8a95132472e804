/*
 * Converts between calendar dates and counts of days or seconds from 1970, and prints such counts
 * as XMLTV timestamps. Dates go in through DaysFromCivil and LocalSeconds and come back out
 * through SplitSeconds, which parts the day from the time of day, and CivilFromDays. The count
 * stays on the local clock throughout: the UTC offset is printed behind the time and not added to
 * it. Timestamps are built at fixed positions in the caller's buffer, which has to be large
 * enough.
 */
#include "xmltv/xmltv_time.h"

#include <cstdio>
#include <cstring>

namespace listings_cli {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The proleptic Gregorian calendar in eras of 400 years (146097 days), so
// that the arithmetic needs no table and no loop.
void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;  // from 1970-01-01 to 0000-03-01
  // Division truncates toward zero, so a negative count is moved down first to get the floor: day
  // -1 gives era -1 and day_of_era 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Leap days come out before the division by 365. On the last day of an era this is (146096 - 100
  // + 4 - 1) / 365 = 399, where a bare division would give 400.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March on hold 153 days. Day 31 gives 157 / 153 = 1, April, and then 31 - 31 +
  // 1 = 1, the first of the month.
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  *year = static_cast<std::int64_t>(year_of_era) + era * 400 + (*month <= 2 ? 1 : 0);
}

// `value` as `width` decimal digits, with leading zeros.
void PutDigits(unsigned value, int width, char* out) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// `value` (0-99) as two digits.
void PutTwoDigits(unsigned value, char* out) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool ParseUtcOffset(const std::string& text, int* minutes) {
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-')) return false;
  for (std::size_t i = 1; i < 5; ++i)
    if (!IsDigit(text[i])) return false;
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int mins = (text[3] - '0') * 10 + (text[4] - '0');
  // A failed parse leaves *minutes as it was; "-0930" passes and gives -570.
  if (hours > 23 || mins > 59) return false;
  *minutes = (text[0] == '-' ? -1 : 1) * (hours * 60 + mins);
  return true;
}

std::string FormatUtcOffset(int minutes) {
  // The sign is kept apart because -30 / 60 is 0 and would lose it. Hours modulo 100 hold the
  // result to the five characters XmltvTimeFormatter copies.
  const int magnitude = minutes < 0 ? -minutes : minutes;
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d%02d", minutes < 0 ? '-' : '+', magnitude / 60 % 100,
                magnitude % 60);
  return text;
}

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // Counts from 1 March, so that a leap day ends the year. 1 January is (153 * 10 + 2) / 5 + 0 =
  // 306. Month and day are not checked here.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::int64_t LocalSeconds(unsigned year, unsigned month, unsigned day, unsigned hour,
                          unsigned minute) {
  return DaysFromCivil(year, month, day) * 86400 + static_cast<std::int64_t>(hour) * 3600 +
         static_cast<std::int64_t>(minute) * 60;
}

namespace {

// "YYYYMMDD" of day `days` after 1970-01-01.
void FormatDate(std::int64_t days, char* out) {
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  PutDigits(static_cast<unsigned>(year), 4, out);
  PutDigits(month, 2, out + 4);
  PutDigits(day, 2, out + 6);
}

void SplitSeconds(std::int64_t seconds, std::int64_t* days, unsigned* second_of_day) {
  *days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // The remainder takes the sign of `seconds`: -1 becomes second 86399 of day -1, which is
  // 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --*days;
  }
  *second_of_day = static_cast<unsigned>(rest);
}

// "HHMMSS ", then the offset and a NUL.
void FormatClock(unsigned second_of_day, const std::string& offset, char* out) {
  const unsigned minutes = second_of_day / 60;
  PutTwoDigits(minutes / 60, out);
  PutTwoDigits(minutes % 60, out + 2);
  PutTwoDigits(second_of_day % 60, out + 4);
  out[6] = ' ';
  std::memcpy(out + 7, offset.data(), offset.size());
  out[7 + offset.size()] = '\0';
}

}  // namespace

void FormatXmltvTime(std::int64_t seconds, const std::string& offset, char* out) {
  std::int64_t days;
  unsigned second_of_day;
  SplitSeconds(seconds, &days, &second_of_day);
  FormatDate(days, out);
  FormatClock(second_of_day, offset, out + 8);
}

XmltvTimeFormatter::XmltvTimeFormatter(int offset_minutes) {
  std::memcpy(offset_, FormatUtcOffset(offset_minutes).data(), sizeof offset_);
}

std::size_t XmltvTimeFormatter::Format(std::int64_t seconds, char* out) {
  std::int64_t days;
  unsigned second_of_day;
  SplitSeconds(seconds, &days, &second_of_day);
  // cached_ is needed beside day_ because day 0 is a real date: without it a first time on
  // 1970-01-01 would copy the zeroed date_.
  if (!cached_ || days != day_) {
    FormatDate(days, date_);
    day_ = days;
    cached_ = true;
  }
  std::memcpy(out, date_, sizeof date_);
  const unsigned minutes = second_of_day / 60;
  PutTwoDigits(minutes / 60, out + 8);
  PutTwoDigits(minutes % 60, out + 10);
  PutTwoDigits(second_of_day % 60, out + 12);
  out[14] = ' ';
  std::memcpy(out + 15, offset_, sizeof offset_);
  out[20] = '\0';
  return 20;
}

}  // namespace listings_cli
