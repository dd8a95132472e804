/*
 * Warns about things in a listings file that the library may read without an error. LintLines
 * walks the physical lines once and uses the spans of the records already read to tell a harmless
 * blank line from one taken as fields. LintRecord takes one record's field spans and converted
 * numbers and checks date, time and duration. Both return their warnings with physical line
 * numbers counted from 1.
 */
#include "lint.h"

#include <algorithm>

namespace listings_cli {

namespace {

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

// Comparing directly avoids std::isdigit, which is undefined for the negative values that bytes
// above 127 have where char is signed.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The time as the file should have it: four digits, HHMM, a real time of day.
bool IsFourDigitTime(const std::string& t) {
  // The length is tested first because the lines below index four characters. "2360" passes here
  // and fails on its minute, 60.
  if (t.size() != 4 || !std::all_of(t.begin(), t.end(), IsDigit)) return false;
  int hour = (t[0] - '0') * 10 + (t[1] - '0');
  int minute = (t[2] - '0') * 10 + (t[3] - '0');
  return hour <= 23 && minute <= 59;
}

// Whether `offset` lies in one of the (ordered) spans.
bool InsideRecord(const std::vector<RecordSpan>& read, std::size_t offset) {
  auto after =
      std::upper_bound(read.begin(), read.end(), offset,
                       [](std::size_t o, const RecordSpan& span) { return o < span.begin; });
  // Just the last span beginning at or before `offset` can hold it. Its end is exclusive, and with
  // no such span the answer is false.
  return after != read.begin() && offset < (after - 1)->end;
}

}  // namespace

unsigned DaysInMonth(unsigned month, unsigned year) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 0 tells LintRecord to leave the date alone, which also keeps month - 1 within kMonthNames
  // there.
  if (month < 1 || month > 12) return 0;
  // 2000 and 2024 are leap years, 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::vector<Warning> LintLines(const std::string& bytes, const LineMap& lines,
                               const std::vector<RecordSpan>& read) {
  std::vector<Warning> warnings;
  const std::size_t text_end = TextEnd(bytes);
  LineEnd first_end = LineEnd::kNone;
  bool mixed_reported = false;
  const std::vector<Line>& all = lines.lines();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Line& line = all[i];
    if (line.begin > text_end) break;  // past the NUL byte
    const std::size_t number = i + 1;
    const std::size_t end = std::min(line.end, text_end);
    const bool has_nul = text_end < bytes.size() && text_end >= line.begin && text_end <= line.end;
    // The text stops at the NUL, so a line end after it on the same line takes no part in the
    // checks below.
    const bool line_end_counts = !has_nul && line.ending != LineEnd::kNone;

    if (end == line.begin) {
      // A blank CR LF line is harmless where the library skips it between
      // records; read as fields, its CR and LF become two empty ones.
      if (line_end_counts && line.ending == LineEnd::kCrLf && InsideRecord(read, line.begin)) {
        warnings.push_back({number,
                            "blank line in CR LF text: it is read as two empty fields, so the "
                            "records after it come out of step"});
      }
    } else {
      // Tabs after a NUL lie outside the counted range; 4 tabs before it give 5 fields.
      std::size_t fields = 1 + static_cast<std::size_t>(std::count(
                                   bytes.begin() + static_cast<std::ptrdiff_t>(line.begin),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end), '\t'));
      if (fields != 7) {
        warnings.push_back({number, "line has " + std::to_string(fields) +
                                        (fields == 1 ? " field" : " fields") + ", not 7"});
      }
    }

    if (line_end_counts) {
      if (first_end == LineEnd::kNone) {
        // The first line end that counts sets the standard for the rest. One differing line is
        // reported, not each of them.
        first_end = line.ending;
      } else if (line.ending != first_end && !mixed_reported) {
        warnings.push_back({number, std::string("mixed line ends: this line ends in ") +
                                        LineEndName(line.ending) + ", earlier lines in " +
                                        LineEndName(first_end)});
        mixed_reported = true;
      }
    }

    if (has_nul) {
      // The NUL itself is left out: 10 bytes with the NUL at offset 6 give 3.
      std::size_t ignored = bytes.size() - text_end - 1;
      warnings.push_back(
          {number, "NUL byte: the text ends here, and the " + std::to_string(ignored) +
                       (ignored == 1 ? " byte after it is" : " bytes after it are") + " ignored"});
      break;
    }
  }
  return warnings;
}

std::vector<Warning> LintRecord(const std::string& bytes, const LineMap& lines,
                                const std::vector<FieldSpan>& fields, unsigned day, unsigned month,
                                unsigned year, long duration) {
  std::vector<Warning> warnings;
  // Date, time and duration are fields 0 to 2, so all three must be there.
  if (fields.size() < 3) return warnings;
  unsigned days = DaysInMonth(month, year);
  if (days != 0 && day > days) {
    warnings.push_back({lines.LineOf(fields[0].begin),
                        "date " + std::to_string(day) + "/" + std::to_string(month) + "/" +
                            std::to_string(year) + " does not exist: " + kMonthNames[month - 1] +
                            " " + std::to_string(year) + " has " + std::to_string(days) + " days"});
  }
  // The check needs the bytes as written: "9:30" has four characters, but ':' is no digit, so it
  // is reported.
  std::string time = bytes.substr(fields[1].begin, fields[1].end - fields[1].begin);
  if (!IsFourDigitTime(time)) {
    warnings.push_back(
        {lines.LineOf(fields[1].begin),
         "time \"" + time + "\" is not HHMM (four digits, hour 00-23, minute 00-59)"});
  }
  if (duration < 0) {
    warnings.push_back(
        {lines.LineOf(fields[2].begin), "negative duration " + std::to_string(duration)});
  }
  return warnings;
}

}  // namespace listings_cli
