// How people write dates, times and durations: every advice that names a
// value is applied and read back through the library, which must read what
// the person meant; fix's repair writes that same value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
    {kDate,     "1.2.19",     nullptr, 0, 0, 0},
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
    EXPECT_FALSE(listings_cli::TimeAndDurationPlain(Line(c.column, c.text)) && c.column != kDate)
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

}  // namespace
