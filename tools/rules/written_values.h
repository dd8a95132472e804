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
#include <utility>

#include "library_rules.h"

namespace listings_cli {

enum class ValueColumn { kDate, kTime, kDuration };

// The order of a date's numbers, as a file writes them.
enum class DateOrder { kDmy, kMdy, kYmd };

// How a date is written in numbers whose order the file decides. A
// spreadsheet writes every date of a column one way, so the dates written
// one way tell that way's order and no other's; and fix writes every date
// it repairs in the host's form, so its own writing never decides the
// order of a date it left.
enum class DateForm {
  kHost,          // 4/3/2019: the host's form
  kTwoDigitYear,  // 4/3/19, 04-03-19, 4.3.19
  kDashed,        // 04-03-2019
  kYearFirst,     // 2019/03/04, 2019-03-04, 2019.03.04, 20190304
};
constexpr std::size_t kDateForms = 4;

// What a whole file says about how its cells are written: found once, from
// all its dates, or named with an option.
struct ValueConventions {
  // How the dates of one form are read.
  struct FormOrder {
    DateOrder order = DateOrder::kDmy;
    // False when the form's order is not known: none of its dates whose
    // meaning depends on the order has one meaning then. For year-first
    // dates: they follow one another day by day only with day and month
    // swapped (an import took day/month/year for month/day/year), and one
    // that reads both ways has no one meaning. For the host's form: its
    // dates are month/day/year and no option said so, so no date is
    // rewritten into that form.
    bool known = true;
  };
  FormOrder forms[kDateForms];
  bool date_system_1904 = false;  // spreadsheet day numbers count from 1904
  // The file's times are fractions of a day (its times written with a point
  // say so, or its dates are spreadsheet day numbers): its times and lengths
  // are fractions however few their digits ("0.25" is 0600, not 00:25).
  bool day_fractions = false;
  // False when the file's times written with a point say both (or, with no
  // day numbers, neither) hours.minutes and fractions of a day: none of them
  // has one meaning then.
  bool times_known = true;

  FormOrder& Of(DateForm form) { return forms[static_cast<std::size_t>(form)]; }
  const FormOrder& Of(DateForm form) const { return forms[static_cast<std::size_t>(form)]; }
  // Every form in `order`, as --date-order names it.
  void SetOrder(DateOrder order) {
    for (FormOrder& f : forms) f = {order, true};
  }
  // Whether some form is read month/day/year.
  bool MonthFirst() const {
    for (const FormOrder& f : forms)
      if (f.known && f.order == DateOrder::kMdy) return true;
    return false;
  }
};

// What a value means to the person who wrote it.
struct Meaning {
  unsigned day = 0, month = 0, year = 0;  // a date
  unsigned hour = 0, minute = 0;          // a time of day
  std::int32_t minutes = 0;               // a duration
};

// How a value is written, one of the ways the table knows.
enum class Shape : std::uint8_t {
  kNone,
  kHMm,                 // H:MM
  kHhMm,                // HH:MM
  kHMmSs,               // H:MM:SS
  kHhMmSs,              // HH:MM:SS
  kMinutesWithUnit,     // minutes with a unit
  kHours,               // hours
  kHLetterMm,           // HhMM
  kTimeOfDay,           // a time of day
  kDayFraction,         // a fraction of a day
  kTwelveHour,          // a 12-hour time
  kHmm,                 // HMM
  kHhDotMm,             // HH.MM
  kHhLetterMm,          // HHhMM
  kMonthName,           // with the month's name
  kDayNumber,           // a spreadsheet day number
  kDayNumber1904,       // a spreadsheet day number (1904 date system)
  kYyyymmdd,            // YYYYMMDD
  kIsoDate,             // an ISO date
  kYearMonthDay,        // year/month/day
  kYearDotMonthDay,     // year.month.day
  kDayDotMonthYear,     // day.month.year
  kTwoDigitYear,        // with a two-digit year
  kDayMonthYearDashes,  // day-month-year
  kMonthDayYearDashes,  // month-day-year
  kDayNumberAndTime,    // a spreadsheet day number and time
  kDateAndTime,         // a date and time
  kMonthDayYear,        // month/day/year
};
// Its name in the messages: "H:MM", "an ISO date".
const char* ShapeName(Shape shape);
// Whether the name says what the value is ("a spreadsheet day number")
// rather than how it is written ("H:MM").
bool IsKindOfValue(Shape shape);
// A spreadsheet's day number, with or without a time after it.
bool IsDayNumber(Shape shape);

// A value written one of the ways the table knows.
struct WrittenValue {
  Shape shape = Shape::kNone;
  Meaning meaning;
  std::string replacement;  // what to write instead: the host reads it as meant
};

// Whether `text` (a field's value without the spaces around it) in `column`
// is written one of the ways the table knows, with a meaning the host can
// hold; fills *out. Values the host already reads as meant (HHMM, digits,
// day/month/year) are not in the table.
bool ReadWritten(ValueColumn column, std::string_view text, WrittenValue* out,
                 const ValueConventions& conventions = ValueConventions());

// One cell, as the three things the tool knows of it: what the file shows
// (`text`), what the host reads and what was meant. For every reader of
// cells (a TSV line, a workbook's text cell).
struct CellReading {
  bool known = false;  // written one of the ways the table knows: `value` holds it
  // A date whose meaning depends on an order the file's dates do not settle
  // (ValueConventions::FormOrder::known).
  bool ambiguous = false;
  WrittenValue value;
  std::string host;  // HostReading: what the host reads
};
CellReading ReadCell(ValueColumn column, std::string_view text,
                     const ValueConventions& conventions = ValueConventions());

// A date or time field as fix's repairs see it: without its NUL bytes and
// any UTF-8 byte-order mark before it (fix removes both), and without the
// spaces around it; `buffer` holds it where it differs from `field`.
std::string_view FieldAsRepaired(std::string_view field, std::string* buffer);

// Whether a date is written with its numbers in an order the file decides
// (two-digit years, dashes): the numbers as written, the year expanded;
// false for any other date.
struct DateNumbers {
  unsigned first = 0, second = 0, year = 0;  // year: four digits
  bool two_digit_year = false;
};
bool ReadDateNumbers(std::string_view text, DateNumbers* out);
// A date written year first (2019/03/04, 2019-03-04, 2019.03.04, 20190304):
// `first` the day, `second` the month.
bool ReadYearFirst(std::string_view text, DateNumbers* out);
// The form of a date written in numbers whose order the file decides, and
// its numbers (`first` the day of a year-first date); false for any other.
bool ReadDateForm(std::string_view text, DateForm* form, DateNumbers* out);

// A date read month/day/year (three plain numbers split at '/'), rewritten
// day/month/year keeping its digits; false when it is no such date or it
// does not exist.
bool ReadMonthDayYear(std::string_view text, WrittenValue* out);

// What a file's dates say about their order, form by form: a date that can
// only be one order, and dates that follow one another day by day in one
// order only. Fed every date of the file in line order.
class DateOrderEvidence {
 public:
  enum class Verdict { kUnknown, kDmy, kMdy };
  // A date in the host's form read as first/second/year (a good record's
  // day, month and year).
  void AddNumbers(std::size_t line, unsigned first, unsigned second, unsigned year);
  // A date as written: counted with its form's, when it has one (false
  // when it has none).
  bool AddText(std::size_t line, std::string_view text);
  // The same for a date ReadDateForm has read: `form` and `n` are what it
  // gave (AddAfterFix adds a date in the host's form so too).
  void Add(std::size_t line, std::string_view text, DateForm form, const DateNumbers& n);
  // A date as the host reads it after fix reads the file with
  // `conventions`: a date in the host's form as it is, one fix rewrites as
  // meant, one it leaves as the host reads it, counted with the host's
  // form's. That form's own order is found
  // from these, so that a second fix finds what the first did.
  void AddAfterFix(std::size_t line, std::string_view text, const ValueConventions& conventions);
  Verdict Decide(DateForm form = DateForm::kHost) const;
  void swap(DateOrderEvidence& other) noexcept { std::swap(tallies_, other.tallies_); }
  // Why the form's dates are month/day/year, with kMdy.
  std::string Why(DateForm form = DateForm::kHost) const;
  // How many of the form's dates read both ways, and differently (a run of
  // one date once).
  std::size_t both_ways(DateForm form = DateForm::kHost) const;

 private:
  struct Tally {
    std::size_t mdy_steps = 0, dmy_steps = 0;
    std::size_t mdy_only = 0, dmy_only = 0;  // the first line of such a date, 0 for none
    std::string mdy_only_text;
    std::size_t both_ways = 0;
    unsigned first = 0, second = 0, year = 0;  // the last date
    void Add(std::size_t line, unsigned first, unsigned second, unsigned year);
    Verdict Decide() const;
  };
  const Tally& Of(DateForm form) const { return tallies_[static_cast<std::size_t>(form)]; }
  Tally tallies_[kDateForms];
};

// How a file's dates are read, from what its dates written in each form say
// (`written`, fed the dates as written). A form whose dates read both ways
// is known where its dates say day/month/year or none reads both ways;
// year-first dates are known unless they follow one another only with day
// and month swapped. A form found month/day/year is read so where
// `name_month_first` (check's advice, which names --date-order mdy), and is
// not known otherwise (fix applies no order it was not given).
ValueConventions ReadingOf(const DateOrderEvidence& written, bool name_month_first);

// Where the dates after fix (`after`, fed AddAfterFix's and the good
// records') are month/day/year, the host's form is read so: in check's
// advice every form is read month/day/year (`name_month_first`); in fix no
// date is rewritten.
void ApplyHostOrder(const DateOrderEvidence& after, bool name_month_first,
                    ValueConventions* conventions);

// check's advice on a date of a form whose order is not known: its
// readings, and the options that choose one.
std::string AmbiguousDateAdvice(std::string_view text);

// "4 March 2019 day/month/year, 3 April 2019 month/day/year" of a date that
// reads both ways.
std::string BothReadings(std::string_view text);

// What a time cell written with a point says of the file's times: that
// they are hours.minutes ("9.30": no fraction of a day), fractions of a day
// ("0.5", "0.395833333": no hours.minutes), either ("0.25"), or nothing.
enum class TimeHint { kNone, kClock, kFraction, kBoth };
TimeHint TimeHintOf(std::string_view text);

// What a file's times written with a point say, from all of them, and its
// dates written as day numbers: fractions of a day where the times say only
// that, or say nothing and the dates are day numbers; hours.minutes where
// they say only that; else not known.
class TimeEvidence {
 public:
  void AddTime(std::string_view text);
  void AddDayNumber() { day_numbers_ = true; }
  void Apply(ValueConventions* conventions) const;

 private:
  std::size_t clocks_ = 0, fractions_ = 0;
  bool day_numbers_ = false;
};

// Why a time written with a point has no one meaning in a file whose times
// are not known (ValueConventions::times_known): its readings, and what to
// write; empty for a time with no such reading.
std::string OpenTimeAdvice(std::string_view text);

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
  bool ambiguous_date = false;  // the date's order is not known (CellReading::ambiguous)
  ValueRepair items[3];         // in column order
};
void RepairWrittenValues(std::string* line, ValueRepairs* out,
                         const ValueConventions& conventions = ValueConventions());

// How a file's text is encoded, from all its bytes: a file that is valid
// UTF-8 throughout and has a character beyond ASCII is UTF-8; one that also
// has bytes that are not UTF-8 is Windows-1252 with some UTF-8 in it.
enum class TextEncoding { kAscii, kUtf8, kMixed, kCp1252 };
TextEncoding FindTextEncoding(std::string_view bytes);

// Whether a cell's text is UTF-8 with a character beyond ASCII; *missing
// gets the first character that has no Windows-1252 byte (0 for none).
bool IsUtf8Text(std::string_view text, char32_t* missing);

// Whether the table has nothing to rewrite in the line's time and duration
// (`line` without its line end, cut into `fields`): the common case, looked
// at without copying.
bool TimeAndDurationPlain(std::string_view line, const LineFields& fields);
// Whether the value of `column` is plain as the host reads it (digits; a
// date's with "/" and a four-digit year last): the table rewrites nothing
// of it. ValuesPlain: the line's date, time and duration all are.
bool ValuePlain(ValueColumn column, std::string_view value);
bool ValuesPlain(std::string_view line, const LineFields& fields);

}  // namespace listings_cli

#endif
