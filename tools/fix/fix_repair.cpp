#include "fix_repair.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "text_encoding.h"
#include "listings_file.h"
#include "message_words.h"
#include "record_check.h"
#include "written_values.h"

namespace listings_cli {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kBlankLineRemoved[] = "blank line removed";
constexpr std::size_t kReleaseStep = 4 << 20;  // input bytes passed between releases

struct Range {
  std::size_t begin, end;
};

// A field's value, cut by the rules' one field cut.
Range ValueOf(const LineField& field) {
  return {field.begin, field.end};
}

std::uint32_t ConvertNumber(const std::string& s, Range r) {
  return static_cast<std::uint32_t>(
      listings_cli::ConvertNumber(std::string_view(s).substr(r.begin, r.end - r.begin)).value);
}

// A cell of the line in quotes, escaped for a terminal.
std::string QuoteCell(const std::string& s, Range r) {
  return Quote(EscapeForTerminal(s.substr(r.begin, r.end - r.begin)));
}

const char* OrderName(DateOrder order) {
  switch (order) {
    case DateOrder::kMdy:
      return "month/day/year";
    case DateOrder::kYmd:
      return "year/month/day";
    case DateOrder::kDmy:
      break;
  }
  return "day/month/year";
}

// What the library makes of a line of seven fields (fewer: the missing ones
// empty): whether it reads a good record, and if not, why. An impossible calendar
// date is no error to the library; it is named in *doubt.
bool Validate(const std::string& c, const LineFields& fields, RecordError* kind, std::string* why,
              std::string* doubt) {
  Range f[5];
  std::string_view values[5];
  for (std::size_t i = 0; i < 5; ++i) {
    f[i] = i < fields.count ? ValueOf(fields.f[i]) : Range{c.size(), c.size()};
    values[i] = std::string_view(c).substr(f[i].begin, f[i].end - f[i].begin);
  }
  static const char* const kColumnNames[5] = {"date", "time", "duration", "text", "text"};
  const RecordCheck check = CheckRecord(values);
  *kind = check.error;
  switch (check.error) {
    case RecordError::kNone:
      if (!check.calendar_date) *doubt = "date " + QuoteCell(c, f[0]) + " does not exist";
      return true;
    case RecordError::kFieldsMissing: {
      int i = 0;
      while ((check.empty_columns & (1 << i)) == 0) ++i;
      *why = "column " + std::to_string(i + 1) + " (" + kColumnNames[i] + ") is empty";
      break;
    }
    case RecordError::kTimeTooShort:
      *why = "time " + QuoteCell(c, f[1]) + " is shorter than three characters";
      break;
    case RecordError::kDateFormat:
      *why = "date " + QuoteCell(c, f[0]) + " is not day/month/year";
      break;
    case RecordError::kInvalidMonth:
      *why = "month " + std::to_string(check.month) + " in " + QuoteCell(c, f[0]) +
             "; dates are day/month/year (--date-order names another order)";
      break;
    case RecordError::kInvalidYear:
      *why = "year " + std::to_string(check.year) + " in " + QuoteCell(c, f[0]) + " is outside " +
             kAcceptedYears + ", the years the host accepts";
      break;
    case RecordError::kInvalidDay:
      *why = "day " + std::to_string(check.day) + " in " + QuoteCell(c, f[0]) +
             " is outside 1 to " + std::to_string(kLastDay);
      break;
    case RecordError::kZeroDuration:
      *why = "duration " + QuoteCell(c, f[2]) + " is read as zero";
      break;
  }
  return false;
}

// How one line comes out of the repairs.
struct LineRepair {
  // Clears it for the next line, keeping what it has allocated.
  void Reset() {
    content.clear();
    fixes.clear();
    not_fixed.clear();
    misread = 0;
    ambiguous = utf8_left = false;
    date_options = nullptr;
    blank = broken = good = false;
    time_set = date_set = converted = duration_set = false;
    time_not_fixed = false;
  }
  std::string content;  // without the line end
  bool blank = false;   // nothing left: the line is dropped
  bool broken = false;  // fewer than five or more than seven fields
  bool good = false;    // predicted to read as a good record
  std::vector<std::string> fixes;
  std::vector<std::string> not_fixed;
  std::size_t misread = 0;             // of not_fixed, values the host reads otherwise than meant
  bool ambiguous = false;              // a date whose order the file's dates do not settle
  const char* date_options = nullptr;  // the options that would rewrite it
  bool utf8_left = false;              // UTF-8 text left as it is
  bool time_set = false, date_set = false, converted = false, duration_set = false;
  bool time_not_fixed = false;  // a repair of the time said why it is not made
  std::uint16_t hour = 0, minute = 0, day = 0, month = 0, year = 0;
  std::int32_t duration = 0;
};

struct Context {
  std::string_view bytes;
  const FixSettings& settings;
  const LineTable& lines;
  // Of the first NUL byte, found when a line with one is first repaired
  // (a file without one is not looked through for it):
  mutable bool nul_found = false;
  mutable std::size_t first_nul_line = 0;   // 0-based
  mutable std::size_t bytes_after_nul = 0;  // text the host newly reads after it
  void FindFirstNul() const {
    if (nul_found) return;
    nul_found = true;
    const std::size_t first_nul = bytes.find('\0');
    first_nul_line = lines.LineOf(first_nul);
    std::size_t later_nuls = 0;
    for (std::size_t i = first_nul + 1; i < bytes.size(); ++i) later_nuls += bytes[i] == '\0';
    bytes_after_nul = bytes.size() - first_nul - 1 - later_nuls;
  }
};

// A time H:MM or HH:MM of a real time of day, as HHMM; `t` is the value.
bool RepairTime(std::string& c, Range t, LineRepair* r) {
  std::size_t n = t.end - t.begin;
  const void* found = std::memchr(c.data() + t.begin, ':', n);
  if (found == nullptr) return false;
  std::size_t colon = static_cast<std::size_t>(static_cast<const char*>(found) - c.data());
  std::size_t hour_digits = colon - t.begin;
  if ((hour_digits != 1 && hour_digits != 2) || n != hour_digits + 3) return false;
  for (std::size_t i = t.begin; i < t.end; ++i)
    if (i != colon && !IsDigit(c[i])) return false;
  unsigned hour = 0;
  for (std::size_t i = t.begin; i < colon; ++i)
    hour = hour * 10 + static_cast<unsigned>(c[i] - '0');
  unsigned minute = static_cast<unsigned>((c[colon + 1] - '0') * 10 + (c[colon + 2] - '0'));
  if (hour > 23 || minute > 59) {
    r->not_fixed.push_back("time " + QuoteCell(c, t) + " is not a time of day");
    r->time_not_fixed = true;
    return false;
  }
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02u%02u", hour, minute);
  r->fixes.push_back("time " + QuoteCell(c, t) + " written " + hhmm);
  c.replace(t.begin, n, hhmm);
  r->time_set = true;
  r->hour = static_cast<std::uint16_t>(hour);
  r->minute = static_cast<std::uint16_t>(minute);
  return true;
}

// A date in the order the person named, rewritten day/month/year; `d` is
// the value.
void RepairDateOrder(std::string& c, Range d, DateOrder order, LineRepair* r) {
  Range p[3];
  int count = 0;
  std::size_t i = d.begin;
  bool shape = d.begin < d.end;
  while (shape && count < 3) {
    std::size_t j = i;
    while (j < d.end && IsDigit(c[j])) ++j;
    if (j == i || j - i > 4) shape = false;
    p[count++] = {i, j};
    if (count < 3) {
      if (j >= d.end || c[j] != '/') shape = false;
      i = j + 1;
    } else if (j != d.end) {
      shape = false;
    }
  }
  if (!shape) {
    r->not_fixed.push_back("date " + QuoteCell(c, d) + " is not three numbers " + OrderName(order));
    return;
  }
  Range dp, mp, yp;
  if (order == DateOrder::kMdy) {
    mp = p[0], dp = p[1], yp = p[2];
  } else {
    yp = p[0], mp = p[1], dp = p[2];
  }
  unsigned day = ConvertNumber(c, dp), month = ConvertNumber(c, mp), year = ConvertNumber(c, yp);
  std::string as_read = QuoteCell(c, d) + " (" + OrderName(order) + ")";
  if (month < 1 || month > kLastMonth) {
    r->not_fixed.push_back("month " + std::to_string(month) + " in " + as_read);
    return;
  }
  if (year < kFirstYear || year > kLastYear) {
    r->not_fixed.push_back("year " + std::to_string(year) + " in " + as_read + " is outside " +
                           std::string(kAcceptedYears) + ", the years the host accepts");
    return;
  }
  if (day < 1 || day > DaysInMonth(month, year)) {
    r->not_fixed.push_back("date " + as_read + " does not exist");
    return;
  }
  std::string written = c.substr(dp.begin, dp.end - dp.begin) + "/" +
                        c.substr(mp.begin, mp.end - mp.begin) + "/" +
                        c.substr(yp.begin, yp.end - yp.begin);
  r->date_set = true;
  r->day = static_cast<std::uint16_t>(day);
  r->month = static_cast<std::uint16_t>(month);
  r->year = static_cast<std::uint16_t>(year);
  if (written == c.substr(d.begin, d.end - d.begin)) return;
  r->fixes.push_back("date " + as_read + " written " + written);
  c.replace(d.begin, d.end - d.begin, written);
}

// A date of a month/day/year file that no --date-order named, the order
// of its form found from `why`.
std::string MonthDayYearAdvice(const std::string& why, std::string_view date) {
  const std::string quoted = "date \"" + EscapeForTerminal(std::string(date)) + "\"";
  DateNumbers n;
  ReadDateNumbers(date, &n);
  if (n.first != n.second && n.first <= kLastMonth && n.second <= kLastMonth)
    return quoted + " reads both ways, and the file writes dates month/day/year (" + why +
           "): give --date-order mdy";
  const std::string file = "the file writes dates month/day/year (" + why + ")";
  if (n.first > kLastMonth)
    return quoted + " reads only day/month/year, " + DateName(n.first, n.second, n.year) +
           ", but " + file + ": correct it in the sheet";
  return quoted + " is " + DateName(n.second, n.first, n.year) +
         (n.first == n.second ? " either way" : " month/day/year") + ", and " + file +
         ": give --date-order mdy";
}

// A date fix would rewrite into the host's form while the file's dates in
// that form are month/day/year: it waits for --date-order mdy.
std::string HostOrderAdvice(const FixSettings& settings, std::string_view date) {
  ValueConventions mdy;
  mdy.SetOrder(DateOrder::kMdy);
  mdy.date_system_1904 = settings.date_system_1904;
  WrittenValue meant;
  ReadWritten(ValueColumn::kDate, date, &meant, mdy);
  return "date \"" + EscapeForTerminal(std::string(date)) +
         "\" is left as it is: the file writes dates month/day/year (" +
         settings.dates_after.Why() + "): --date-order mdy writes " + meant.replacement;
}

// Dates, times and durations written as people write them, in the digits
// the host reads as meant.
bool RepairValuesAsWritten(const FixSettings& settings, LineRepair* r) {
  ValueRepairs values;
  RepairWrittenValues(&r->content, &values, ConventionsOf(settings));
  if (values.ambiguous_date) {
    const std::string_view content = r->content;
    const LineField first = CutCell(content, 0).field;
    const std::string_view date = content.substr(first.begin, first.end - first.begin);
    DateForm form = DateForm::kHost;
    DateNumbers n;
    const bool numbers = ReadDateForm(date, &form, &n) && form != DateForm::kYearFirst;
    if (HostMonthFirst(settings)) {
      r->not_fixed.push_back(numbers ? MonthDayYearAdvice(settings.dates_after.Why(), date)
                                     : HostOrderAdvice(settings, date));
      r->date_options = "--date-order mdy";
    } else if (numbers && settings.dates_written.Decide(form) == DateOrderEvidence::Verdict::kMdy) {
      r->not_fixed.push_back(MonthDayYearAdvice(settings.dates_written.Why(form), date));
      r->date_options = "--date-order mdy";
    } else {
      r->not_fixed.push_back(AmbiguousDateAdvice(date));
      // Year first: the import lost the meaning; the sheet must give it.
      if (numbers) r->date_options = "--date-order dmy or --date-order mdy";
    }
    ++r->misread;
    r->ambiguous = true;
  }
  for (int k = 0; k < values.count; ++k) {
    const ValueRepair& v = values.items[k];
    r->fixes.push_back(v.report);
    const Meaning& m = v.meaning;
    switch (v.column) {
      case ValueColumn::kDate:
        r->date_set = true;
        r->day = static_cast<std::uint16_t>(m.day);
        r->month = static_cast<std::uint16_t>(m.month);
        r->year = static_cast<std::uint16_t>(m.year);
        break;
      case ValueColumn::kTime:
        r->time_set = true;
        r->hour = static_cast<std::uint16_t>(m.hour);
        r->minute = static_cast<std::uint16_t>(m.minute);
        break;
      case ValueColumn::kDuration:
        r->duration_set = true;
        r->duration = m.minutes;
        break;
    }
  }
  return values.count > 0;
}

// What the host still reads otherwise than meant in a good line's time and
// duration, once repaired: fix does not say all is well while it does.
void ReportMisreads(const FixSettings& settings, const std::string& c, const LineFields& fields,
                    LineRepair* r) {
  if (r->time_not_fixed) return;
  const std::string_view time = fields.Value(c, 1);
  bool digits = !time.empty();
  for (char ch : time) digits = digits && IsDigit(ch);
  if (!digits) {
    const std::string open = settings.times_known ? "" : OpenTimeAdvice(time);
    r->not_fixed.push_back("time \"" + EscapeForTerminal(std::string(time)) + "\" is read as " +
                           HostReading(ValueColumn::kTime, time) + "; " +
                           (open.empty() ? "it has no one meaning: write HHMM" : open));
    ++r->misread;
  }
  std::string_view duration = fields.Value(c, 2);
  const std::string_view number = duration;
  if (!duration.empty() && (duration[0] == '-' || duration[0] == '+')) duration.remove_prefix(1);
  digits = !duration.empty();
  for (char ch : duration) digits = digits && IsDigit(ch);
  if (!digits) {
    r->not_fixed.push_back("duration \"" + EscapeForTerminal(std::string(number)) +
                           "\" is read as " + HostReading(ValueColumn::kDuration, number) +
                           "; it has no one meaning: write the length as a whole number");
    ++r->misread;
  }
}

// A plain date of a month/day/year file that no --date-order named.
void ReportMonthDayYear(const FixSettings& settings, const std::string& c, const LineFields& fields,
                        LineRepair* r) {
  const std::string_view date = fields.Value(c, 0);
  WrittenValue meant;
  if (!ReadMonthDayYear(date, &meant)) return;
  if (meant.meaning.day == meant.meaning.month) return;
  r->not_fixed.push_back("date \"" + EscapeForTerminal(std::string(date)) + "\" is read as " +
                         HostReading(ValueColumn::kDate, date) +
                         "; the file writes dates month/day/year (" + settings.dates_after.Why() +
                         "): --date-order mdy writes " + meant.replacement);
  ++r->misread;
}

std::string PluralBytes(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// The NUL bytes of line `index`, which the host reads as the end of the text.
void RemoveNuls(const Context& cx, std::size_t index, LineRepair* r) {
  if (r->content.find('\0') == std::string::npos) return;
  std::string kept;
  for (char ch : r->content)
    if (ch != '\0') kept += ch;
  const std::size_t nuls = r->content.size() - kept.size();
  r->content.swap(kept);
  cx.FindFirstNul();
  std::string text = (nuls == 1 ? "NUL byte" : std::to_string(nuls) + " NUL bytes") + " removed";
  if (index == cx.first_nul_line)
    text += "; the host now reads the " + PluralBytes(cx.bytes_after_nul) + " after " +
            (nuls == 1 ? "it" : "the first");
  r->fixes.push_back(text);
}

void RemoveByteOrderMarks(LineRepair* r) {
  std::size_t marks = 0;
  while (r->content.compare(marks, 3, kBom) == 0) marks += 3;
  if (marks == 0) return;
  r->content.erase(0, marks);
  r->fixes.push_back(marks == 3 ? "UTF-8 byte-order mark removed"
                                : "UTF-8 byte-order marks removed");
}

// A UTF-8 line in Windows-1252 where every character has a byte there. A
// line that is not UTF-8 is taken to be Windows-1252 already.
void ConvertToCp1252(LineRepair* r) {
  bool high = false;
  for (char ch : r->content) high = high || static_cast<unsigned char>(ch) >= 0x80;
  if (!high) return;
  std::string converted;
  char32_t missing = 0;
  if (Utf8ToCp1252(r->content, &converted, &missing)) {
    r->content.swap(converted);
    r->converted = true;
    r->fixes.push_back("UTF-8 text converted to Windows-1252");
  } else if (missing != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
    r->not_fixed.push_back(std::string(code) +
                           " has no byte in Windows-1252; the line stays in UTF-8");
    ++r->misread;
  }
}

// Every repair of the line with index `index`; `at_start` when nothing is
// written before it, `keep_structure` to leave its field count alone (the
// lines after it are read as they are).
void RepairLineFully(const Context& cx, const FixLine& line, std::size_t index, bool at_start,
                     bool keep_structure, LineRepair* out) {
  LineRepair& r = *out;
  r.Reset();
  r.content.assign(cx.bytes.data() + line.begin, line.end - line.begin);
  RemoveNuls(cx, index, &r);
  // A byte-order mark is one at the start of the result, where it would be
  // once the NUL bytes and blank lines before it are gone.
  if (at_start) RemoveByteOrderMarks(&r);
  if (r.content.empty()) {
    r.blank = true;
    // Nothing after the last line end is no line.
    if (line.ending != LineEnd::kNone) r.fixes.emplace_back(kBlankLineRemoved);
    return;
  }
  if (cx.settings.to_cp1252) {
    ConvertToCp1252(&r);
  } else if (cx.settings.utf8_lines_left) {
    char32_t missing = 0;
    if (IsUtf8Text(r.content, &missing)) {
      r.not_fixed.push_back(
          "UTF-8 text, which the host shows as Windows-1252, in a file that is not UTF-8 "
          "throughout: --to-cp1252 converts it");
      ++r.misread;
      r.utf8_left = true;
    }
  }
  LineFields fields = CutLineFields(r.content);
  std::size_t count = fields.count;
  if (count < 5 || count > 7) {
    r.broken = true;
    r.not_fixed.insert(r.not_fixed.begin(), "line has " + std::to_string(count) +
                                                (count == 1 ? " field" : " fields") +
                                                "; only a line of 5 or 6 can be completed to 7");
    return;
  }
  if (count < 7 && !keep_structure) {
    // The last field now ends at the first added TAB; the added ones are empty.
    std::size_t end = r.content.size();
    r.content.append(7 - count, '\t');
    for (std::size_t k = count; k < 7; ++k) {
      const std::size_t at = end + 1 + (k - count);
      fields.f[k] = {at, at, at, at};
    }
    fields.count = 7;
    r.fixes.push_back(count == 5 ? "empty columns 6 and 7 restored" : "empty column 7 restored");
  }
  bool rewritten = RepairTime(r.content, ValueOf(fields.f[1]), &r);
  rewritten = RepairValuesAsWritten(cx.settings, &r) || rewritten;
  bool date_reported = false;
  if (cx.settings.date_order != DateOrder::kDmy && !r.date_set) {
    std::size_t before = r.not_fixed.size(), fixes = r.fixes.size();
    RepairDateOrder(r.content, ValueOf(CutCell(r.content, 0).field), cx.settings.date_order, &r);
    date_reported = r.not_fixed.size() > before;
    rewritten = rewritten || r.fixes.size() > fixes;
  }
  if (rewritten) fields = CutLineFields(r.content);
  // Six fields kept as they are are read whole only in CR LF text, where the
  // LF ends an empty seventh: judge them as that record.
  std::string why, doubt;
  RecordError kind;
  r.good = Validate(r.content, fields, &kind, &why, &doubt);
  const bool about_date = IsDateError(kind);
  date_reported = date_reported || r.ambiguous;
  if (!r.good && !(date_reported && about_date)) r.not_fixed.push_back(why);
  if (!doubt.empty() && !date_reported) r.not_fixed.push_back(doubt);
  if (r.good) {
    ReportMisreads(cx.settings, r.content, fields, &r);
    if (!r.date_set && HostMonthFirst(cx.settings))
      ReportMonthDayYear(cx.settings, r.content, fields, &r);
  }
}

// The common line that no repair changes but its missing TABs: no NUL, no
// byte-order mark where one would go, no text to convert or to report as
// UTF-8, 5 to 7 fields, a date, a time and a duration the host reads as
// written, and a good record of a date that exists. *fields gets its
// fields.
bool IsPlainGoodLine(const Context& cx, std::string_view content, bool at_start,
                     LineFields* fields) {
  const FixSettings& settings = cx.settings;
  if (content.empty() || (at_start && static_cast<unsigned char>(content[0]) == 0xEF) ||
      settings.date_order != DateOrder::kDmy || HostMonthFirst(settings) ||
      std::memchr(content.data(), '\0', content.size()) != nullptr)
    return false;
  if (settings.to_cp1252 || settings.utf8_lines_left)
    for (char c : content)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
  *fields = CutLineFields(content);
  if (fields->count < 5 || fields->count > 7 || !ValuesPlain(content, *fields)) return false;
  std::string_view values[5];
  for (std::size_t i = 0; i < 5; ++i) values[i] = fields->Value(content, i);
  const RecordCheck check = CheckRecord(values);
  return check.error == RecordError::kNone && check.calendar_date;
}

// Such a line, of `count` fields, repaired as RepairLineFully would,
// without its work.
void RepairPlainGoodLine(std::string_view content, std::size_t count, bool keep_structure,
                         LineRepair* out) {
  LineRepair& r = *out;
  // The report's text keeps its buffer from line to line.
  std::string restored = r.fixes.empty() ? std::string() : std::move(r.fixes.front());
  r.Reset();
  r.content.assign(content.data(), content.size());
  if (count < 7 && !keep_structure) {
    r.content.append(7 - count, '\t');
    restored.assign(count == 5 ? "empty columns 6 and 7 restored" : "empty column 7 restored");
    r.fixes.push_back(std::move(restored));
  }
  r.good = true;
}

// The same for a line found to be such here. False, with *out unspecified,
// for any other line.
bool RepairPlainLine(const Context& cx, const FixLine& line, bool at_start, bool keep_structure,
                     LineRepair* out) {
  const std::string_view content = cx.bytes.substr(line.begin, line.end - line.begin);
  LineFields fields;
  if (!IsPlainGoodLine(cx, content, at_start, &fields)) return false;
  RepairPlainGoodLine(content, fields.count, keep_structure, out);
  return true;
}

#ifndef NDEBUG
bool SameRepair(const LineRepair& a, const LineRepair& b) {
  return a.content == b.content && a.blank == b.blank && a.broken == b.broken && a.good == b.good &&
         a.fixes == b.fixes && a.not_fixed == b.not_fixed && a.misread == b.misread &&
         a.ambiguous == b.ambiguous && a.date_options == b.date_options &&
         a.utf8_left == b.utf8_left && a.time_set == b.time_set && a.date_set == b.date_set &&
         a.converted == b.converted && a.duration_set == b.duration_set &&
         a.time_not_fixed == b.time_not_fixed;
}
#endif

void RepairLine(const Context& cx, const FixLine& line, std::size_t index, bool at_start,
                bool keep_structure, LineRepair* out) {
  if (!RepairPlainLine(cx, line, at_start, keep_structure, out)) {
    RepairLineFully(cx, line, index, at_start, keep_structure, out);
    return;
  }
#ifndef NDEBUG
  LineRepair fully;
  RepairLineFully(cx, line, index, at_start, keep_structure, &fully);
  assert(SameRepair(*out, fully));
#endif
}

// Whether the line is blank once its NUL bytes are gone, and, when nothing is
// written before it (`at_start`), its byte-order marks.
bool BecomesBlank(std::string_view bytes, const FixLine& line, bool at_start) {
  if (line.end == line.begin) return true;
  const unsigned char first = static_cast<unsigned char>(bytes[line.begin]);
  if (first != 0 && !(at_start && first == 0xEF)) return false;
  // In place, whatever the line's length: its other bytes are whole marks.
  std::size_t mark = 0;  // bytes of a mark matched
  for (std::size_t k = line.begin; k < line.end; ++k) {
    if (bytes[k] == '\0') continue;
    if (!at_start || bytes[k] != kBom[mark]) return false;
    mark = (mark + 1) % 3;
  }
  return mark == 0;
}

const char* EndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kNone:
      break;
  }
  return "";
}

}  // namespace

bool IsWholeLine(std::size_t begin, std::size_t end, LineEnd ending, std::size_t start,
                 std::size_t after) {
  if (start != begin || end == begin) return false;
  switch (ending) {
    case LineEnd::kNone:
      return after == end;
    case LineEnd::kLf:
    case LineEnd::kCr:
      return after == end + 1;
    case LineEnd::kCrLf:
      // Seven fields end at the CR; six take the LF as an empty seventh.
      return after == end + 1 || after == end + 2;
  }
  return false;
}

bool IsPlain(std::string_view line, unsigned day, unsigned month, unsigned year) {
  if (day > DaysInMonth(month, year)) return false;
  // Seven fields (six TABs): a time and a duration of digits need nothing.
  // The common line at a glance: its time and its duration cells digits
  // alone (the duration after a sign), each closed by a TAB; any other, a
  // space among them say, by the field cut.
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p != end && *p != '\t') ++p;
  const char* const time = p == end ? end : ++p;
  while (p != end && IsDigit(*p)) ++p;
  if (p != end && *p == '\t' && p - time != 3) {
    if (++p != end && (*p == '-' || *p == '+')) ++p;
    while (p != end && IsDigit(*p)) ++p;
    if (p != end && *p == '\t') return true;
  }
  return TimeAndDurationPlain(line, CutLeadingFields(line, 3));
}

void KeepInputLineStarts(const LineTable& lines, std::size_t size, RepairedText* result) {
  result->line_start.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) result->line_start.push_back(lines[i].begin);
  result->line_start.push_back(size);
}

static_assert(sizeof(KeptRecord) == 16, "a kept record per line: 16 bytes");

KeptRecord::KeptRecord(const RecordValues& v)
    : texts_date_((v.texts & ~std::uint64_t{0xFFFF}) | (v.day & 0x1Fu) | (v.month & 0xFu) << 5 |
                  ((v.year - 2000u) & 0x1Fu) << 9),
      duration_(v.duration),
      hour_(v.hour),
      minute_(static_cast<std::int8_t>(static_cast<std::int16_t>(v.minute))) {}

RecordValues KeptRecord::values() const {
  RecordValues v;
  v.day = static_cast<std::uint16_t>(texts_date_ & 0x1Fu);
  v.month = static_cast<std::uint16_t>(texts_date_ >> 5 & 0xFu);
  v.year = static_cast<std::uint16_t>(2000u + (texts_date_ >> 9 & 0x1Fu));
  v.hour = hour_;
  v.minute = static_cast<std::uint16_t>(static_cast<std::int16_t>(minute_));  // -99 as 65437
  v.duration = duration_;
  v.texts = texts_date_ & ~std::uint64_t{0xFFFF};
  return v;
}

namespace {

constexpr std::uint64_t kDigestPrime = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kDigestPrime2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t Word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// The digest of `n` bytes: multiply-xor over eight bytes at a time in two
// lanes, the last word overlapping the one before it.
std::uint64_t SpanDigest(const char* p, std::size_t n) {
  std::uint64_t a = static_cast<std::uint64_t>(n) * kDigestPrime2,
                b = ~static_cast<std::uint64_t>(n);
  if (n < 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    a = (a ^ word) * kDigestPrime;
  } else {
    std::size_t i = 0;
    for (; i + 16 < n; i += 16) {
      a = (a ^ Word(p + i)) * kDigestPrime;
      b = (b ^ Word(p + i + 8)) * kDigestPrime2;
    }
    if (i + 8 < n) a = (a ^ Word(p + i)) * kDigestPrime;
    b = (b ^ Word(p + n - 8)) * kDigestPrime2;
  }
  const std::uint64_t h = (a ^ (b >> 29 | b << 35)) * kDigestPrime;
  return h ^ h >> 32;
}

}  // namespace

std::uint64_t TextsDigest(const char* column4, const char* column5, const char* column6,
                          const char* column7) {
  // Of the four texts one after another, each but the last closed by its
  // NUL: where they lie so in memory, as the library leaves a record's
  // texts, digested where they are, in one pass (a pass a text cost more
  // than the library's read of the record).
  const std::size_t n4 = std::strlen(column4), n5 = std::strlen(column5), n6 = std::strlen(column6),
                    n7 = std::strlen(column7);
  const std::size_t n = n4 + n5 + n6 + n7 + 3;
  if (column4 + n4 + 1 == column5 && column5 + n5 + 1 == column6 && column6 + n6 + 1 == column7)
    return SpanDigest(column4, n);
  std::string joined;
  joined.reserve(n);
  joined.append(column4, n4 + 1)
      .append(column5, n5 + 1)
      .append(column6, n6 + 1)
      .append(column7, n7);
  return SpanDigest(joined.data(), joined.size());
}

bool Utf8ToCp1252(const std::string& text, std::string* out, char32_t* missing) {
  std::string result;
  result.reserve(text.size());
  *missing = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      result += text[i++];
      continue;
    }
    std::size_t seen;
    char32_t c;
    const std::size_t length = Utf8Sequence(text, i, &seen, &c);
    if (length == 0) {
      *missing = 0;
      return false;
    }
    i += length;
    const int byte = Cp1252Byte(c);
    if (byte < 0) {
      if (*missing == 0) *missing = c;
      continue;  // the rest must still be UTF-8 for the report to be true
    }
    result += static_cast<char>(byte);
  }
  if (*missing != 0) return false;
  out->swap(result);
  return true;
}

namespace {

// A run of lines not read whole, [begin, end): repaired when every line in it
// can be, and the repair reads at least as many good records from it; else
// copied as it is.
struct Gap {
  std::size_t begin, end;
  bool repair;
  std::size_t broken_line;  // 1-based, 0 when none
};

// One run of RepairText: the plan (the gaps, the line end to write), then
// the lines written one by one.
class TextRepair {
 public:
  TextRepair(std::string_view bytes, const LineTable& all, const FixSettings& settings,
             InputReading* reading, const ReportSink& report, const InputRelease& release,
             RepairedText* result, const std::function<void()>& on_change)
      : bytes_(bytes),
        all_(all),
        n_(all.size()),
        settings_(settings),
        flags_(reading->lines),
        plain_lines_(reading->plain),
        kept_(reading->kept),
        kept_cp1252_(reading->kept_cp1252),
        report_(report),
        release_(release),
        on_change_(on_change),
        result_(result),
        out_(result->text),
        cx_{bytes, settings, all} {}

  void Run() {
    PlanGaps();
    ChooseLineEnd();
    out_.clear();
    result_->line_start.clear();
    std::size_t held_gap = 0;
    for (std::size_t i = 0; i < n_;) {
      if (IsWhole(i)) {
        if (PassPlainRun(&i)) continue;
        const bool next_held = i + 1 < n_ && !IsWhole(i + 1) && held_[i + 1];
        if (!EmitUntouched(i, next_held)) RepairWholeLine(i, next_held);
        ++i;
        Passed(i);
        continue;
      }
      Gap gap{i, i, !held_[i], 0};
      while (gap.end < n_ && !IsWhole(gap.end)) ++gap.end;
      if (!gap.repair) gap.broken_line = held_broken_line_[held_gap++];
      RepairGap(gap);
      i = gap.end;
    }
    if (result_->misread > 0) {
      std::string& options = result_->options;
      if (saw_utf8_) options = "--to-cp1252";
      const char* dates = HostMonthFirst(settings_) ? "--date-order mdy" : date_options_;
      if (dates != nullptr) options += (options.empty() ? "" : " ") + std::string(dates);
    }
    PassInput(bytes_.size());
    if (same_ && same_size_ != bytes_.size()) Materialize();  // the input cut short
    result_->unchanged = same_;
    // A result that is the input has the input's lines: none are kept.
    if (same_) {
      result_->line_start.clear();
    } else {
      KeepDeferredStarts();
      result_->line_start.push_back(OutSize());
    }
    ReportForcedEnds();
  }

 private:
  bool IsWhole(std::size_t i) const { return (flags_[i] & InputReading::kWhole) != 0; }
  // Whether line i's record is the next kept one.
  bool IsKept(std::size_t i) const {
    return kept_index_ < kept_.size() && (flags_[i] & InputReading::kWholeGood) != 0;
  }

  // The lines before `next` are written: every few megabytes, the input
  // before them is passed.
  void Passed(std::size_t next) {
    if (next < n_ && all_[next].begin - released_ >= kReleaseStep) PassInput(all_[next].begin);
  }
  // The input before `offset` is written and never read here again: its
  // pages go (a result that is so far the input is read again from the file
  // where it is written), so that the input and the result are never both
  // held whole.
  void PassInput(std::size_t offset) {
    if (release_ && offset > released_) {
      release_(released_, offset);
      released_ = offset;
    }
  }

  // The result: while it is the input's bytes so far, nothing is copied
  // (`text` stays empty); the first byte that differs copies what came
  // before.
  std::size_t OutSize() const { return same_ ? same_size_ : out_.size(); }
  bool OutEmpty() const { return OutSize() == 0; }
  void Put(const char* data, std::size_t size) {
    if (same_) {
      const char* at = bytes_.data() + same_size_;
      // A line end is a byte or two: compared here, not in a call.
      const bool same = size <= bytes_.size() - same_size_ &&
                        (data == at || (size == 1   ? *data == *at
                                        : size == 2 ? data[0] == at[0] && data[1] == at[1]
                                                    : std::memcmp(data, at, size) == 0));
      if (same) {
        same_size_ += size;
        return;
      }
      Materialize();
    }
    out_.append(data, size);
  }
  void Put(std::string_view text) { Put(text.data(), text.size()); }
  void Materialize() {
    if (on_change_) on_change_();
    out_.reserve(bytes_.size() + bytes_.size() / 16);
    out_.assign(bytes_.data(), same_size_);
    same_ = false;
  }

  Gap PlanGap(std::size_t begin, bool at_start) {
    Gap gap{begin, begin, true, 0};
    std::size_t before = 0, after = 0;
    // A good record that starts inside a line the repair leaves as it is,
    // after a line it changes: it would be read from elsewhere, unasked.
    bool changed = false, moved = false;
    while (gap.end < n_ && !IsWhole(gap.end)) {
      const std::uint16_t flags = flags_[gap.end];
      before += flags & InputReading::kCountMask;
      const FixLine line = all_[gap.end];
      if (line.begin == line.end) {  // blank: dropped, and neither broken nor good
        changed = changed || line.ending != LineEnd::kNone;
        ++gap.end;
        continue;
      }
      // What the plan needs of a line's repair: whether it breaks the gap,
      // whether it reads as a good record, and whether it stays as it is.
      bool broken = false, good = true, same = false;
      LineFields fields;
      const std::string_view content = bytes_.substr(line.begin, line.end - line.begin);
      const bool plain = IsPlainGoodLine(cx_, content, at_start, &fields);
      PushPlain(plain ? fields.count : 0);
      if (plain) {
        at_start = false;
        same = fields.count == 7;  // else its missing TABs are added
      } else {
        RepairLine(cx_, line, gap.end, at_start, false, &line_);
        same = line_.content == content;
        at_start = at_start && line_.blank;
        broken = line_.broken;
        good = line_.good;
      }
      moved = moved || (changed && same && (flags & InputReading::kGoodInside) != 0);
      changed = changed || !same;
      if (broken && gap.broken_line == 0) gap.broken_line = gap.end + 1;
      if (good) ++after;
      ++gap.end;
    }
    gap.repair = gap.broken_line == 0 && after >= before && !moved;
    return gap;
  }

  // Plans every gap, in order, knowing whether anything is written before
  // it as the lines before it come out. `held_` marks the lines whose line
  // end stays: those of a gap copied as it is, and the whole line before one;
  // such a gap's line that cannot be repaired goes to `held_broken_line_`.
  void PlanGaps() {
    held_.assign(n_, false);
    bool written = false;
    for (std::size_t i = 0; i < n_;) {
      if (IsWhole(i)) {
        written = written || !BecomesBlank(bytes_, all_[i], !written);
        ++i;
        continue;
      }
      const Gap gap = PlanGap(i, !written);
      if (gap.repair) {
        for (; i < gap.end; ++i) written = written || !BecomesBlank(bytes_, all_[i], !written);
        continue;
      }
      held_broken_line_.push_back(static_cast<std::uint32_t>(gap.broken_line));
      if (i > 0 && IsWhole(i - 1)) held_[i - 1] = true;
      std::size_t stop = gap.end < n_ ? all_[gap.end].begin : bytes_.size();
      written = written || stop > all_[i].begin;
      for (; i < gap.end; ++i) held_[i] = true;
    }
  }

  // The line end to write: the most common one (the first seen wins a tie)
  // of the lines fix may rewrite, unless the person named one. Lines that
  // are blank, or become blank once their NUL bytes (and, before any text,
  // byte-order marks) are gone, do not count: the result has none of them.
  // Nor do the lines whose line end stays, so that fix of the result,
  // whatever options made it, chooses the same; only where no other line
  // has a line end do they name the file's style in the reports.
  void ChooseLineEnd() {
    for (bool count_held : {false, true}) {
      std::size_t counts[4] = {0, 0, 0, 0};
      LineEnd order[3];
      int seen = 0;
      bool text_seen = false;
      for (std::size_t i = 0; i < n_; ++i) {
        const FixLine line = all_[i];
        ends_ |= 1u << static_cast<unsigned>(line.ending);
        // A plain line is no blank one: no byte of it is read.
        if (!IsPlain(i) && BecomesBlank(bytes_, line, !text_seen)) continue;
        text_seen = true;
        if (line.ending == LineEnd::kNone || (held_[i] && !count_held)) continue;
        int k = static_cast<int>(line.ending);
        if (counts[k]++ == 0) order[seen++] = line.ending;
      }
      for (int i = 0; i < seen; ++i)
        if (dominant_ == LineEnd::kNone ||
            counts[static_cast<int>(order[i])] > counts[static_cast<int>(dominant_)])
          dominant_ = order[i];
      if (seen > 0) break;
    }
    target_ = dominant_;
    if (settings_.line_ends == LineEndChoice::kCrLf) target_ = LineEnd::kCrLf;
    if (settings_.line_ends == LineEndChoice::kLf) target_ = LineEnd::kLf;
    plain_runs_ = target_ != LineEnd::kNone &&
                  (ends_ & ~(1u << static_cast<unsigned>(LineEnd::kNone))) ==
                      1u << static_cast<unsigned>(target_) &&
                  PlainWithSettings();
  }

  // A report of line i, through one buffer: most lines' reports are alike.
  void Send(std::size_t i, bool fixed, std::string_view text) {
    sent_.line = i + 1;
    sent_.fixed = fixed;
    sent_.text.assign(text);
    report_(sent_);
    ++(fixed ? result_->fixed : result_->not_fixed);
  }

  void Report(std::size_t i, const LineRepair& r) {
    for (const std::string& f : r.fixes) Send(i, true, f);
    for (const std::string& f : r.not_fixed) Send(i, false, f);
    result_->misread += r.misread;
    // The month/day/year option over the one that leaves the choice.
    if (r.date_options != nullptr &&
        (date_options_ == nullptr || std::strcmp(date_options_, "--date-order mdy") != 0))
      date_options_ = r.date_options;
    saw_utf8_ = saw_utf8_ || r.utf8_left;
  }

  // What the result must read from line i, as repaired.
  void UpdateKept(std::size_t i, const LineRepair& r) {
    if (!IsKept(i)) return;
    if (r.time_set || r.date_set || r.duration_set || r.converted) {
      RecordValues v = kept_[kept_index_].values();
      if (r.time_set) v.hour = r.hour, v.minute = r.minute;
      if (r.date_set) v.day = r.day, v.month = r.month, v.year = r.year;
      if (r.duration_set) v.duration = r.duration;
      if (r.converted) v.texts = kept_cp1252_[kept_index_];
      kept_[kept_index_] = KeptRecord(v);
    }
    ++kept_index_;
  }

  // Line i of the input starts here in the result; lines come in order.
  void StartLine(std::size_t i) {
    KeepDeferredStarts();
    assert(result_->line_start.size() == i);
    static_cast<void>(i);
    result_->line_start.push_back(OutSize());
  }
  // The starts of the lines passed as a plain run: their places in the
  // input, which the result holds as they are.
  void KeepDeferredStarts() {
    for (; deferred_starts_ > 0; --deferred_starts_)
      result_->line_start.push_back(all_[result_->line_start.size()].begin);
  }

  // Whether the settings leave a plain line as it is.
  bool PlainWithSettings() const {
    return settings_.pass_plain_lines && !settings_.to_cp1252 && !settings_.utf8_lines_left &&
           settings_.date_order == DateOrder::kDmy && !HostMonthFirst(settings_);
  }
  bool IsPlain(std::size_t i) const {
    return !plain_lines_.empty() && (plain_lines_[i >> 6] >> (i & 63) & 1u) != 0;
  }
  // The first line from i on that is not plain (n_ when none).
  std::size_t PlainRunEnd(std::size_t i) const {
    while (i < n_) {
      const std::size_t shift = i & 63;
      std::uint64_t word = plain_lines_[i >> 6] >> shift;
      if (word == ~std::uint64_t{0} >> shift) {  // plain to the word's end
        i = (i | 63) + 1;
        continue;
      }
      for (; (word & 1u) != 0; word >>= 1) ++i;
      break;
    }
    return std::min(i, n_);
  }
  // The clean file's case: while the result is the input's bytes, a run of
  // plain lines from *i, whose line ends are the one written, is passed as
  // it is, with no look at any line (their starts in the result, the
  // input's, are kept only once the result differs). False when line *i
  // starts no such run.
  bool PassPlainRun(std::size_t* i) {
    if (!plain_runs_ || !same_ || OutEmpty() || !IsPlain(*i) || same_size_ != all_[*i].begin)
      return false;
    const std::size_t end = PlainRunEnd(*i);
    const std::size_t lines = end - *i;
    kept_index_ += lines;
    deferred_starts_ += lines;
    same_size_ = end < n_ ? all_[end].begin : bytes_.size();
    *i = end;
    Passed(end);
    return true;
  }

  // Writes the repaired line i; its line end is kept as it is when `keep_end`.
  void EmitRepaired(std::size_t i, LineRepair& r, bool keep_end) {
    StartLine(i);
    if (r.blank) {
      Report(i, r);
      return;
    }
    LineEnd end = all_[i].ending;
    if (end != LineEnd::kNone && end != target_) {
      if (keep_end) {
        if (end != dominant_)
          r.not_fixed.push_back(std::string("line end ") + LineEndName(end) +
                                " kept: the lines after it are left as they are");
      } else {
        if (end != dominant_) {
          r.fixes.push_back(std::string("line end ") + LineEndName(end) + " written " +
                            LineEndName(target_));
        } else {
          ++forced_ends_;
        }
        end = target_;
      }
    }
    Report(i, r);
    Put(r.content);
    Put(EndBytes(end));
    UpdateKept(i, r);
  }

  // The common case: a good record read from its whole line that needs no
  // repair but perhaps its line end (IsPlain, found as the library read
  // it). Written as it is, without a look at its fields.
  bool EmitUntouched(std::size_t i, bool keep_end) {
    if (!IsPlain(i) || OutEmpty() || !PlainWithSettings() || !IsKept(i)) return false;
    const FixLine l = all_[i];
    const char* data = bytes_.data();
    LineEnd end = l.ending;
    if (end != LineEnd::kNone && end != target_ && (keep_end || end != dominant_)) return false;
    StartLine(i);
    if (end != target_ && end != LineEnd::kNone) {
      ++forced_ends_;
      end = target_;
    }
    Put(data + l.begin, l.end - l.begin);
    Put(EndBytes(end));
    ++kept_index_;
    return true;
  }

  // Copies line i as it is, naming what was held back and why.
  void EmitVerbatim(std::size_t i, const LineRepair& r, const std::string& why) {
    StartLine(i);
    std::size_t end = i + 1 < n_ ? all_[i + 1].begin : bytes_.size();
    Put(bytes_.data() + all_[i].begin, end - all_[i].begin);
    if (r.broken) {
      report_({i + 1, false, r.not_fixed.front()});
      ++result_->not_fixed;
    }
    std::string held;
    for (const std::string& f : r.fixes) held += (held.empty() ? "" : "; ") + f;
    const LineEnd ending = all_[i].ending;
    if (ending != LineEnd::kNone && ending != target_ && ending != dominant_)
      held += (held.empty() ? std::string() : "; ") + "line end " + LineEndName(ending) +
              " written " + LineEndName(target_);
    if (!held.empty()) {
      report_({i + 1, false, "left as it is (" + held + "): " + why});
      ++result_->not_fixed;
    }
  }

  // A line read whole; with `next_held` the gap after it is copied as it
  // is, so its field count and line end stay.
  void RepairWholeLine(std::size_t i, bool next_held) {
    RepairLine(cx_, all_[i], i, OutEmpty(), next_held, &line_);
    if (next_held && line_.content.size() > 0 && CutLineFields(line_.content).count == 6) {
      line_.not_fixed.push_back(
          "empty column 7 not restored: the lines after it are left as they are");
    }
    EmitRepaired(i, line_, next_held);
  }

  void RepairGap(const Gap& gap) {
    if (gap.repair) {
      for (std::size_t i = gap.begin; i < gap.end; ++i) {
        const FixLine line = all_[i];
        if (line.begin == line.end) {
          // As RepairLine has it, without a line's work: dropped.
          StartLine(i);
          if (line.ending != LineEnd::kNone) Send(i, true, kBlankLineRemoved);
          Passed(i + 1);
          continue;
        }
        const std::size_t plain = NextPlain();
        if (plain == 0 || !RepairPlanned(line, plain))
          RepairLine(cx_, line, i, OutEmpty(), false, &line_);
        EmitRepaired(i, line_, false);
        Passed(i + 1);
      }
      return;
    }
    const std::string why =
        gap.broken_line != 0 ? "line " + std::to_string(gap.broken_line) +
                                   " cannot be repaired, and the records read around it depend on "
                                   "these lines as they are"
                             : "the records read from these lines as they are would be lost";
    for (std::size_t i = gap.begin; i < gap.end; ++i) {
      if (all_[i].begin != all_[i].end) NextPlain();
      RepairLine(cx_, all_[i], i, OutEmpty(), false, &line_);
      EmitVerbatim(i, line_, why);
      Passed(i + 1);
    }
  }

  // The plan's word on each line of a gap that is not blank, in order, two
  // bits a line: 0, or the field count of a plain good line (IsPlainGoodLine),
  // so that such a line is not looked through again to be written.
  void PushPlain(std::size_t count) {
    const std::size_t code = count == 0 ? 0 : count - 4;  // 5 to 7: 1 to 3
    if (plain_written_ % 4 == 0) plain_.push_back(0);
    plain_.back() = static_cast<std::uint8_t>(plain_.back() | code << (plain_written_ % 4 * 2));
    ++plain_written_;
  }
  std::size_t NextPlain() {
    const std::size_t code = plain_[plain_read_ / 4] >> (plain_read_ % 4 * 2) & 3u;
    ++plain_read_;
    return code == 0 ? 0 : code + 4;
  }
  // The repair of a line the plan found plain and good, with `count`
  // fields, into line_, as RepairLine makes it; false where the line would
  // now be the result's first and starts as a byte-order mark does.
  bool RepairPlanned(const FixLine& line, std::size_t count) {
    const std::string_view content = bytes_.substr(line.begin, line.end - line.begin);
    if (OutEmpty() && static_cast<unsigned char>(content[0]) == 0xEF) return false;
    RepairPlainGoodLine(content, count, false, &line_);
#ifndef NDEBUG
    LineRepair fully;
    RepairLineFully(cx_, line, 0, OutEmpty(), false, &fully);
    assert(SameRepair(line_, fully));
#endif
    return true;
  }

  // The line ends rewritten only because the person named another: one
  // report for them all.
  void ReportForcedEnds() {
    if (forced_ends_ == 0) return;
    report_({0, true,
             std::to_string(forced_ends_) + (forced_ends_ == 1 ? " line end" : " line ends") +
                 " written " + LineEndName(target_)});
    ++result_->fixed;
  }

  const std::string_view bytes_;
  const LineTable& all_;
  const std::size_t n_;
  const FixSettings& settings_;
  const SparseLineValues& flags_;
  const std::vector<std::uint64_t>& plain_lines_;  // InputReading::plain
  std::vector<KeptRecord>& kept_;
  const std::vector<std::uint64_t>& kept_cp1252_;
  const ReportSink& report_;
  const InputRelease& release_;
  const std::function<void()>& on_change_;
  RepairedText* result_;
  std::string& out_;
  Context cx_;
  std::vector<bool> held_;
  std::vector<std::uint32_t> held_broken_line_;  // files under 2 GiB: fewer lines
  std::vector<std::uint8_t> plain_;              // PushPlain
  std::size_t plain_written_ = 0, plain_read_ = 0;
  LineEnd dominant_ = LineEnd::kNone, target_ = LineEnd::kNone;
  std::size_t forced_ends_ = 0;
  std::size_t kept_index_ = 0;
  // Plain lines need nothing: no conversion is asked, the dates are
  // day/month/year and every line end is the one written.
  bool plain_runs_ = false;
  std::size_t deferred_starts_ = 0;          // KeepDeferredStarts
  unsigned ends_ = 0;                        // a bit for each LineEnd the lines have
  std::size_t released_ = 0;                 // input bytes released
  bool same_ = true;                         // the result so far is the input's bytes
  std::size_t same_size_ = 0;                // ... this many of them
  LineRepair line_;                          // reused from line to line
  FixReport sent_{0, false, std::string()};  // reused from report to report
  const char* date_options_ = nullptr;       // the options a date left needs
  bool saw_utf8_ = false;                    // UTF-8 text left as it is
};

}  // namespace

ValueConventions ConventionsOf(const FixSettings& settings) {
  ValueConventions c;
  if (settings.date_order_given || settings.date_order != DateOrder::kDmy) {
    c.SetOrder(settings.date_order);
  } else {
    c = settings.found_reading;
  }
  c.date_system_1904 = settings.date_system_1904;
  c.day_fractions = settings.day_fractions;
  c.times_known = settings.times_known;
  return c;
}

bool HostMonthFirst(const FixSettings& settings) {
  return !settings.date_order_given && settings.date_order == DateOrder::kDmy &&
         settings.host_month_first;
}

void RepairText(std::string_view bytes, const LineTable& all, const FixSettings& settings,
                InputReading* reading, const ReportSink& report, const InputRelease& release,
                RepairedText* result, const std::function<void()>& on_change) {
  TextRepair(bytes, all, settings, reading, report, release, result, on_change).Run();
}

}  // namespace listings_cli
