// How people write dates, times and durations: every advice that names a
// value is applied and read back through the library, which must read what
// the person meant; fix's repair writes that same value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "listings.h"
#include "written_values.h"
#include "scratch_dir.h"

namespace {

using listings_cli::Meaning;
using listings_cli::ValueColumn;
using listings_cli::WrittenValue;

constexpr ValueColumn kDate = ValueColumn::kDate, kTime = ValueColumn::kTime,
                      kDuration = ValueColumn::kDuration;

struct Case {
  ValueColumn column;
  const char* text;
  const char* advice;  // check's message; null: not in the table
  unsigned a, b, c;    // the meaning: day, month, year / hour, minute / minutes
};

// clang-format off
const Case kCases[] = {
    {kDuration, "1:30",     "duration \"1:30\" is read as 1; write 90", 90, 0, 0},
    {kDuration, "0:30",     "duration \"0:30\" is read as 0; write 30", 30, 0, 0},
    {kDuration, "0:45",     "duration \"0:45\" is read as 0; write 45", 45, 0, 0},
    {kDuration, "01:30",    "duration \"01:30\" is read as 1; write 90", 90, 0, 0},
    {kDuration, "12:05",    "duration \"12:05\" is read as 12; write 725", 725, 0, 0},
    {kDuration, "01:30:00", "duration \"01:30:00\" is read as 1; write 90", 90, 0, 0},
    {kDuration, "2:00:00",  "duration \"2:00:00\" is read as 2; write 120", 120, 0, 0},
    {kDuration, "90min",    "duration \"90min\" is read as 90; write 90", 90, 0, 0},
    {kDuration, "45 mins",  "duration \"45 mins\" is read as 45; write 45", 45, 0, 0},
    {kDuration, "30 Minutes", "duration \"30 Minutes\" is read as 30; write 30", 30, 0, 0},
    {kDuration, "2h",       "duration \"2h\" is read as 2; write 120", 120, 0, 0},
    {kDuration, "1 hour",   "duration \"1 hour\" is read as 1; write 60", 60, 0, 0},
    {kDuration, "1h30",     "duration \"1h30\" is read as 1; write 90", 90, 0, 0},
    {kDuration, "1h05m",    "duration \"1h05m\" is read as 1; write 65", 65, 0, 0},
    // A time of day used as a length, and a day's fraction.
    {kDuration, "0:45:00",  "duration \"0:45:00\" is read as 0; write 45", 45, 0, 0},
    {kDuration, "1:30:00 AM", "duration \"1:30:00 AM\" is read as 1; write 90", 90, 0, 0},
    {kDuration, "12:45:00 AM", "duration \"12:45:00 AM\" is read as 12; write 45", 45, 0, 0},
    {kDuration, "0.03125",  "duration \"0.03125\" is read as 0; write 45", 45, 0, 0},
    {kDuration, "0.0625",   "duration \"0.0625\" is read as 0; write 90", 90, 0, 0},
    {kDuration, "0.0300",   nullptr, 0, 0, 0},  // 43.2 minutes
    {kDuration, "0:00",     nullptr, 0, 0, 0},  // no length: no value to write
    {kDuration, "1:30:15",  nullptr, 0, 0, 0},  // seconds: no whole minutes
    {kDuration, "1:5",      nullptr, 0, 0, 0},
    {kDuration, "1:75",     nullptr, 0, 0, 0},
    {kDuration, "1.5",      nullptr, 0, 0, 0},  // hours or minutes: not for the tool to say
    {kDuration, "1h75",     nullptr, 0, 0, 0},
    {kDuration, "90",       nullptr, 0, 0, 0},  // the host reads it as meant
    {kTime,     "940",      "time \"940\" is read as 09:40; write 0940", 9, 40, 0},
    {kTime,     "9:30",     "time \"9:30\" is read as 00:09; write 0930", 9, 30, 0},
    {kTime,     "12:30",    "time \"12:30\" is read as 00:12; write 1230", 12, 30, 0},
    {kTime,     "09:30:00", "time \"09:30:00\" is read as 00:09; write 0930", 9, 30, 0},
    {kTime,     "9:30:00",  "time \"9:30:00\" is read as 00:09; write 0930", 9, 30, 0},
    {kTime,     "09.30",    "time \"09.30\" is read as 00:09; write 0930", 9, 30, 0},
    {kTime,     "9.30",     "time \"9.30\" is read as 00:09; write 0930", 9, 30, 0},
    {kTime,     "9h30",     "time \"9h30\" is read as 00:09; write 0930", 9, 30, 0},
    {kTime,     "21h05",    "time \"21h05\" is read as 00:21; write 2105", 21, 5, 0},
    {kTime,     "23:59",    "time \"23:59\" is read as 00:23; write 2359", 23, 59, 0},
    {kTime,     "0:00",     "time \"0:00\" is read as 00:00; write 0000", 0, 0, 0},
    // 12-hour times.
    {kTime,     "9:30 PM",  "time \"9:30 PM\" is read as 00:09; write 2130", 21, 30, 0},
    {kTime,     "9:30:00 PM", "time \"9:30:00 PM\" is read as 00:09; write 2130", 21, 30, 0},
    {kTime,     "9.30pm",   "time \"9.30pm\" is read as 00:09; write 2130", 21, 30, 0},
    {kTime,     "9:30 a.m.", "time \"9:30 a.m.\" is read as 00:09; write 0930", 9, 30, 0},
    {kTime,     "12:15 AM", "time \"12:15 AM\" is read as 00:12; write 0015", 0, 15, 0},
    {kTime,     "12:00 PM", "time \"12:00 PM\" is read as 00:12; write 1200", 12, 0, 0},
    {kTime,     "11:59 PM", "time \"11:59 PM\" is read as 00:11; write 2359", 23, 59, 0},
    {kTime,     "9:30 nachm.", "time \"9:30 nachm.\" is read as 00:09; write 2130", 21, 30, 0},
    {kTime,     "6:00 vorm.", "time \"6:00 vorm.\" is read as 00:06; write 0600", 6, 0, 0},
    {kTime,     "13:00 PM", nullptr, 0, 0, 0},
    {kTime,     "0:30 AM",  nullptr, 0, 0, 0},
    {kTime,     "9:30:15 PM", nullptr, 0, 0, 0},
    // A day's fraction, as a spreadsheet holds a time.
    {kTime,     "0.395833333", "time \"0.395833333\" is read as 00:00; write 0930", 9, 30, 0},
    {kTime,     "0.395833", "time \"0.395833\" is read as 00:00; write 0930", 9, 30, 0},
    {kTime,     "0,5000",   "time \"0,5000\" is read as 00:00; write 1200", 12, 0, 0},
    {kTime,     "0.3961",   nullptr, 0, 0, 0},  // 9:30:23: no whole minute
    // A date and its time in one cell.
    {kTime,     "04/03/2019 09:30", "time \"04/03/2019 09:30\" is read as 00:04; write 0930", 9, 30, 0},
    {kTime,     "2019-03-04 21:30:00", "time \"2019-03-04 21:30:00\" is read as 20:19; write 2130", 21, 30, 0},
    {kTime,     "4/3/19 9:30 PM", "time \"4/3/19 9:30 PM\" is read as 00:04; write 2130", 21, 30, 0},
    {kTime,     "43528.395833", "time \"43528.395833\" is read as hour 435, minute 28; write 0930", 9, 30, 0},
    {kTime,     "04/03/2019 25:30", nullptr, 0, 0, 0},
    {kTime,     "24:00",    nullptr, 0, 0, 0},  // no time of day
    {kTime,     "9:60",     nullptr, 0, 0, 0},
    {kTime,     "975",      nullptr, 0, 0, 0},
    {kTime,     "09:30:15", nullptr, 0, 0, 0},
    {kTime,     "9.3",      nullptr, 0, 0, 0},
    {kTime,     "0930",     nullptr, 0, 0, 0},
    {kDate,     "2019-03-25", "date \"2019-03-25\" is an ISO date; the host reads day/month/year: write 25/03/2019", 25, 3, 2019},
    {kDate,     "2001-2-1", "date \"2001-2-1\" is an ISO date; the host reads day/month/year: write 1/2/2001", 1, 2, 2001},
    {kDate,     "2020-02-29", "date \"2020-02-29\" is an ISO date; the host reads day/month/year: write 29/02/2020", 29, 2, 2020},
    {kDate,     "01.02.2019", "date \"01.02.2019\" is written day.month.year; the host splits dates at \"/\": write 01/02/2019", 1, 2, 2019},
    {kDate,     "4.3.2019", "date \"4.3.2019\" is written day.month.year; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "2019-02-29", nullptr, 0, 0, 0},  // not in the calendar
    {kDate,     "2021-01-01", nullptr, 0, 0, 0},  // a year the host refuses
    {kDate,     "2019-13-01", nullptr, 0, 0, 0},
    {kDate,     "19-03-25",   nullptr, 0, 0, 0},
    {kDate,     "2019-03.25", nullptr, 0, 0, 0},
    {kDate,     "1.2.19",     "date \"1.2.19\" is written with a two-digit year: 1 February 2019; the host splits dates at \"/\": write 1/2/2019", 1, 2, 2019},
    // Two-digit years: 01 to 20 are the years the host accepts.
    {kDate,     "04/03/19",   "date \"04/03/19\" is written with a two-digit year: 4 March 2019; the host reads day 4, month 3, year 19: write 04/03/2019", 4, 3, 2019},
    {kDate,     "4/3/19",     "date \"4/3/19\" is written with a two-digit year: 4 March 2019; the host reads day 4, month 3, year 19: write 4/3/2019", 4, 3, 2019},
    {kDate,     "03-04-19",   "date \"03-04-19\" is written with a two-digit year: 3 April 2019; the host splits dates at \"/\": write 03/04/2019", 3, 4, 2019},
    {kDate,     "31/12/20",   "date \"31/12/20\" is written with a two-digit year: 31 December 2020; the host reads day 31, month 12, year 20: write 31/12/2020", 31, 12, 2020},
    {kDate,     "04-03-2019", "date \"04-03-2019\" is written day-month-year: 4 March 2019; the host splits dates at \"/\": write 04/03/2019", 4, 3, 2019},
    {kDate,     "04/03/21",   nullptr, 0, 0, 0},  // 2021: no year the host accepts
    {kDate,     "04/03/00",   nullptr, 0, 0, 0},
    {kDate,     "04/03/99",   nullptr, 0, 0, 0},
    {kDate,     "31/02/19",   nullptr, 0, 0, 0},
    // Year first.
    {kDate,     "2019/03/04", "date \"2019/03/04\" is written year/month/day: 4 March 2019; the host reads day 2019, month 3, year 4: write 04/03/2019", 4, 3, 2019},
    {kDate,     "2019.03.04", "date \"2019.03.04\" is written year.month.day: 4 March 2019; the host splits dates at \"/\": write 04/03/2019", 4, 3, 2019},
    {kDate,     "20190304",   "date \"20190304\" is written YYYYMMDD: 4 March 2019; the host splits dates at \"/\": write 04/03/2019", 4, 3, 2019},
    {kDate,     "20191304",   nullptr, 0, 0, 0},
    // Spreadsheet day numbers, 1900 date system.
    {kDate,     "43528",      "date \"43528\" is a spreadsheet day number: 4 March 2019; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "43528.395833", "date \"43528.395833\" is a spreadsheet day number: 4 March 2019; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "36892",      "date \"36892\" is a spreadsheet day number: 1 January 2001; the host splits dates at \"/\": write 1/1/2001", 1, 1, 2001},
    {kDate,     "44196",      "date \"44196\" is a spreadsheet day number: 31 December 2020; the host splits dates at \"/\": write 31/12/2020", 31, 12, 2020},
    {kDate,     "36891",      nullptr, 0, 0, 0},  // 31 December 2000
    {kDate,     "44197",      nullptr, 0, 0, 0},  // 1 January 2021
    // English month names.
    {kDate,     "4 Mar 2019", "date \"4 Mar 2019\" is written with the month's name: 4 March 2019; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "04-Mar-19",  "date \"04-Mar-19\" is written with the month's name: 4 March 2019; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "March 4, 2019", "date \"March 4, 2019\" is written with the month's name: 4 March 2019; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "Mon 4 Mar 2019", "date \"Mon 4 Mar 2019\" is written with the month's name: 4 March 2019; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "Monday, March 4, 2019", "date \"Monday, March 4, 2019\" is written with the month's name: 4 March 2019; the host splits dates at \"/\": write 4/3/2019", 4, 3, 2019},
    {kDate,     "29 Feb 2020", "date \"29 Feb 2020\" is written with the month's name: 29 February 2020; the host splits dates at \"/\": write 29/2/2020", 29, 2, 2020},
    {kDate,     "Tue 4 Mar 2019", nullptr, 0, 0, 0},  // not the date's weekday
    {kDate,     "29 Feb 2019", nullptr, 0, 0, 0},
    {kDate,     "4 Mars 2019", nullptr, 0, 0, 0},
    {kDate,     "4 Mar 2021", nullptr, 0, 0, 0},
    {kDate,     "1/2/2001",   nullptr, 0, 0, 0},
};
// clang-format on

std::string Line(ValueColumn column, const std::string& value) {
  std::string date = "1/2/2001", time = "0930", duration = "30";
  (column == kDate ? date : column == kTime ? time : duration) = value;
  return date + "\t" + time + "\t" + duration + "\tBBC One\tNews\t\t\n";
}

// The library's record of one line.
bool ReadThroughLibrary(const std::string& line, ListingsRecord* record) {
  listings_test::ScratchDir dir("written");
  const std::string path = dir.Write("one.tsv", line);
  if (path.empty() || ListingsOpenFileA(path.c_str()) == 0) return false;
  *record = ListingsRecord();
  record->size = sizeof(ListingsRecord);
  const bool read = ListingsReadRecordA(record) == 1;
  ListingsCloseFile();
  return read;
}

TEST(WrittenValues, EveryAdviceReadsAsMeant) {
  for (const Case& c : kCases) {
    WrittenValue value;
    const bool known = listings_cli::ReadWritten(c.column, c.text, &value);
    ASSERT_EQ(known, c.advice != nullptr) << c.text;
    if (!known) continue;
    EXPECT_EQ(listings_cli::WrittenAdvice(c.column, c.text, value), c.advice) << c.text;
    // The advice's value, read by the host, is what was meant.
    ListingsRecord r;
    ASSERT_TRUE(ReadThroughLibrary(Line(c.column, value.replacement), &r)) << c.text;
    if (c.column == kDuration) {
      EXPECT_EQ(r.duration, static_cast<std::int32_t>(c.a)) << c.text;
      EXPECT_EQ(value.meaning.minutes, static_cast<std::int32_t>(c.a)) << c.text;
    } else if (c.column == kTime) {
      EXPECT_EQ(r.start.wHour, c.a) << c.text;
      EXPECT_EQ(r.start.wMinute, c.b) << c.text;
      EXPECT_EQ(value.meaning.hour, c.a) << c.text;
      EXPECT_EQ(value.meaning.minute, c.b) << c.text;
    } else {
      EXPECT_EQ(r.start.wDay, c.a) << c.text;
      EXPECT_EQ(r.start.wMonth, c.b) << c.text;
      EXPECT_EQ(r.start.wYear, c.c) << c.text;
      EXPECT_EQ(value.meaning.day, c.a) << c.text;
    }
    // fix writes the value check names, and reports it.
    std::string line = Line(c.column, std::string(" ") + c.text + " ");
    listings_cli::ValueRepairs repairs;
    listings_cli::RepairWrittenValues(&line, &repairs);
    ASSERT_EQ(repairs.count, 1) << c.text;
    EXPECT_EQ(line, Line(c.column, " " + value.replacement + " ")) << c.text;
    EXPECT_NE(repairs.items[0].report.find(") written " + value.replacement), std::string::npos)
        << repairs.items[0].report;
    // and the fast path of fix does not pass the line by.
    const std::string written = Line(c.column, c.text);
    EXPECT_FALSE(
        listings_cli::TimeAndDurationPlain(written, listings_cli::CutLineFields(written)) &&
        c.column != kDate)
        << c.text;
  }
}

// A month/day/year date: the advice check gives on a file written so, and
// the date fix --date-order mdy writes, read as meant.
TEST(WrittenValues, MonthDayYearReadsAsMeant) {
  struct MdyCase {
    const char* text;
    const char* replacement;  // null: no such date
    unsigned day, month;
  };
  const MdyCase cases[] = {
      {"4/1/2019", "1/4/2019", 1, 4},
      {"04/07/2019", "07/04/2019", 7, 4},
      {"12/13/2019", "13/12/2019", 13, 12},
      {"2/29/2020", "29/2/2020", 29, 2},
      {"2/29/2019", nullptr, 0, 0},
      {"13/1/2019", nullptr, 0, 0},
      {"1/2/19", nullptr, 0, 0},
      {"1-2-2019", nullptr, 0, 0},
  };
  for (const MdyCase& c : cases) {
    WrittenValue value;
    ASSERT_EQ(listings_cli::ReadMonthDayYear(c.text, &value), c.replacement != nullptr) << c.text;
    if (c.replacement == nullptr) continue;
    EXPECT_EQ(value.replacement, c.replacement);
    ListingsRecord r;
    ASSERT_TRUE(ReadThroughLibrary(Line(kDate, value.replacement), &r)) << c.text;
    EXPECT_EQ(r.start.wDay, c.day) << c.text;
    EXPECT_EQ(r.start.wMonth, c.month) << c.text;
  }
}

TEST(WrittenValues, HostReading) {
  EXPECT_EQ(listings_cli::HostReading(kDuration, "1:30"), "1");
  EXPECT_EQ(listings_cli::HostReading(kTime, "09:30:00"), "00:09");
  EXPECT_EQ(listings_cli::HostReading(kTime, "12345"), "hour 123, minute 45");
  EXPECT_EQ(listings_cli::HostReading(kDate, "4/1/2019"), "4 January 2019");
  EXPECT_EQ(listings_cli::HostReading(kDate, "2019-01-04"), "");
}

// Only the first three columns are rewritten, each where the table knows it.
TEST(WrittenValues, RepairsOneLine) {
  std::string line = "2019-03-04\t9h30\t1:30\t12:30\t1:30\t\t";
  listings_cli::ValueRepairs repairs;
  listings_cli::RepairWrittenValues(&line, &repairs);
  EXPECT_EQ(line, "04/03/2019\t0930\t90\t12:30\t1:30\t\t");
  ASSERT_EQ(repairs.count, 3);
  EXPECT_EQ(repairs.items[0].report, "date \"2019-03-04\" (an ISO date) written 04/03/2019");
  EXPECT_EQ(repairs.items[1].report, "time \"9h30\" (HHhMM) written 0930");
  EXPECT_EQ(repairs.items[2].report, "duration \"1:30\" (H:MM) written 90");
  std::string short_line = "1:30";
  listings_cli::RepairWrittenValues(&short_line, &repairs);
  EXPECT_EQ(repairs.count, 0);
  EXPECT_EQ(short_line, "1:30");
}

// What the file's conventions change: the order of the first two numbers of
// a date, for each way of writing it, and where day numbers count from.
TEST(WrittenValues, FileConventions) {
  using listings_cli::DateForm;
  listings_cli::ValueConventions mdy, unknown, swapped, host_mdy, dmy_1904;
  mdy.SetOrder(listings_cli::DateOrder::kMdy);
  unknown.Of(DateForm::kTwoDigitYear).known = false;
  swapped.Of(DateForm::kYearFirst).known = false;
  host_mdy.Of(DateForm::kHost).known = false;
  dmy_1904.date_system_1904 = true;
  struct ConventionCase {
    const listings_cli::ValueConventions* conventions;
    const char* text;
    const char* replacement;  // null: no one meaning
    bool ambiguous;
  };
  const ConventionCase cases[] = {
      {&mdy, "03/04/19", "04/03/2019", false},
      {&mdy, "3/13/19", "13/3/2019", false},
      {&mdy, "13/3/19", nullptr, false},
      {&mdy, "2019/03/04", "04/03/2019", false},  // year first is no order of the file's
      {&unknown, "03/04/19", nullptr, true},
      // None of a form's dates is rewritten while its order is not known:
      // not the one that reads one way only, nor the one that reads the same
      // both ways (either would change what the form's dates say next time).
      {&unknown, "13/04/19", nullptr, true},
      {&unknown, "04/04/19", nullptr, true},
      {&unknown, "13/13/19", nullptr, false},  // no reading at all
      {&unknown, "43528", "4/3/2019", false},
      {&unknown, "03-04-2019", "03/04/2019", false},  // another form: its own order
      {&unknown, "2019/03/04", "04/03/2019", false},
      {&swapped, "2019/03/04", nullptr, true},
      {&swapped, "20190304", nullptr, true},
      {&swapped, "2019/03/13", "13/03/2019", false},  // no import swapped it
      {&swapped, "2019/03/03", "03/03/2019", false},
      {&swapped, "03/04/19", "03/04/2019", false},
      // The host's form month/day/year, unnamed: nothing is written into it.
      {&host_mdy, "03/04/19", nullptr, true},
      {&host_mdy, "4 Mar 2019", nullptr, true},
      {&host_mdy, "43528", nullptr, true},
      {&host_mdy, "13/13/19", nullptr, false},
      {&dmy_1904, "42066", "4/3/2019", false},
      {&dmy_1904, "43528", nullptr, false},  // 2023
  };
  for (const ConventionCase& c : cases) {
    const listings_cli::CellReading cell = listings_cli::ReadCell(kDate, c.text, *c.conventions);
    EXPECT_EQ(cell.known, c.replacement != nullptr) << c.text;
    EXPECT_EQ(cell.ambiguous, c.ambiguous) << c.text;
    if (cell.known) {
      EXPECT_EQ(cell.value.replacement, c.replacement) << c.text;
    }
    std::string line = Line(kDate, c.text);
    listings_cli::ValueRepairs repairs;
    listings_cli::RepairWrittenValues(&line, &repairs, *c.conventions);
    EXPECT_EQ(repairs.count, c.replacement != nullptr ? 1 : 0) << c.text;
    EXPECT_EQ(repairs.ambiguous_date, c.ambiguous) << c.text;
  }
  // A file whose dates are day numbers writes its times and lengths as
  // fractions of a day, however few their digits.
  listings_cli::ValueConventions fractions;
  fractions.day_fractions = true;
  WrittenValue value;
  ASSERT_TRUE(listings_cli::ReadWritten(kTime, "0.25", &value, fractions));
  EXPECT_EQ(value.replacement, "0600");
  ASSERT_TRUE(listings_cli::ReadWritten(kTime, "0.25", &value));
  EXPECT_EQ(value.replacement, "0025");  // H.MM elsewhere
  ASSERT_TRUE(listings_cli::ReadWritten(kDuration, "0.5", &value, fractions));
  EXPECT_EQ(value.replacement, "720");
  EXPECT_FALSE(listings_cli::ReadWritten(kDuration, "0.5", &value));
  EXPECT_EQ(listings_cli::AmbiguousDateAdvice("03/04/19"),
            "date \"03/04/19\" reads both ways, 3 April 2019 day/month/year, 4 March 2019 "
            "month/day/year, and the file's dates do not tell which: give listings fix "
            "--date-order dmy or --date-order mdy");
  // A date of such a form that reads one way, or the same both ways: the
  // options that read it.
  const std::pair<const char*, const char*> advice[] = {
      {"04/04/19",
       "date \"04/04/19\" is 4 April 2019 either way, but the file's other dates written so do "
       "not tell their order: give listings fix --date-order dmy or --date-order mdy"},
      {"13/04/19",
       "date \"13/04/19\" reads only day/month/year, 13 April 2019, but the file's other dates "
       "written so do not tell their order: give listings fix --date-order dmy"},
      {"04-13-2019",
       "date \"04-13-2019\" reads only month/day/year, 13 April 2019, but the file's other "
       "dates written so do not tell their order: give listings fix --date-order mdy"},
  };
  for (const auto& [text, expected] : advice)
    EXPECT_EQ(listings_cli::AmbiguousDateAdvice(text), expected);
}

// A file's dates tell their order: by a date only one order has, or by
// dates that follow one another day by day in one order only; each way of
// writing a date by its own dates only.
TEST(WrittenValues, DateOrderEvidence) {
  using listings_cli::DateForm;
  using Verdict = listings_cli::DateOrderEvidence::Verdict;
  struct EvidenceCase {
    std::vector<const char*> dates;
    DateForm form;
    Verdict verdict;
  };
  const EvidenceCase cases[] = {
      {{"03/04/19", "03/05/19", "03/06/19"}, DateForm::kTwoDigitYear, Verdict::kMdy},
      {{"04/03/19", "05/03/19", "06/03/19"}, DateForm::kTwoDigitYear, Verdict::kDmy},
      {{"04/03/19", "04/03/19"}, DateForm::kTwoDigitYear, Verdict::kUnknown},
      {{"04/03/19", "03/13/19"}, DateForm::kTwoDigitYear, Verdict::kMdy},
      {{"13/03/19", "04/03/19"}, DateForm::kTwoDigitYear, Verdict::kDmy},
      {{"84/03/19", "04/03/19"}, DateForm::kTwoDigitYear, Verdict::kUnknown},  // no day is 84
      // A slip: one month/day/year date in a day/month/year week.
      {{"4/3/2019", "5/3/2019", "6/3/2019", "3/13/2019", "7/3/2019"},
       DateForm::kHost,
       Verdict::kDmy},
      // Dates written another way tell nothing of these: the week in the
      // host's form and the one with a month name (which fix writes in the
      // host's form) leave the two-digit year's order open.
      {{"4/3/2019", "5/3/2019", "06/03/19", "13 Mar 2019"},
       DateForm::kTwoDigitYear,
       Verdict::kUnknown},
      {{"4/3/2019", "5/3/2019", "06/03/19", "13 Mar 2019"}, DateForm::kHost, Verdict::kDmy},
      {{"2019/03/04", "2019/03/05", "06/03/19"}, DateForm::kYearFirst, Verdict::kDmy},
      // Year first, only the dates that read both ways tell whether an
      // import swapped day and month: fix rewrites the others either way.
      {{"2019/04/03", "2019/05/03", "2019/03/13", "2019/06/03"},
       DateForm::kYearFirst,
       Verdict::kMdy},
      {{"2019/04/03", "2019/05/03", "2019/05/13", "2019/06/03", "2019/06/13"},
       DateForm::kYearFirst,
       Verdict::kMdy},
      {{"2019/03/04", "2019/03/05", "06/03/19"}, DateForm::kTwoDigitYear, Verdict::kUnknown},
      {{"04-03-2019", "05-03-2019", "06/03/19"}, DateForm::kDashed, Verdict::kDmy},
      {{"04-03-2019", "05-03-2019", "06/03/19"}, DateForm::kTwoDigitYear, Verdict::kUnknown},
      // Two-digit years are one way, whatever splits the numbers.
      {{"04/03/19", "05-03-19", "06.03.19"}, DateForm::kTwoDigitYear, Verdict::kDmy},
  };
  for (const EvidenceCase& c : cases) {
    listings_cli::DateOrderEvidence evidence;
    std::size_t line = 0;
    for (const char* d : c.dates) evidence.AddText(++line, d);
    EXPECT_EQ(evidence.Decide(c.form), c.verdict) << c.dates[0] << " " << c.dates.size();
  }
}

// A time written with a point is hours.minutes or a fraction of a day as
// the file's other such times say; where they say both, or nothing and the
// dates are no day numbers, one that reads both ways has no one meaning.
TEST(WrittenValues, TimesWithAPoint) {
  using listings_cli::TimeHint;
  const std::pair<const char*, TimeHint> hints[] = {
      {"0.25", TimeHint::kBoth},     {"9.30", TimeHint::kClock},
      {"0.31", TimeHint::kClock},    {"0.5", TimeHint::kFraction},
      {"0,25", TimeHint::kFraction}, {"0.395833333", TimeHint::kFraction},
      {"0.0", TimeHint::kNone},      {"0930", TimeHint::kNone},
      {"9:30", TimeHint::kNone},     {"24.00", TimeHint::kNone},
  };
  for (const auto& [text, hint] : hints) EXPECT_EQ(listings_cli::TimeHintOf(text), hint) << text;

  struct FileCase {
    std::vector<const char*> times;
    bool day_numbers;
    const char* quarter;  // what "0.25" is written as; null: no one meaning
  };
  const FileCase files[] = {
      {{"0.25", "0.395833333"}, false, "0600"},
      {{"0.25", "0.5"}, false, "0600"},
      {{"0.25", "9.30"}, false, "0025"},
      {{"0.25", "9.30"}, true, "0025"},  // the times tell, not the dates
      {{"0.25"}, true, "0600"},
      {{"0.25"}, false, nullptr},
      {{"0.25", "9.30", "0.5"}, false, nullptr},
  };
  for (const FileCase& f : files) {
    listings_cli::TimeEvidence evidence;
    for (const char* t : f.times) evidence.AddTime(t);
    if (f.day_numbers) evidence.AddDayNumber();
    listings_cli::ValueConventions conventions;
    evidence.Apply(&conventions);
    WrittenValue value;
    const bool read = listings_cli::ReadWritten(kTime, "0.25", &value, conventions);
    EXPECT_EQ(read, f.quarter != nullptr) << f.times.size() << " " << f.day_numbers;
    if (read && f.quarter != nullptr) {
      EXPECT_EQ(value.replacement, f.quarter);
    }
    // Where the times are not known, none written with a point is
    // rewritten, so that a second fix finds what the first did.
    if (!conventions.times_known) {
      for (const char* t : f.times)
        EXPECT_FALSE(listings_cli::ReadWritten(kTime, t, &value, conventions)) << t;
    }
  }
  EXPECT_EQ(listings_cli::OpenTimeAdvice("0.25"),
            "it reads both ways, 00:25 as hours.minutes and 06:00 as a fraction of a day, and "
            "the file's times do not tell which: write HHMM");
  EXPECT_EQ(listings_cli::OpenTimeAdvice("9.30"),
            "it is 09:30 as hours.minutes, but other times of the file are fractions of a day: "
            "write HHMM");
  EXPECT_EQ(listings_cli::OpenTimeAdvice("0.5"),
            "it is 12:00 as a fraction of a day, but other times of the file are hours.minutes: "
            "write HHMM");
  EXPECT_EQ(listings_cli::OpenTimeAdvice("0930"), "");
}

// The order of the host's form is found from the dates as the host reads
// them after fix: those fix writes in that form count with it as meant, so
// that the second fix finds what the first found.
TEST(WrittenValues, DateOrderAfterFix) {
  using listings_cli::DateForm;
  using Verdict = listings_cli::DateOrderEvidence::Verdict;
  struct AfterCase {
    std::vector<const char*> dates;
    Verdict verdict;
  };
  const AfterCase cases[] = {
      {{"4/3/2019", "5 Mar 2019"}, Verdict::kDmy},
      {{"4/3/2019", "5/3/2019", "6/3/2019"}, Verdict::kDmy},
      {{"3/4/2019", "3/5/2019", "3/6/2019", "4 Mar 2019"}, Verdict::kMdy},
      {{"3/4/2019", "43530", "3/6/2019"}, Verdict::kUnknown},
      // A date of a form whose order is not known is not written: it tells
      // nothing.
      {{"4/3/2019", "05/03/19", "4/4/19"}, Verdict::kUnknown},
      // A date fix leaves as it is counts as the host reads it: 3/3/2019
      // then 4/3/2019 is a day's step, which outweighs 1/13/2019.
      {{"1/13/2019", "3\x99g/3/2019", "4/3/2019"}, Verdict::kDmy},
      {{"1/13/2019", "3\x99g/3/2020", "4/3/2019"}, Verdict::kMdy},
  };
  for (const AfterCase& c : cases) {
    listings_cli::DateOrderEvidence written, after;
    std::size_t line = 0;
    for (const char* d : c.dates) written.AddText(++line, d);
    const listings_cli::ValueConventions reading = listings_cli::ReadingOf(written, false);
    line = 0;
    for (const char* d : c.dates) after.AddAfterFix(++line, d, reading);
    EXPECT_EQ(after.Decide(DateForm::kHost), c.verdict) << c.dates[0] << " " << c.dates.size();
  }
  // In check's advice a form found month/day/year is read so, and fix does
  // not read it.
  listings_cli::DateOrderEvidence written;
  written.AddText(1, "03/04/19");
  written.AddText(2, "03/13/19");
  EXPECT_EQ(listings_cli::ReadingOf(written, true).Of(DateForm::kTwoDigitYear).order,
            listings_cli::DateOrder::kMdy);
  EXPECT_FALSE(listings_cli::ReadingOf(written, false).Of(DateForm::kTwoDigitYear).known);
  EXPECT_TRUE(listings_cli::ReadingOf(written, false).Of(DateForm::kDashed).known);
}

}  // namespace

namespace {

// A file's encoding, from all its bytes: fix converts a file that is UTF-8
// throughout without being asked.
TEST(WrittenValues, TextEncoding) {
  using listings_cli::TextEncoding;
  struct EncodingCase {
    std::string bytes;
    TextEncoding encoding;
  };
  const EncodingCase cases[] = {
      {"4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", TextEncoding::kAscii},
      {"\xEF\xBB\xBF"
       "4/3/2019\t0600\t45\tA\tB\t\t\n",
       TextEncoding::kAscii},  // a mark is no text
      {"4/3/2019\t0600\t45\tA\tCaf\xC3\xA9\t\t\n", TextEncoding::kUtf8},
      {"4/3/2019\t0600\t45\tA\tCaf\xE9\t\t\n", TextEncoding::kCp1252},
      {"Caf\xC3\xA9\nCaf\xE9\n", TextEncoding::kMixed},
      // fix removes NUL bytes first: the sequence they split is whole then.
      {std::string("Caf\xC3\0\0\xA9\n", 9), TextEncoding::kUtf8},
  };
  for (const EncodingCase& c : cases)
    EXPECT_EQ(listings_cli::FindTextEncoding(c.bytes), c.encoding) << c.bytes;
}

}  // namespace
