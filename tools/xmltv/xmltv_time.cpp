/*
 * Converts UTC offsets to and from text and writes XMLTV times as date, clock and offset. The
 * seconds passed in are already local: the offset is appended as text and never added to them.
 * FormatXmltvTime works out everything on each call, while XmltvTimeFormatter keeps the offset
 * text and the last date between calls.
 */
#include "xmltv_time.h"

#include <cstdio>
#include <cstring>

namespace listings_cli {

namespace {

// `value` as `width` decimal digits, with leading zeros.
void PutDigits(unsigned value, int width, char* out) {
  // Filled from the right, so digits beyond the width are lost: 12345 in 4 places gives 2345.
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

// Takes exactly a sign and four digits, up to 23:59 either way, and leaves *minutes alone on
// failure. "-0530" gives -(5 * 60 + 30) = -330.
bool ParseUtcOffset(const std::string& text, int* minutes) {
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-')) return false;
  for (std::size_t i = 1; i < 5; ++i)
    if (!IsDigit(text[i])) return false;
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int mins = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || mins > 59) return false;
  *minutes = (text[0] == '-' ? -1 : 1) * (hours * 60 + mins);
  return true;
}

std::string FormatUtcOffset(int minutes) {
  // Splitting the magnitude keeps a minus sign out of the digits: -330 becomes 5 and 30, written
  // as -0530.
  const int magnitude = minutes < 0 ? -minutes : minutes;
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d%02d", minutes < 0 ? '-' : '+', magnitude / 60 % 100,
                magnitude % 60);
  return text;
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

// `out` needs 16 bytes plus the length of the offset; with an empty offset the text still ends in
// the space.
void FormatXmltvTime(std::int64_t seconds, const std::string& offset, char* out) {
  std::int64_t days;
  unsigned second_of_day;
  SplitSeconds(seconds, &days, &second_of_day);
  FormatDate(days, out);
  FormatClock(second_of_day, offset, out + 8);
}

XmltvTimeFormatter::XmltvTimeFormatter(int offset_minutes) : offset_minutes_(offset_minutes) {
  std::memcpy(offset_, FormatUtcOffset(offset_minutes).data(), sizeof offset_);
}

// The cached date stays valid, as it depends only on the seconds given to Format.
void XmltvTimeFormatter::SetOffset(int offset_minutes) {
  if (offset_minutes == offset_minutes_) return;
  offset_minutes_ = offset_minutes;
  std::memcpy(offset_, FormatUtcOffset(offset_minutes).data(), sizeof offset_);
}

std::size_t XmltvTimeFormatter::Format(std::int64_t seconds, char* out) {
  std::int64_t days;
  unsigned second_of_day;
  SplitSeconds(seconds, &days, &second_of_day);
  // The date is converted again only when the day changes; cached_ covers the first call, when
  // day_ holds no formatted day yet.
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
  // 8 for the date, 6 for the clock, a space and 5 for the offset make 20, so `out` needs 21 bytes
  // with the NUL.
  out[20] = '\0';
  return 20;
}

}  // namespace listings_cli
