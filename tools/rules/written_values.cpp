#include "written_values.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "library_rules.h"

namespace listings_cli {

namespace {

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// `text` cut into runs of digits and the single bytes between them, e.g.
// "09:30:00" is 09 : 30 : 00. False when two separators meet, or there are
// more than three runs.
struct Runs {
  int count = 0;
  std::string_view digits[3];
  char separator[2] = {0, 0};  // after runs 0 and 1
};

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

std::string Quote(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Hours and minutes on a clock: H:MM, HH:MM, and either with :00 seconds.
bool ReadClock(const Runs& r, unsigned max_hour, const char** shape, unsigned* hour,
               unsigned* minute) {
  if (r.count < 2 || r.separator[0] != ':' || !Sized(r.digits[0], 1, 2) || r.digits[1].size() != 2)
    return false;
  if (r.count == 3 && (r.separator[1] != ':' || r.digits[2] != "00")) return false;
  *hour = Value(r.digits[0]);
  *minute = Value(r.digits[1]);
  if (*hour > max_hour || *minute > 59) return false;
  *shape = r.count == 3 ? (r.digits[0].size() == 1 ? "H:MM:SS" : "HH:MM:SS")
                        : (r.digits[0].size() == 1 ? "H:MM" : "HH:MM");
  return true;
}

// A unit after the digits, in any case: minutes ("90min", "90 m") or hours
// ("2h", "1h30", "1h30m").
bool ReadWithUnit(std::string_view text, const char** shape, unsigned* hour, unsigned* minute) {
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == 0 || i > 4) return false;
  const unsigned number = Value(text.substr(0, i));
  std::string unit;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] != ' ' && text[k] != '.')
      unit += static_cast<char>(text[k] >= 'A' && text[k] <= 'Z' ? text[k] - 'A' + 'a' : text[k]);
  if (unit == "m" || unit == "min" || unit == "mins" || unit == "minute" || unit == "minutes") {
    *shape = "minutes with a unit";
    *hour = 0, *minute = number;
    return true;
  }
  if (unit == "h" || unit == "hr" || unit == "hrs" || unit == "hour" || unit == "hours") {
    *shape = "hours";
    *hour = number, *minute = 0;
    return true;
  }
  // 1h30, 1h30m, 1h30min
  if (unit.size() >= 3 && unit[0] == 'h' && IsDigit(unit[1]) && IsDigit(unit[2]) && i <= 2) {
    std::string rest = unit.substr(3);
    if (!rest.empty() && rest != "m" && rest != "min") return false;
    *shape = "HhMM";
    *hour = number;
    *minute = Value(std::string_view(unit).substr(1, 2));
    return *minute <= 59;
  }
  return false;
}

bool ReadDuration(std::string_view text, WrittenValue* out) {
  Runs r;
  unsigned hour = 0, minute = 0;
  if (!(CutRuns(text, &r) && ReadClock(r, 99, &out->shape, &hour, &minute)) &&
      !ReadWithUnit(text, &out->shape, &hour, &minute))
    return false;
  out->meaning.minutes = static_cast<std::int32_t>(hour * 60 + minute);
  if (out->meaning.minutes == 0) return false;  // zero means no length at all
  out->replacement = std::to_string(out->meaning.minutes);
  return true;
}

bool ReadTime(std::string_view text, WrittenValue* out) {
  Runs r;
  if (!CutRuns(text, &r)) return false;
  unsigned hour = 0, minute = 0;
  if (r.count == 1) {
    // Three digits: the host reads them right, but people and other
    // programs misread them.
    if (r.digits[0].size() != 3) return false;
    hour = Value(r.digits[0].substr(0, 1));
    minute = Value(r.digits[0].substr(1));
    out->shape = "HMM";
  } else if (r.count == 2 && (r.separator[0] == '.' || r.separator[0] == 'h')) {
    if (!Sized(r.digits[0], 1, 2) || r.digits[1].size() != 2) return false;
    hour = Value(r.digits[0]);
    minute = Value(r.digits[1]);
    out->shape = r.separator[0] == '.' ? "HH.MM" : "HHhMM";
  } else if (!ReadClock(r, 23, &out->shape, &hour, &minute)) {
    return false;
  }
  if (hour > 23 || minute > 59) return false;
  out->meaning.hour = hour;
  out->meaning.minute = minute;
  // Formatted in place: this runs once a line on some files.
  const char hhmm[4] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10),
                        static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
  out->replacement.assign(hhmm, 4);
  return true;
}

bool ReadDate(std::string_view text, WrittenValue* out) {
  Runs r;
  if (!CutRuns(text, &r) || r.count != 3 || r.separator[0] != r.separator[1]) return false;
  std::string_view day, month, year;
  if (r.separator[0] == '-' && r.digits[0].size() == 4 && Sized(r.digits[1], 1, 2) &&
      Sized(r.digits[2], 1, 2)) {
    year = r.digits[0], month = r.digits[1], day = r.digits[2];
    out->shape = "an ISO date";
  } else if (r.separator[0] == '.' && Sized(r.digits[0], 1, 2) && Sized(r.digits[1], 1, 2) &&
             r.digits[2].size() == 4) {
    day = r.digits[0], month = r.digits[1], year = r.digits[2];
    out->shape = "day.month.year";
  } else {
    return false;
  }
  Meaning& m = out->meaning;
  m.day = Value(day), m.month = Value(month), m.year = Value(year);
  if (!RealDate(m.day, m.month, m.year)) return false;
  out->replacement = std::string(day) + "/" + std::string(month) + "/" + std::string(year);
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string HourMinute(unsigned hour, unsigned minute) {
  char text[48];
  if (hour <= 99 && minute <= 99) {
    std::snprintf(text, sizeof text, "%02u:%02u", hour, minute);
  } else {
    std::snprintf(text, sizeof text, "hour %u, minute %u", hour, minute);
  }
  return text;
}

bool ReadWritten(ValueColumn column, std::string_view text, WrittenValue* out) {
  out->shape = nullptr;
  out->meaning = Meaning();
  out->replacement.clear();
  switch (column) {
    case ValueColumn::kDate:
      return ReadDate(text, out);
    case ValueColumn::kTime:
      return ReadTime(text, out);
    case ValueColumn::kDuration:
      break;
  }
  return ReadDuration(text, out);
}

bool ReadMonthDayYear(std::string_view text, WrittenValue* out) {
  *out = WrittenValue();
  Runs r;
  if (!CutRuns(text, &r) || r.count != 3 || r.separator[0] != '/' || r.separator[1] != '/' ||
      !Sized(r.digits[0], 1, 2) || !Sized(r.digits[1], 1, 2) || r.digits[2].size() != 4)
    return false;
  Meaning& m = out->meaning;
  m.month = Value(r.digits[0]), m.day = Value(r.digits[1]), m.year = Value(r.digits[2]);
  if (!RealDate(m.day, m.month, m.year)) return false;
  out->shape = "month/day/year";
  out->replacement =
      std::string(r.digits[1]) + "/" + std::string(r.digits[0]) + "/" + std::string(r.digits[2]);
  return true;
}

std::string DateName(unsigned day, unsigned month, unsigned year) {
  if (month < 1 || month > 12) return "";
  return std::to_string(day) + " " + kMonthNames[month - 1] + " " + std::to_string(year);
}

std::string HostReading(ValueColumn column, std::string_view text) {
  switch (column) {
    case ValueColumn::kDuration:
      return std::to_string(ConvertNumber(text).value);
    case ValueColumn::kTime: {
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
  if (month < 1 || month > 12 || year < 2001 || year > 2020 || day < 1 || day > 31) return "";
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
  if (std::strcmp(value.shape, "an ISO date") == 0)
    return "date " + Quote(text) + " is an ISO date; the host reads day/month/year: write " +
           value.replacement;
  return "date " + Quote(text) + " is written " + value.shape +
         "; the host splits dates at \"/\": write " + value.replacement;
}

void RepairWrittenValues(std::string* line, ValueRepairs* out) {
  out->count = 0;
  std::size_t begin[3], end[3];
  std::size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    std::size_t tab = line->find('\t', at);
    if (tab == std::string::npos && k < 2) return;
    begin[k] = at;
    end[k] = tab == std::string::npos ? line->size() : tab;
    at = end[k] + 1;
  }
  static const ValueColumn kColumns[3] = {ValueColumn::kDate, ValueColumn::kTime,
                                          ValueColumn::kDuration};
  static const char* const kNames[3] = {"date", "time", "duration"};
  struct Found {
    std::size_t begin, size;
    WrittenValue value;
  } found[3];
  bool any[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    std::string_view field(line->data() + begin[k], end[k] - begin[k]);
    std::string_view value = Trim(field);
    // The common field, as the host reads it, needs no closer look.
    bool plain = !value.empty() && !(k == 1 && value.size() == 3);
    for (char c : value) plain = plain && (IsDigit(c) || (k == 0 && c == '/'));
    if (plain || !ReadWritten(kColumns[k], value, &found[k].value)) continue;
    any[k] = true;
    found[k].begin = static_cast<std::size_t>(value.data() - line->data());
    found[k].size = value.size();
    ValueRepair& r = out->items[out->count++];
    r.column = kColumns[k];
    r.meaning = found[k].value.meaning;
    r.report = std::string(kNames[k]) + " " + Quote(value) + " (" + found[k].value.shape +
               ") written " + found[k].value.replacement;
  }
  // From the last column back, so that the earlier offsets hold.
  for (int k = 2; k >= 0; --k)
    if (any[k]) line->replace(found[k].begin, found[k].size, found[k].value.replacement);
}

bool TimeAndDurationPlain(std::string_view line) {
  const std::size_t tab1 = line.find('\t');
  if (tab1 == std::string_view::npos) return true;
  const std::size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos) return true;
  std::size_t tab3 = line.find('\t', tab2 + 1);
  if (tab3 == std::string_view::npos) tab3 = line.size();
  std::string_view time = Trim(line.substr(tab1 + 1, tab2 - tab1 - 1));
  std::string_view duration = Trim(line.substr(tab2 + 1, tab3 - tab2 - 1));
  if (time.size() == 3) return false;
  for (char c : time)
    if (c == ':' || c == '.' || c == 'h') return false;
  if (!duration.empty() && (duration[0] == '-' || duration[0] == '+')) duration.remove_prefix(1);
  for (char c : duration)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace listings_cli
