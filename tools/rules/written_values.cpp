/*
 * Recognises dates, times and durations written in other ways than the host reads them, and works
 * out the text to put in their place. CutRuns splits a value into runs of digits, and ReadDate,
 * ReadTime and ReadDuration try their forms on it, guided by ValueConventions. Those conventions
 * come from the file itself: TimeEvidence and DateOrderEvidence tally its values first, then
 * Apply, ReadingOf and ApplyHostOrder settle them. Where the evidence leaves a form open, its
 * values are reported as ambiguous or left alone. RepairWrittenValues edits a line, and the advice
 * functions word the same findings as messages.
 */
#include "written_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "library_rules.h"
#include "message_words.h"
#include "record_check.h"

namespace listings_cli {

namespace {

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

// `text` cut into runs of digits and the single bytes between them, e.g.
// "09:30:00" is 09 : 30 : 00. False when two separators meet, or there are
// more than three runs.
struct Runs {
  int count = 0;
  std::string_view digits[3];
  char separator[2] = {0, 0};  // after runs 0 and 1
};

// `runs` must come in fresh, since its count is added to and not reset. On false it may hold the
// runs cut so far. A text that is empty, starts with a separator or ends with one is refused as
// well.
bool CutRuns(std::string_view text, Runs* runs) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t begin = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == begin || runs->count == 3) return false;
    runs->digits[runs->count++] = text.substr(begin, i - begin);
    if (i == text.size()) break;
    if (runs->count == 3) return false;
    runs->separator[runs->count - 1] = text[i++];
    if (i == text.size()) return false;
  }
  return runs->count > 0;
}

unsigned Value(std::string_view digits) {
  unsigned v = 0;
  for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

bool Sized(std::string_view digits, std::size_t low, std::size_t high) {
  return digits.size() >= low && digits.size() <= high;
}

// A date the host reads as it is written, and that exists.
bool RealDate(unsigned day, unsigned month, unsigned year) {
  return year >= kFirstYear && year <= kLastYear && IsCalendarDate(day, month, year);
}

// Hours and minutes on a clock: H:MM, HH:MM, and either with :00 seconds.
bool ReadClock(const Runs& r, unsigned max_hour, Shape* shape, unsigned* hour, unsigned* minute) {
  // `max_hour` is 23 for a time of day and 99 for a length. Seconds other than 00 are refused,
  // because neither HHMM nor whole minutes could hold them. `hour` and `minute` may be written
  // even when the answer is false; `shape` is not.
  if (r.count < 2 || r.separator[0] != ':' || !Sized(r.digits[0], 1, 2) || r.digits[1].size() != 2)
    return false;
  if (r.count == 3 && (r.separator[1] != ':' || r.digits[2] != "00")) return false;
  *hour = Value(r.digits[0]);
  *minute = Value(r.digits[1]);
  if (*hour > max_hour || *minute > 59) return false;
  *shape = r.count == 3 ? (r.digits[0].size() == 1 ? Shape::kHMmSs : Shape::kHhMmSs)
                        : (r.digits[0].size() == 1 ? Shape::kHMm : Shape::kHhMm);
  return true;
}

// A unit after the digits, in any case: minutes ("90min", "90 m") or hours
// ("2h", "1h30", "1h30m").
bool ReadWithUnit(std::string_view text, Shape* shape, unsigned* hour, unsigned* minute) {
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == 0 || i > 4) return false;
  const unsigned number = Value(text.substr(0, i));
  // The unit in lower case without spaces and dots: "90 Min." leaves "min", and "1 h 30" leaves
  // "h30".
  std::string unit;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] != ' ' && text[k] != '.')
      unit += static_cast<char>(text[k] >= 'A' && text[k] <= 'Z' ? text[k] - 'A' + 'a' : text[k]);
  if (unit == "m" || unit == "min" || unit == "mins" || unit == "minute" || unit == "minutes") {
    *shape = Shape::kMinutesWithUnit;
    *hour = 0, *minute = number;
    return true;
  }
  if (unit == "h" || unit == "hr" || unit == "hrs" || unit == "hour" || unit == "hours") {
    *shape = Shape::kHours;
    *hour = number, *minute = 0;
    return true;
  }
  // 1h30, 1h30m, 1h30min
  if (unit.size() >= 3 && unit[0] == 'h' && IsDigit(unit[1]) && IsDigit(unit[2]) && i <= 2) {
    std::string rest = unit.substr(3);
    if (!rest.empty() && rest != "m" && rest != "min") return false;
    *shape = Shape::kHLetterMm;
    *hour = number;
    *minute = Value(std::string_view(unit).substr(1, 2));
    return *minute <= 59;
  }
  return false;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` in lower case without spaces and dots ("9.30 P.M." is "930pm"
// after the clock): used for the AM/PM mark.
bool CutMeridiem(std::string_view text, std::string_view* clock, bool* pm) {
  // German exports: "9:30 vorm.", "9:30 nachm.".
  for (const char* mark : {"vorm.", "vorm", "nachm.", "nachm"}) {
    const std::size_t n = std::strlen(mark);
    // The text must be longer than the mark, so a mark alone is no time. These marks are matched
    // in lower case only.
    if (text.size() > n && text.compare(text.size() - n, n, mark) == 0) {
      std::size_t end = text.size() - n;
      while (end > 0 && text[end - 1] == ' ') --end;
      *clock = text.substr(0, end);
      *pm = mark[0] == 'n';
      return !clock->empty();
    }
  }
  std::size_t end = text.size();
  std::string mark;
  // Walks back from the end and gathers two letters, each put in front of the one before. For
  // "9.30 P.M." it passes the point, takes m, passes the next point, takes p, and stops with "pm"
  // as the mark and "9.30 " still to trim.
  while (end > 0 && (text[end - 1] == '.' || text[end - 1] == ' ' || Lower(text[end - 1]) == 'm' ||
                     Lower(text[end - 1]) == 'a' || Lower(text[end - 1]) == 'p')) {
    if (text[end - 1] != ' ' && text[end - 1] != '.')
      mark.insert(mark.begin(), Lower(text[end - 1]));
    --end;
    if (mark.size() == 2) break;
  }
  if (mark != "am" && mark != "pm") return false;
  while (end > 0 && text[end - 1] == ' ') --end;
  *clock = text.substr(0, end);
  *pm = mark == "pm";
  return !clock->empty();
}

// A 12-hour time: "9:30 PM", "9:30:00 PM", "9.30pm", "9 PM"; 12 AM is
// midnight, 12 PM noon.
bool ReadTwelveHour(std::string_view text, unsigned* hour, unsigned* minute) {
  std::string_view clock;
  bool pm = false;
  if (!CutMeridiem(text, &clock, &pm)) return false;
  Runs r;
  if (!CutRuns(clock, &r) || !Sized(r.digits[0], 1, 2)) return false;
  *minute = 0;
  if (r.count >= 2) {
    if ((r.separator[0] != ':' && r.separator[0] != '.') || r.digits[1].size() != 2) return false;
    *minute = Value(r.digits[1]);
  }
  if (r.count == 3 && (r.separator[1] != ':' || r.digits[2] != "00")) return false;
  *hour = Value(r.digits[0]);
  // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM is 0, 12 PM is 12 and
  // 9 PM is 21. Hour 0 and hours above 12 have no place on this clock.
  if (*hour < 1 || *hour > 12 || *minute > 59) return false;
  *hour = *hour % 12 + (pm ? 12 : 0);
  return true;
}

// A fraction of a day, as a spreadsheet holds a time or a length: "0." and
// at least three digits (a comma for the point too), a whole number of
// minutes within the rounding of the digits shown.
bool ReadDayFraction(std::string_view text, unsigned* minutes, bool short_too = false) {
  // With `short_too` three characters are enough, as in "0.5"; otherwise it takes five, so that
  // "0.30" is left to the clock reading.
  if (text.size() < (short_too ? 3 : 5) || text[0] != '0' || (text[1] != '.' && text[1] != ','))
    return false;
  double fraction = 0, scale = 1;
  for (std::size_t i = 2; i < text.size(); ++i) {
    if (!IsDigit(text[i]) || i > 21) return false;
    scale /= 10;
    fraction += (text[i] - '0') * scale;
  }
  // "0.395833" gives 569.99952, which is 570 minutes, 09:30. "0.396" gives 570.24, too far from a
  // whole minute, and is refused. "0.99999" rounds to 1440, the next midnight, and is refused too.
  const double exact = fraction * 1440;
  const double whole = static_cast<double>(std::lround(exact));
  // Within a second of a minute, and as near as the digits can say.
  if (exact - whole > 1.0 / 60 || whole - exact > 1.0 / 60 || whole >= 1440) return false;
  *minutes = static_cast<unsigned>(whole);
  return true;
}

bool ReadDuration(std::string_view text, WrittenValue* out, const ValueConventions& conventions) {
  Runs r;
  unsigned hour = 0, minute = 0, fraction = 0;
  // A length may have come out of a spreadsheet as a time of day: "1:30 AM" is 90 minutes. The
  // 12-hour reader goes first, then the fraction, the clock and the unit; `day_fractions` lets
  // short fractions such as "0.5" through.
  if (ReadTwelveHour(text, &hour, &minute)) {
    out->shape = Shape::kTimeOfDay;
  } else if (ReadDayFraction(text, &fraction, conventions.day_fractions)) {
    out->shape = Shape::kDayFraction;
    minute = fraction;
  } else if (!(CutRuns(text, &r) && ReadClock(r, 99, &out->shape, &hour, &minute)) &&
             !ReadWithUnit(text, &out->shape, &hour, &minute)) {
    return false;
  }
  out->meaning.minutes = static_cast<std::int32_t>(hour * 60 + minute);
  if (out->meaning.minutes == 0) return false;  // zero means no length at all
  out->replacement = std::to_string(out->meaning.minutes);
  return true;
}

bool ReadDate(std::string_view text, WrittenValue* out, const ValueConventions& conventions,
              bool* ambiguous);

// The time of a spreadsheet's date and time: after the day number's point,
// or after the date and a space.
bool ReadTimeAfterDate(std::string_view text, const ValueConventions& conventions, unsigned* hour,
                       unsigned* minute, Shape* shape);

bool ReadTime(std::string_view text, WrittenValue* out,
              const ValueConventions& conventions = ValueConventions()) {
  // Where the file's times with a point are not known, none is rewritten:
  // the rewriting would change what the others say.
  if (!conventions.times_known && TimeHintOf(text) != TimeHint::kNone) return false;
  Runs r;
  unsigned hour = 0, minute = 0, fraction = 0;
  // Digits and colons, the common clock, are none of the first three ways
  // (each needs a letter, a point, a comma or a space): straight to the clock.
  bool clock = true;
  for (char c : text) clock = clock && (IsDigit(c) || c == ':');
  if (clock) {
    if (!CutRuns(text, &r) || (r.count >= 2 && !ReadClock(r, 23, &out->shape, &hour, &minute)))
      return false;
    if (r.count == 1) {
      // Only three digits are taken apart, "930" into 9 and 30; four are the host's own form
      // already.
      if (r.digits[0].size() != 3) return false;
      hour = Value(r.digits[0].substr(0, 1));
      minute = Value(r.digits[0].substr(1));
      out->shape = Shape::kHmm;
    }
  } else if (ReadTwelveHour(text, &hour, &minute)) {
    out->shape = Shape::kTwelveHour;
  } else if (ReadDayFraction(text, &fraction, conventions.day_fractions)) {
    out->shape = Shape::kDayFraction;
    hour = fraction / 60, minute = fraction % 60;
  } else if (ReadTimeAfterDate(text, conventions, &hour, &minute, &out->shape)) {
    // A date before it, a clock after.
  } else if (!CutRuns(text, &r) ||
             ((r.count >= 3 || (r.count == 2 && r.separator[0] != '.' && r.separator[0] != 'h')) &&
              !ReadClock(r, 23, &out->shape, &hour, &minute))) {
    return false;
  } else if (r.count == 1) {
    // Three digits: the host reads them right, but people and other
    // programs misread them.
    if (r.digits[0].size() != 3) return false;
    hour = Value(r.digits[0].substr(0, 1));
    minute = Value(r.digits[0].substr(1));
    out->shape = Shape::kHmm;
  } else if (r.count == 2 && (r.separator[0] == '.' || r.separator[0] == 'h')) {
    // "0.50" comes here as 00:50 only while `day_fractions` is off; with it on, the fraction
    // reader above has already taken it as 12:00. Minutes need both digits, so "9.5" is not
    // guessed at.
    if (!Sized(r.digits[0], 1, 2) || r.digits[1].size() != 2) return false;
    hour = Value(r.digits[0]);
    minute = Value(r.digits[1]);
    out->shape = r.separator[0] == '.' ? Shape::kHhDotMm : Shape::kHhLetterMm;
  }
  // Not every branch has checked the range: "975" was cut into 9 and 75 and ends here. Past this
  // line both numbers have at most two digits, which the four characters below count on.
  if (hour > 23 || minute > 59) return false;
  out->meaning.hour = hour;
  out->meaning.minute = minute;
  // Formatted in place: this runs once a line on some files.
  const char hhmm[4] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10),
                        static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
  out->replacement.assign(hhmm, 4);
  return true;
}

// The date of day number `days` counted from 1 March of year 0 (so that
// the leap day ends a year).
void CivilFromDays(long days, unsigned* day, unsigned* month, unsigned* year) {
  // The count falls into eras of 400 years, 146097 days each, and years that start on 1 March.
  // 737427 is era 5 and day 6942 of it, year 19 of the era, day 3 of that year, and so 4 March
  // 2019. `days` must not be negative, since the division cuts towards zero.
  const long era = days / 146097;
  const long doe = days - era * 146097;
  // The three quotients take out the leap days gone by, so that dividing by 365 gives the year of
  // the era, 0 to 399.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  *day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<unsigned>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// A spreadsheet's day number: in the 1900 system day 1 is 1 January 1900
// (and day 60 a 29 February that never was), in the 1904 system day 0 is
// 1 January 1904.
bool DateOfDayNumber(long number, bool system_1904, Meaning* m) {
  // Days from 1 March of year 0 to 30 December 1899 and to 1 January 1904.
  constexpr long k1899Dec30 = 693899, k1904Jan1 = 695361;
  // Number 61 is 1 March 1900, the first day on which a count from 30 December 1899 is right
  // despite the 29 February that never was.
  if (number < 61 && !system_1904) return false;
  // 43528 gives 693899 + 43528 = 737427, which is 4 March 2019. The 1904 system numbers the same
  // day 42066, 1462 less.
  CivilFromDays((system_1904 ? k1904Jan1 : k1899Dec30) + number, &m->day, &m->month, &m->year);
  return true;
}

const char* const kShortMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kWeekdays[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// 1 to 12 for an English month's name or its first three letters (and
// "sept"), else 0.
unsigned MonthOfName(const std::string& word) {
  for (unsigned k = 0; k < 12; ++k) {
    std::string full = kMonthNames[k];
    for (char& c : full) c = Lower(c);
    if (word == full || word == kShortMonths[k] || (k == 8 && word == "sept")) return k + 1;
  }
  return 0;
}

// 0 (Monday) to 6 for a weekday's name or its first three letters, else -1.
int WeekdayOfName(const std::string& word) {
  static const char* const kFull[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                       "friday", "saturday", "sunday"};
  for (int k = 0; k < 7; ++k)
    if (word == kFull[k] || word == kWeekdays[k]) return k;
  return -1;
}

// 0 (Monday) to 6.
int WeekdayOf(unsigned day, unsigned month, unsigned year) {
  // Days from 1 March of year 0, as CivilFromDays counts.
  const long y = static_cast<long>(year) - (month <= 2 ? 1 : 0);
  // The inverse of CivilFromDays: 4 March 2019 is 5 * 146097 + 19 * 365 + 4 - 0 + 3 = 737427 days,
  // and 737429 divides by 7, so the result is 0, a Monday.
  const long era = y / 400;
  const long yoe = y - era * 400;
  const long mp = month > 2 ? month - 3 : month + 9;
  const long doy = (153 * mp + 2) / 5 + day - 1;
  const long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1 March of year 0 was a Wednesday.
  return static_cast<int>((days + 2) % 7);
}

// A two-digit year: 01 to 20 are the years the host accepts.
unsigned ExpandYear(std::string_view digits) {
  // Two-digit years outside 01 to 20 give 0, which RealDate and ReadDateNumbers refuse: "19" is
  // 2019, "21" is nothing.
  if (digits.size() == 4) return Value(digits);
  const unsigned yy = Value(digits);
  return yy >= 1 && yy <= 20 ? 2000 + yy : 0;
}

// "4 Mar 2019", "04-Mar-19", "March 4, 2019", "Mon 4 Mar 2019",
// "Monday, March 4, 2019": English month names, a weekday first if it is
// the date's.
bool ReadMonthName(std::string_view text, Meaning* m) {
  std::string words[5];
  bool number[5] = {false, false, false, false, false};
  int count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '-' || c == ',' || c == '.' || c == '/') {
      ++i;
      continue;
    }
    if (count == 5) return false;
    const bool digit = IsDigit(c);
    std::string& w = words[count];
    // A word ends at a separator or where digits and letters meet, so "4Mar19" gives 4, mar and
    // 19.
    while (i < text.size() && IsDigit(text[i]) == digit && text[i] != ' ' && text[i] != '-' &&
           text[i] != ',' && text[i] != '.' && text[i] != '/') {
      w += Lower(text[i++]);
      if (w.size() > 9) return false;
    }
    number[count++] = digit;
  }
  int first = 0, weekday = -1;
  // Four words are only taken with a weekday in front; the date proper then starts at the second.
  if (count == 4 && !number[0]) {
    weekday = WeekdayOfName(words[0]);
    if (weekday < 0) return false;
    first = 1;
  }
  if (count - first != 3 || !number[first + 2] ||
      (words[first + 2].size() != 2 && words[first + 2].size() != 4))
    return false;
  std::string day, name;
  // One of the first two words is the day and the other the name, in either order. Two numbers are
  // no date with a month's name, and two names have no day.
  if (number[first] && !number[first + 1]) {
    day = words[first], name = words[first + 1];
  } else if (!number[first] && number[first + 1]) {
    name = words[first], day = words[first + 1];
  } else {
    return false;
  }
  // "4th", "1st": an English ordinal's letters after the day.
  if (day.size() > 2) return false;
  m->month = MonthOfName(name);
  m->day = Value(day);
  m->year = ExpandYear(words[first + 2]);
  if (m->month == 0 || !RealDate(m->day, m->month, m->year)) return false;
  // A weekday that does not fit refuses the whole date: "Tue 4 Mar 2019" names a Monday, and which
  // half is wrong cannot be told.
  return weekday < 0 || WeekdayOf(m->day, m->month, m->year) == weekday;
}

std::string Unpadded(const Meaning& m) {
  return std::to_string(m.day) + "/" + std::to_string(m.month) + "/" + std::to_string(m.year);
}

bool ReadDate(std::string_view text, WrittenValue* out, const ValueConventions& conventions,
              bool* ambiguous) {
  *ambiguous = false;
  if (!conventions.Of(DateForm::kHost).known) {
    // The file's dates are month/day/year and no option said so: a date
    // that --date-order mdy would rewrite waits for it.
    ValueConventions named = conventions;
    // A trial reading with month first, only to learn whether a rewrite would follow. Its outcome
    // goes into `ambiguous` and `out` is emptied, so nothing is rewritten while the host's order
    // is open.
    named.SetOrder(DateOrder::kMdy);
    bool unused = false;
    *ambiguous = ReadDate(text, out, named, &unused);
    *out = WrittenValue();
    return false;
  }
  Meaning& m = out->meaning;
  Runs r;
  if (!CutRuns(text, &r)) {
    if (!ReadMonthName(text, &m)) return false;
    out->shape = Shape::kMonthName;
    out->replacement = Unpadded(m);
    return true;
  }
  // Spreadsheet day numbers: five digits, a time of day perhaps after a point.
  if ((r.count == 1 || (r.count == 2 && (r.separator[0] == '.' || r.separator[0] == ','))) &&
      r.digits[0].size() == 5) {
    // The accepted years keep this narrow: in the 1900 system only 36892 to 44196, 1 January 2001
    // to 31 December 2020, pass for dates. A time after the point is dropped here, as the column
    // holds the date alone.
    if (!DateOfDayNumber(static_cast<long>(Value(r.digits[0])), conventions.date_system_1904, &m) ||
        !RealDate(m.day, m.month, m.year))
      return false;
    out->shape = conventions.date_system_1904 ? Shape::kDayNumber1904 : Shape::kDayNumber;
    out->replacement = Unpadded(m);
    return true;
  }
  if (r.count == 1 && r.digits[0].size() == 8) {  // 20190304
    m.year = Value(r.digits[0].substr(0, 4));
    m.month = Value(r.digits[0].substr(4, 2));
    m.day = Value(r.digits[0].substr(6, 2));
    if (!RealDate(m.day, m.month, m.year)) return false;
    // While year-first dates are in doubt, 20190304 may be 4 March or a swapped 3 April and waits;
    // 20190325 has no month 25 and goes on.
    if (!conventions.Of(DateForm::kYearFirst).known && m.day <= 12 && m.month <= 12 &&
        m.day != m.month) {
      *ambiguous = true;
      return false;
    }
    out->shape = Shape::kYyyymmdd;
    // Cut from the text and not from the numbers, so the zeros stay: "04/03/2019".
    out->replacement = std::string(r.digits[0].substr(6, 2)) + "/" +
                       std::string(r.digits[0].substr(4, 2)) + "/" +
                       std::string(r.digits[0].substr(0, 4));
    return true;
  }
  if (r.count != 3 || r.separator[0] != r.separator[1]) return false;
  const char sep = r.separator[0];
  std::string_view day, month, year;
  if (r.digits[0].size() == 4 && Sized(r.digits[1], 1, 2) && Sized(r.digits[2], 1, 2) &&
      (sep == '-' || sep == '/' || sep == '.')) {
    year = r.digits[0], month = r.digits[1], day = r.digits[2];
    out->shape = sep == '-'   ? Shape::kIsoDate
                 : sep == '/' ? Shape::kYearMonthDay
                              : Shape::kYearDotMonthDay;
    if (!conventions.Of(DateForm::kYearFirst).known && Value(day) <= 12 && Value(month) <= 12 &&
        Value(day) != Value(month)) {
      *ambiguous = RealDate(Value(day), Value(month), Value(year));
      return false;
    }
  } else if (sep == '.' && Sized(r.digits[0], 1, 2) && Sized(r.digits[1], 1, 2) &&
             r.digits[2].size() == 4) {
    day = r.digits[0], month = r.digits[1], year = r.digits[2];
    out->shape = Shape::kDayDotMonthYear;
  } else if ((sep == '/' || sep == '-' || sep == '.') && Sized(r.digits[0], 1, 2) &&
             Sized(r.digits[1], 1, 2) &&
             (r.digits[2].size() == 2 || (r.digits[2].size() == 4 && sep == '-'))) {
    // The order of the first two numbers is the file's.
    const bool two = r.digits[2].size() == 2;
    // Two-digit years and dashes keep an order each, since a file can be sure of one and not of
    // the other.
    const ValueConventions::FormOrder& form =
        conventions.Of(two ? DateForm::kTwoDigitYear : DateForm::kDashed);
    std::string_view a = r.digits[0], b = r.digits[1];
    if (!form.known) {
      // None of the form's dates is rewritten: one that reads one way only
      // may be the slip, and its repair would change what the form's dates
      // say for the next run.
      const unsigned y = ExpandYear(r.digits[2]);
      *ambiguous = RealDate(Value(a), Value(b), y) || RealDate(Value(b), Value(a), y);
      return false;
    }
    // After the swap `a` is the day: 03/04/19 read month first becomes 04 and 03.
    if (form.order == DateOrder::kMdy) std::swap(a, b);
    if (form.order == DateOrder::kYmd && two) {
      year = r.digits[0], month = r.digits[1], day = r.digits[2];
    } else {
      day = a, month = b, year = r.digits[2];
    }
    out->shape = two ? Shape::kTwoDigitYear : Shape::kDayMonthYearDashes;
    if (!two && form.order == DateOrder::kMdy) out->shape = Shape::kMonthDayYearDashes;
  } else {
    // "4/3/2019" ends here: slashes and a four-digit year are the host's own form, so there is
    // nothing to rewrite.
    return false;
  }
  m.day = Value(day), m.month = Value(month), m.year = ExpandYear(year);
  if (!RealDate(m.day, m.month, m.year)) return false;
  // Day and month keep the digits they were written with and only the year is filled out, so
  // "04-03-19" becomes "04/03/2019".
  out->replacement = std::string(day) + "/" + std::string(month) + "/" + std::to_string(m.year);
  return true;
}

bool ReadTimeAfterDate(std::string_view text, const ValueConventions& conventions, unsigned* hour,
                       unsigned* minute, Shape* shape) {
  // 43528.395833: a day number and its time.
  std::size_t point = text.find_first_of(".,");
  // Nine characters are five digits, the point and three more, the least ReadDayFraction takes by
  // default. "43528.395833" hands it "0.395833", which is 09:30.
  if (point == 5 && text.size() >= 9) {
    bool digits = true;
    for (std::size_t i = 0; i < text.size(); ++i)
      digits = digits && (i == point || IsDigit(text[i]));
    unsigned minutes = 0;
    if (digits && ReadDayFraction("0." + std::string(text.substr(6)), &minutes)) {
      *hour = minutes / 60, *minute = minutes % 60;
      *shape = Shape::kDayNumberAndTime;
      return true;
    }
    return false;
  }
  // 04/03/2019 09:30, 2019-03-04T09:30:00, 4/3/19 9:30 PM
  std::size_t cut = text.find_first_of(" T");
  // "4/3/19", the shortest date, has six characters. The first space or T makes the cut, so a date
  // with spaces inside, as "4 Mar 2019 09:30", is not taken.
  if (cut == std::string_view::npos || cut < 6) return false;
  std::string_view date = text.substr(0, cut), time = TrimSpaces(text.substr(cut + 1));
  WrittenValue d;
  bool ambiguous = false;
  Runs plain;
  // The host's own form is tested apart, because ReadDate returns false for a date that needs no
  // rewriting.
  const bool host_date = CutRuns(date, &plain) && plain.count == 3 && plain.separator[0] == '/' &&
                         plain.separator[1] == '/' && plain.digits[2].size() == 4;
  // An ambiguous date will do: only the time after it is wanted, and that does not depend on the
  // order of day and month.
  if (!host_date && !ReadDate(date, &d, conventions, &ambiguous) && !ambiguous) return false;
  unsigned minutes = 0;
  Runs r;
  const bool clock = ReadTwelveHour(time, hour, minute) ||
                     (CutRuns(time, &r) && ReadClock(r, 23, shape, hour, minute));
  if (!clock && ReadDayFraction(time, &minutes)) {
    *hour = minutes / 60, *minute = minutes % 60;
  } else if (!clock) {
    return false;
  }
  *shape = Shape::kDateAndTime;
  return true;
}

}  // namespace

// Says which readings a number with a point or comma allows. "9.30" is a clock only, "0.395833" a
// fraction only, and "0.30" both, 00:30 or 07:12. A comma is never a clock, and "9.75" is neither.
TimeHint TimeHintOf(std::string_view text) {
  Runs r;
  if (!CutRuns(text, &r) || r.count != 2 || (r.separator[0] != '.' && r.separator[0] != ','))
    return TimeHint::kNone;
  const bool clock = r.separator[0] == '.' && Sized(r.digits[0], 1, 2) && r.digits[1].size() == 2 &&
                     Value(r.digits[0]) <= 23 && Value(r.digits[1]) <= 59;
  unsigned minutes = 0;
  // "0.00" would be midnight as a fraction too; leaving zero out keeps it a clock.
  const bool fraction = ReadDayFraction(text, &minutes, true) && minutes > 0;
  return clock ? (fraction ? TimeHint::kBoth : TimeHint::kClock)
               : (fraction ? TimeHint::kFraction : TimeHint::kNone);
}

void TimeEvidence::AddTime(std::string_view text) {
  switch (TimeHintOf(text)) {
    case TimeHint::kClock:
      ++clocks_;
      break;
    case TimeHint::kFraction:
      ++fractions_;
      break;
    case TimeHint::kBoth:
    case TimeHint::kNone:
      break;
  }
}

void TimeEvidence::Apply(ValueConventions* conventions) const {
  if (clocks_ > 0 || fractions_ > 0) {
    // Only clocks: short fractions are off and times known. Only fractions: on and known. Both in
    // one file: off and not known, so ReadTime leaves every time with a hint as it is.
    conventions->day_fractions = clocks_ == 0;
    conventions->times_known = clocks_ == 0 || fractions_ == 0;
  } else {
    // No time has told anything, so `day_numbers_` alone settles both.
    conventions->day_fractions = day_numbers_;
    conventions->times_known = day_numbers_;
  }
}

std::string OpenTimeAdvice(std::string_view text) {
  const TimeHint hint = TimeHintOf(text);
  if (hint == TimeHint::kNone) return "";
  Runs r;
  // The results need no test: a hint other than kNone means that CutRuns found two runs. When the
  // text is no fraction `minutes` stays 0, and the fraction's wording is then not used.
  CutRuns(text, &r);
  unsigned minutes = 0;
  ReadDayFraction(text, &minutes, true);
  const std::string clock =
      HourMinute(Value(r.digits[0]), Value(r.digits[1])) + " as hours.minutes";
  const std::string fraction = HourMinute(minutes / 60, minutes % 60) + " as a fraction of a day";
  switch (hint) {
    case TimeHint::kBoth:
      return "it reads both ways, " + clock + " and " + fraction +
             ", and the file's times do not tell which: write HHMM";
    case TimeHint::kClock:
      return "it is " + clock + ", but other times of the file are fractions of a day: write HHMM";
    case TimeHint::kFraction:
    case TimeHint::kNone:
      break;
  }
  return "it is " + fraction + ", but other times of the file are hours.minutes: write HHMM";
}

// The names stand inside sentences, after "is" or "is written" in WrittenAdvice and in brackets in
// a repair's report. There is no default case, so a compiler can point out a shape added without a
// name.
const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kHMm:
      return "H:MM";
    case Shape::kHhMm:
      return "HH:MM";
    case Shape::kHMmSs:
      return "H:MM:SS";
    case Shape::kHhMmSs:
      return "HH:MM:SS";
    case Shape::kMinutesWithUnit:
      return "minutes with a unit";
    case Shape::kHours:
      return "hours";
    case Shape::kHLetterMm:
      return "HhMM";
    case Shape::kTimeOfDay:
      return "a time of day";
    case Shape::kDayFraction:
      return "a fraction of a day";
    case Shape::kTwelveHour:
      return "a 12-hour time";
    case Shape::kHmm:
      return "HMM";
    case Shape::kHhDotMm:
      return "HH.MM";
    case Shape::kHhLetterMm:
      return "HHhMM";
    case Shape::kMonthName:
      return "with the month's name";
    case Shape::kDayNumber:
      return "a spreadsheet day number";
    case Shape::kDayNumber1904:
      return "a spreadsheet day number (1904 date system)";
    case Shape::kYyyymmdd:
      return "YYYYMMDD";
    case Shape::kIsoDate:
      return "an ISO date";
    case Shape::kYearMonthDay:
      return "year/month/day";
    case Shape::kYearDotMonthDay:
      return "year.month.day";
    case Shape::kDayDotMonthYear:
      return "day.month.year";
    case Shape::kTwoDigitYear:
      return "with a two-digit year";
    case Shape::kDayMonthYearDashes:
      return "day-month-year";
    case Shape::kMonthDayYearDashes:
      return "month-day-year";
    case Shape::kDayNumberAndTime:
      return "a spreadsheet day number and time";
    case Shape::kDateAndTime:
      return "a date and time";
    case Shape::kMonthDayYear:
      return "month/day/year";
    case Shape::kNone:
      break;
  }
  return "";
}

// Chooses "is" over "is written" in WrittenAdvice. The shapes listed are those whose name begins
// with "a" or "an", so a new one belongs here if its name does.
bool IsKindOfValue(Shape shape) {
  switch (shape) {
    case Shape::kTimeOfDay:
    case Shape::kDayFraction:
    case Shape::kTwelveHour:
    case Shape::kDayNumber:
    case Shape::kDayNumber1904:
    case Shape::kIsoDate:
    case Shape::kDayNumberAndTime:
    case Shape::kDateAndTime:
      return true;
    default:
      return false;
  }
}

bool IsDayNumber(Shape shape) {
  return shape == Shape::kDayNumber || shape == Shape::kDayNumber1904 ||
         shape == Shape::kDayNumberAndTime;
}

std::string HourMinute(unsigned hour, unsigned minute) {
  // The host's numbers can run up to 65535 each, and what is no clock is spelled out in words
  // instead. With two full 32-bit numbers that takes 34 characters, within the 48.
  char text[48];
  if (hour <= 99 && minute <= 99) {
    std::snprintf(text, sizeof text, "%02u:%02u", hour, minute);
  } else {
    std::snprintf(text, sizeof text, "hour %u, minute %u", hour, minute);
  }
  return text;
}

bool ReadWritten(ValueColumn column, std::string_view text, WrittenValue* out,
                 const ValueConventions& conventions) {
  // `out` is emptied first, so a used one may be handed in; on false it can hold part of a
  // reading. For a date the ambiguity is lost here, and ReadCell and RepairWrittenValues call
  // ReadDate themselves to keep it.
  out->shape = Shape::kNone;
  out->meaning = Meaning();
  out->replacement.clear();
  bool ambiguous = false;
  switch (column) {
    case ValueColumn::kDate:
      return ReadDate(text, out, conventions, &ambiguous);
    case ValueColumn::kTime:
      return ReadTime(text, out, conventions);
    case ValueColumn::kDuration:
      break;
  }
  return ReadDuration(text, out, conventions);
}

CellReading ReadCell(ValueColumn column, std::string_view text,
                     const ValueConventions& conventions) {
  CellReading cell;
  cell.host = HostReading(column, text);
  if (column == ValueColumn::kDate) {
    cell.known = ReadDate(text, &cell.value, conventions, &cell.ambiguous);
  } else {
    cell.known = ReadWritten(column, text, &cell.value, conventions);
  }
  return cell;
}

// The view points into `field` when there was nothing to remove and into `buffer` otherwise, so
// both have to outlive it.
std::string_view FieldAsRepaired(std::string_view field, std::string* buffer) {
  if (field.find('\0') != std::string_view::npos ||
      (field.size() >= 3 && field.compare(0, 3, "\xEF\xBB\xBF") == 0)) {
    buffer->clear();
    // NUL bytes go first, because a byte-order mark they split is whole only afterwards.
    for (char c : field)
      if (c != '\0') *buffer += c;
    std::size_t marks = 0;
    while (buffer->compare(marks, 3, "\xEF\xBB\xBF") == 0) marks += 3;
    buffer->erase(0, marks);
    field = *buffer;
  }
  return TrimSpaces(field);
}

// Gives the numbers in the order written and leaves open which is the day: "04/03/19" is first 4,
// second 3, year 2019. The separators must agree, and a two-digit year outside 01 to 20 fails at
// the end.
bool ReadDateNumbers(std::string_view text, DateNumbers* out) {
  Runs r;
  if (!CutRuns(text, &r) || r.count != 3 || r.separator[0] != r.separator[1] ||
      (r.separator[0] != '/' && r.separator[0] != '-' && r.separator[0] != '.') ||
      !Sized(r.digits[0], 1, 2) || !Sized(r.digits[1], 1, 2) ||
      (r.digits[2].size() != 2 && r.digits[2].size() != 4))
    return false;
  out->first = Value(r.digits[0]);
  out->second = Value(r.digits[1]);
  out->year = ExpandYear(r.digits[2]);
  out->two_digit_year = r.digits[2].size() == 2;
  return out->year != 0;
}

// `first` is the day and `second` the month, though written the other way round: "2019-03-04"
// gives 4 and 3. In the tallies a day/month verdict thus means the date as written, and a
// month/day verdict means swapped.
bool ReadYearFirst(std::string_view text, DateNumbers* out) {
  Runs r;
  if (!CutRuns(text, &r)) return false;
  if (r.count == 1 && r.digits[0].size() == 8) {
    out->year = Value(r.digits[0].substr(0, 4));
    out->second = Value(r.digits[0].substr(4, 2));
    out->first = Value(r.digits[0].substr(6, 2));
  } else if (r.count == 3 && r.separator[0] == r.separator[1] &&
             (r.separator[0] == '/' || r.separator[0] == '-' || r.separator[0] == '.') &&
             r.digits[0].size() == 4 && Sized(r.digits[1], 1, 2) && Sized(r.digits[2], 1, 2)) {
    out->year = Value(r.digits[0]);
    out->second = Value(r.digits[1]);
    out->first = Value(r.digits[2]);
  } else {
    return false;
  }
  out->two_digit_year = false;
  return out->year >= kFirstYear && out->year <= kLastYear;
}

bool ReadDateForm(std::string_view text, DateForm* form, DateNumbers* out) {
  if (ReadYearFirst(text, out)) {
    *form = DateForm::kYearFirst;
    return true;
  }
  if (!ReadDateNumbers(text, out)) return false;
  const char sep = text[text.find_first_of("/-.")];
  if (out->two_digit_year) {
    *form = DateForm::kTwoDigitYear;
  } else if (sep == '/') {
    *form = DateForm::kHost;
  } else if (sep == '-') {
    *form = DateForm::kDashed;
  } else {
    return false;  // day.month.year: one order only
  }
  return true;
}

std::string AmbiguousDateAdvice(std::string_view text) {
  DateNumbers n;
  const bool year_first = ReadYearFirst(text, &n);  // swapped: only those that read both ways
  // "3/4/19" reads both ways, 3 April or 4 March. "4/4/19" is the same date either way and
  // "25/3/19" has one reading only, so they go to the branches below.
  const bool both = (year_first || ReadDateNumbers(text, &n)) && n.first >= 1 && n.first <= 12 &&
                    n.second >= 1 && n.second <= 12 && n.first != n.second;
  if (year_first && both)
    return "date " + Quote(text) + " is year/month/day, " + DateName(n.first, n.second, n.year) +
           ", but the file's dates follow one another day by day only with day and month "
           "swapped (" +
           DateName(n.second, n.first, n.year) +
           "): the sheet's import likely took day/month/year dates for month/day/year; write "
           "them day/month/year in the sheet";
  if (both)
    return "date " + Quote(text) + " reads both ways, " + BothReadings(text) +
           ", and the file's dates do not tell which: give listings fix --date-order dmy or "
           "--date-order mdy";
  // One reading, or the same both ways: the form's order is still not known.
  const bool dmy = RealDate(n.first, n.second, n.year), mdy = RealDate(n.second, n.first, n.year);
  const std::string tail =
      ", but the file's other dates written so do not tell their order: give "
      "listings fix --date-order ";
  if (dmy && mdy)
    return "date " + Quote(text) + " is " + DateName(n.first, n.second, n.year) + " either way" +
           tail + "dmy or --date-order mdy";
  if (mdy)
    return "date " + Quote(text) + " reads only month/day/year, " +
           DateName(n.second, n.first, n.year) + tail + "mdy";
  return "date " + Quote(text) + " reads only day/month/year, " +
         DateName(n.first, n.second, n.year) + tail + "dmy";
}

// Empty when the text is no date in numbers. A number above 12 would leave one of the two names
// empty, so AmbiguousDateAdvice asks only when both can be months.
std::string BothReadings(std::string_view text) {
  DateNumbers n;
  if (!ReadDateNumbers(text, &n)) return "";
  return DateName(n.first, n.second, n.year) + " day/month/year, " +
         DateName(n.second, n.first, n.year) + " month/day/year";
}

// ReadDate leaves slashes with a four-digit year alone, so month-first dates of that form are
// rewritten here: "3/25/2019" becomes "25/3/2019". "3/4/2019" is turned round just the same, so
// the caller must already know that the file is month first.
bool ReadMonthDayYear(std::string_view text, WrittenValue* out) {
  *out = WrittenValue();
  Runs r;
  if (!CutRuns(text, &r) || r.count != 3 || r.separator[0] != '/' || r.separator[1] != '/' ||
      !Sized(r.digits[0], 1, 2) || !Sized(r.digits[1], 1, 2) || r.digits[2].size() != 4)
    return false;
  Meaning& m = out->meaning;
  m.month = Value(r.digits[0]), m.day = Value(r.digits[1]), m.year = Value(r.digits[2]);
  if (!RealDate(m.day, m.month, m.year)) return false;
  out->shape = Shape::kMonthDayYear;
  out->replacement =
      std::string(r.digits[1]) + "/" + std::string(r.digits[0]) + "/" + std::string(r.digits[2]);
  return true;
}

std::string DateName(unsigned day, unsigned month, unsigned year) {
  if (month < 1 || month > kLastMonth) return "";
  return std::to_string(day) + " " + kMonthNames[month - 1] + " " + std::to_string(year);
}

std::string HostReading(ValueColumn column, std::string_view text) {
  switch (column) {
    case ValueColumn::kDuration:
      return std::to_string(ConvertNumber(text).value);
    case ValueColumn::kTime: {
      // The last two digits are the minutes and the rest the hour: 930 is 09:30. The conversion
      // stops at a colon, so "9:30" is 9 and reads as 00:09.
      std::int32_t t = ConvertNumber(text).value;
      return HourMinute(static_cast<std::uint16_t>(t / 100), static_cast<std::uint16_t>(t % 100));
    }
    case ValueColumn::kDate:
      break;
  }
  std::vector<std::string> pieces = DatePieces(text);
  if (pieces.size() < 3) return "";
  unsigned day = static_cast<std::uint16_t>(ConvertNumber(pieces[0]).value);
  unsigned month = static_cast<std::uint16_t>(ConvertNumber(pieces[1]).value);
  unsigned year = static_cast<std::uint16_t>(ConvertNumber(pieces[2]).value);
  if (month < 1 || month > kLastMonth || year < kFirstYear || year > kLastYear || day < 1 ||
      day > kLastDay)
    return "";
  return DateName(day, month, year);
}

std::string WrittenAdvice(ValueColumn column, std::string_view text, const WrittenValue& value) {
  switch (column) {
    case ValueColumn::kDuration:
      return "duration " + Quote(text) + " is read as " + HostReading(column, text) + "; write " +
             value.replacement;
    case ValueColumn::kTime:
      return "time " + Quote(text) + " is read as " + HostReading(column, text) + "; write " +
             value.replacement;
    case ValueColumn::kDate:
      break;
  }
  if (value.shape == Shape::kIsoDate)
    return "date " + Quote(text) + " is an ISO date; the host reads day/month/year: write " +
           value.replacement;
  if (value.shape == Shape::kDayDotMonthYear)
    return "date " + Quote(text) + " is written " + ShapeName(value.shape) +
           "; the host splits dates at \"/\": write " + value.replacement;
  // What was meant, then what the host makes of it.
  const Meaning& m = value.meaning;
  std::string advice = "date " + Quote(text) +
                       (IsKindOfValue(value.shape) ? " is " : " is written ") +
                       ShapeName(value.shape) + ": " + DateName(m.day, m.month, m.year) + "; ";
  std::size_t spans[3][2];
  // Fewer than three pieces leave the host no day, month and year to show. Otherwise its numbers
  // are given as it reads them: "04/03/19" is day 4, month 3, year 19.
  if (DatePieceSpans(text, spans, 3) < 3) {
    advice += "the host splits dates at \"/\"";
  } else {
    std::vector<std::string> pieces = DatePieces(text);
    advice +=
        "the host reads day " +
        std::to_string(static_cast<std::uint16_t>(ConvertNumber(pieces[0]).value)) + ", month " +
        std::to_string(static_cast<std::uint16_t>(ConvertNumber(pieces[1]).value)) + ", year " +
        std::to_string(static_cast<std::uint16_t>(ConvertNumber(pieces[2]).value));
  }
  return advice + ": write " + value.replacement;
}

// False only means that a closer look is needed, not that the value is wrong. For a date,
// "04/03/2019" passes on the slash five from the end, and "04/03/19" fails.
bool ValuePlain(ValueColumn column, std::string_view value) {
  // The common field, as the host reads it, needs no closer look.
  const bool date = column == ValueColumn::kDate;
  // Three digits are a time the host reads right, but ReadTime rewrites them, so they are not
  // plain.
  bool plain = !value.empty() && !(column == ValueColumn::kTime && value.size() == 3);
  for (char c : value) plain = plain && (IsDigit(c) || (date && c == '/'));
  // A date ends in "/" and a four-digit year.
  if (date && plain)
    plain = value.size() >= 5 && value[value.size() - 5] == '/' &&
            value.find('/', value.size() - 4) == std::string_view::npos;
  return plain;
}

// An empty value is not plain, so a line with fewer than three fields never passes.
bool ValuesPlain(std::string_view line, const LineFields& fields) {
  return ValuePlain(ValueColumn::kDate, fields.Value(line, 0)) &&
         ValuePlain(ValueColumn::kTime, fields.Value(line, 1)) &&
         ValuePlain(ValueColumn::kDuration, fields.Value(line, 2));
}

void RepairWrittenValues(std::string* line, ValueRepairs* out,
                         const ValueConventions& conventions) {
  out->count = 0;
  out->ambiguous_date = false;
  const LineFields fields = CutLineFields(*line);
  if (fields.count < 3) return;
  static const ValueColumn kColumns[3] = {ValueColumn::kDate, ValueColumn::kTime,
                                          ValueColumn::kDuration};
  static const char* const kNames[3] = {"date", "time", "duration"};
  struct Found {
    std::size_t begin, size;
    WrittenValue value;
  } found[3];
  bool any[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    const std::string_view value = fields.Value(*line, static_cast<std::size_t>(k));
    if (ValuePlain(kColumns[k], value)) continue;
    if (k == 0) {
      bool ambiguous = false;
      found[k].value = WrittenValue();
      // ReadDate is called directly, as ReadWritten would lose the ambiguity.
      if (!ReadDate(value, &found[k].value, conventions, &ambiguous)) {
        out->ambiguous_date = ambiguous;
        continue;
      }
    } else if (!ReadWritten(kColumns[k], value, &found[k].value, conventions)) {
      continue;
    }
    any[k] = true;
    // The value is a view into `line`, so its offset and the report are taken before any
    // replacing, which could move the text or shift it. The spaces around the value are outside
    // the view and stay.
    found[k].begin = static_cast<std::size_t>(value.data() - line->data());
    found[k].size = value.size();
    ValueRepair& r = out->items[out->count++];
    r.column = kColumns[k];
    r.meaning = found[k].value.meaning;
    r.report = std::string(kNames[k]) + " " + Quote(value) + " (" +
               ShapeName(found[k].value.shape) + ") written " + found[k].value.replacement;
  }
  // From the last column back, so that the earlier offsets hold.
  for (int k = 2; k >= 0; --k)
    if (any[k]) line->replace(found[k].begin, found[k].size, found[k].value.replacement);
}

namespace {

// Whether d/m/y is the day after d0/m0/y0.
bool DayAfter(unsigned d0, unsigned m0, unsigned y0, unsigned d, unsigned m, unsigned y) {
  // A start that is no date is followed by nothing, so it adds no step.
  if (m0 < 1 || m0 > kLastMonth || d0 < 1 || d0 > DaysInMonth(m0, y0)) return false;
  if (++d0 > DaysInMonth(m0, y0)) {
    d0 = 1;
    if (++m0 > kLastMonth) m0 = 1, ++y0;
  }
  return d0 == d && m0 == m && y0 == y;
}

}  // namespace

void DateOrderEvidence::Tally::Add(std::size_t line, unsigned d, unsigned m, unsigned y) {
  // The common line repeats the date before it: it tells nothing new.
  if (d == first && m == second && y == year) return;
  // The pair is tested in both orders. 3/4/2019 then 3/5/2019 is no step day first, 3 April to 3
  // May, but is one month first, 4 to 5 March. Both tests need the old date, so it is replaced
  // only after them.
  dmy_steps += DayAfter(first, second, year, d, m, y);
  mdy_steps += DayAfter(second, first, year, m, d, y);
  first = d, second = m, year = y;
  // A number past any day makes no date at all.
  if (m > kLastMonth && m <= kLastDay && d >= 1 && d <= kLastMonth && mdy_only == 0)
    mdy_only = line;
  if (d > kLastMonth && d <= kLastDay && m >= 1 && m <= kLastMonth && dmy_only == 0)
    dmy_only = line;
  // Counts dates that change meaning with the order; ReadingOf takes any of them without a verdict
  // as doubt.
  if (d >= 1 && d <= 12 && m >= 1 && m <= 12 && d != m) ++both_ways;
}

DateOrderEvidence::Verdict DateOrderEvidence::Tally::Decide() const {
  // Dates that follow one another day by day in one order outweigh one
  // date that can only be the other: that one is a slip.
  if (mdy_only != 0 && mdy_steps >= dmy_steps) return Verdict::kMdy;
  // Without a date that settles it, month first needs at least two steps and more than double the
  // other side: 5 against 2 will do, 4 against 2 will not.
  if (mdy_steps >= 2 && mdy_steps > 2 * dmy_steps) return Verdict::kMdy;
  // Tested after the month-first cases, so with one date of each kind and equal steps month first
  // wins.
  if (dmy_only != 0 && dmy_steps >= mdy_steps) return Verdict::kDmy;
  // The host's own order needs less: one day after another, and none the
  // other way.
  if ((dmy_steps >= 1 && mdy_steps == 0) || (dmy_steps >= 2 && dmy_steps > 2 * mdy_steps))
    return Verdict::kDmy;
  return Verdict::kUnknown;
}

void DateOrderEvidence::AddNumbers(std::size_t line, unsigned first, unsigned second,
                                   unsigned year) {
  tallies_[static_cast<std::size_t>(DateForm::kHost)].Add(line, first, second, year);
}

bool DateOrderEvidence::AddText(std::size_t line, std::string_view text) {
  DateForm form;
  DateNumbers n;
  if (!ReadDateForm(text, &form, &n)) return false;
  Add(line, text, form, n);
  return true;
}

void DateOrderEvidence::Add(std::size_t line, std::string_view text, DateForm form,
                            const DateNumbers& n) {
  // A year-first date that reads one way only is read so whatever the
  // others say (an import that swaps day and month cannot have made it):
  // only those that read both ways tell whether the others were swapped.
  if (form == DateForm::kYearFirst &&
      !(n.first >= 1 && n.first <= 12 && n.second >= 1 && n.second <= 12 && n.first != n.second))
    return;
  Tally& t = tallies_[static_cast<std::size_t>(form)];
  t.Add(line, n.first, n.second, n.year);
  // Kept for the message of Why: the text of the first date that can only be month first, whose
  // line Tally::Add has just noted.
  if (t.mdy_only == line && t.mdy_only_text.empty()) t.mdy_only_text.assign(text);
}

void DateOrderEvidence::AddAfterFix(std::size_t line, std::string_view text,
                                    const ValueConventions& conventions) {
  DateForm form;
  DateNumbers n;
  // The tally is of the file as it stands after the repairs: the host's own form counts as
  // written, a date that ReadDate rewrites by its meaning, and another by what the host makes of
  // it, if it accepts it.
  const bool numbers = ReadDateForm(text, &form, &n);
  if (numbers && form == DateForm::kHost) {
    Add(line, text, form, n);
    return;
  }
  WrittenValue meant;
  bool ambiguous = false;
  if (ReadDate(text, &meant, conventions, &ambiguous)) {
    AddNumbers(line, meant.meaning.day, meant.meaning.month, meant.meaning.year);
    return;
  }
  // fix leaves it as it is: the host reads what it reads of it ("3x/4/2019"
  // as 3/4/2019), as it does once the record is good.
  RecordCheck host;
  if (CheckDate(TrimSpaces(text), &host) == RecordError::kNone)
    AddNumbers(line, host.day, host.month, host.year);
}

DateOrderEvidence::Verdict DateOrderEvidence::Decide(DateForm form) const {
  return Of(form).Decide();
}

std::size_t DateOrderEvidence::both_ways(DateForm form) const {
  return Of(form).both_ways;
}

std::string DateOrderEvidence::Why(DateForm form) const {
  const Tally& t = Of(form);
  // This is Decide's first test again and has to change with it; the answer makes sense only after
  // Decide has said kMdy.
  if (t.mdy_only != 0 && t.mdy_steps >= t.dmy_steps)
    return "line " + std::to_string(t.mdy_only) + " has " + Quote(t.mdy_only_text) +
           ", which can only be month/day/year";
  return "its dates follow one another day by day only when read month/day/year";
}

ValueConventions ReadingOf(const DateOrderEvidence& written, bool name_month_first) {
  ValueConventions c;
  for (DateForm form : {DateForm::kTwoDigitYear, DateForm::kDashed}) {
    switch (written.Decide(form)) {
      case DateOrderEvidence::Verdict::kMdy:
        // Month first is a verdict on the evidence, not leave to use it: without
        // `name_month_first` the form is marked not known, and ReadDate rewrites none of its
        // dates.
        if (name_month_first)
          c.Of(form).order = DateOrder::kMdy;
        else
          c.Of(form).known = false;
        break;
      case DateOrderEvidence::Verdict::kDmy:
        break;
      case DateOrderEvidence::Verdict::kUnknown:
        // Without a verdict the form is still usable if no date in it changes meaning with the
        // order.
        c.Of(form).known = written.both_ways(form) == 0;
        break;
    }
  }
  // Month first means here that year-first dates follow one another only with day and month
  // swapped, so none that reads both ways is to be rewritten.
  c.Of(DateForm::kYearFirst).known =
      written.Decide(DateForm::kYearFirst) != DateOrderEvidence::Verdict::kMdy;
  return c;
}

void ApplyHostOrder(const DateOrderEvidence& after, bool name_month_first,
                    ValueConventions* conventions) {
  if (after.Decide(DateForm::kHost) != DateOrderEvidence::Verdict::kMdy) return;
  if (name_month_first) {
    conventions->SetOrder(DateOrder::kMdy);
  } else {
    // ReadDate asks this before anything else, so every date of the file waits, whatever its form.
    conventions->Of(DateForm::kHost).known = false;
  }
}

namespace {

TextEncoding ScanEncoding(std::string_view bytes) {
  // ASCII a word at a time: the common file is looked at this way only.
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  // A high bit in one of the eight bytes ends the fast pass, and the byte loop takes over at the
  // start of that word. memcpy reads the word at any alignment.
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    i += 8;
  }
  bool multibyte = false, invalid = false;
  while (i < n) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t seen = 0;
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(bytes, i, &seen, &code);
    if (length == 0) {
      invalid = true;
      // `seen` is at least 1, so the scan moves on past a broken sequence.
      i += seen;
    } else {
      // A byte-order mark is no text (fix removes it).
      multibyte = multibyte || code != 0xFEFF;
      i += length;
    }
    if (invalid && multibyte) return TextEncoding::kMixed;
  }
  // A text whose only sequences are byte-order marks counts as ASCII.
  return multibyte ? TextEncoding::kUtf8 : invalid ? TextEncoding::kCp1252 : TextEncoding::kAscii;
}

}  // namespace

TextEncoding FindTextEncoding(std::string_view bytes) {
  const TextEncoding found = ScanEncoding(bytes);
  // fix removes NUL bytes first: a sequence they split is whole after.
  if (found == TextEncoding::kAscii || found == TextEncoding::kUtf8 ||
      bytes.find('\0') == std::string_view::npos)
    return found;
  // 0xC3 0x00 0xA9 is two broken pieces at first and one valid character once the NUL is gone, so
  // the scan is run again without them.
  std::string kept;
  kept.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\0') kept += c;
  return ScanEncoding(kept);
}

// False for plain ASCII as well as for broken UTF-8. `missing` gets the first character without a
// Windows-1252 byte, or 0, and may be set although a later byte makes the answer false. A
// byte-order mark counts as a character here, unlike in ScanEncoding.
bool IsUtf8Text(std::string_view text, char32_t* missing) {
  *missing = 0;
  bool multibyte = false;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t seen = 0;
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text, i, &seen, &code);
    if (length == 0) return false;
    multibyte = true;
    if (*missing == 0 && Cp1252Byte(code) < 0) *missing = code;
    i += length;
  }
  return multibyte;
}

// Looser than ValuePlain: empty values pass and a duration may have a sign, as neither is a way of
// writing that would be rewritten. The date is not looked at.
bool TimeAndDurationPlain(std::string_view line, const LineFields& fields) {
  std::string_view time = fields.Value(line, 1), duration = fields.Value(line, 2);
  if (time.size() == 3) return false;
  for (char c : time)
    if (!IsDigit(c)) return false;
  if (!duration.empty() && (duration[0] == '-' || duration[0] == '+')) duration.remove_prefix(1);
  for (char c : duration)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace listings_cli
