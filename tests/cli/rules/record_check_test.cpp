// The one record validator against the library: for each line, the check
// that fails is the one whose text the library gives, and an accepted
// record's values are the library's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "listings.h"
#include "record_check.h"
#include "scratch_dir.h"

namespace {

using listings_cli::CheckRecord;
using listings_cli::RecordError;

// One row gives the five leading columns in file order: date, time, duration, then the two text
// columns. A row with kNone has a null library text and must be read; every other row must be
// refused by both sides.
struct Case {
  const char* fields[5];
  RecordError error;
  const char* library;  // the start of the library's text, or null
};

// clang-format off
const Case kCases[] = {
    {{"1/2/2001", "0930", "30", "BBC One", "News"}, RecordError::kNone, nullptr},
    {{"31/2/2019", "0930", "30", "BBC One", "News"}, RecordError::kNone, nullptr},
    {{"1/2/2001", "0930", "30", "", "News"}, RecordError::kFieldsMissing, "One or more fields are missing"},
    {{"", "", "30", "BBC One", ""}, RecordError::kFieldsMissing, "One or more fields are missing"},
    {{"1/2/2001", "93", "30", "BBC One", "News"}, RecordError::kTimeTooShort, "Error on line"},
    {{"1/2/2001", "930", "30", "BBC One", "News"}, RecordError::kNone, nullptr},
    {{"1/2", "0930", "30", "BBC One", "News"}, RecordError::kDateFormat, "Date was incorrectly formatted"},
    {{"1//2", "0930", "30", "BBC One", "News"}, RecordError::kDateFormat, "Date was incorrectly formatted"},
    {{"2001-02-01", "0930", "30", "BBC One", "News"}, RecordError::kDateFormat, "Date was incorrectly formatted"},
    {{"1/13/2001", "0930", "30", "BBC One", "News"}, RecordError::kInvalidMonth, "Invalid month"},
    {{"1/65537/2001", "0930", "30", "BBC One", "News"}, RecordError::kNone, nullptr},  // cut to 16 bits: 1
    {{"1/2/2021", "0930", "30", "BBC One", "News"}, RecordError::kInvalidYear, "Invalid year"},
    {{"1/2/19", "0930", "30", "BBC One", "News"}, RecordError::kInvalidYear, "Invalid year"},
    {{"32/2/2001", "0930", "30", "BBC One", "News"}, RecordError::kInvalidDay, "Invalid day"},
    {{"0/2/2001", "0930", "30", "BBC One", "News"}, RecordError::kInvalidDay, "Invalid day"},
    {{"1/2/2001", "0930", "0", "BBC One", "News"}, RecordError::kZeroDuration, "Zero duration"},
    {{"1/2/2001", "0930", "abc", "BBC One", "News"}, RecordError::kZeroDuration, "Zero duration"},
    {{"1/2/2001", "0930", "-5", "BBC One", "News"}, RecordError::kNone, nullptr},
};
// clang-format on

TEST(RecordCheck, AgreesWithTheLibrary) {
  // Each row goes two ways: as a one-line file through the library, and as bare fields straight to
  // CheckRecord.
  listings_test::ScratchDir dir("record_check");
  for (const Case& c : kCases) {
    std::string line;
    // Every field ends with a tab and one more tab follows, so the line has seven columns, the
    // last two empty.
    for (const char* f : c.fields) line += std::string(f) + "\t";
    line += "\t\n";
    const std::string path = dir.Write("one.tsv", line);
    ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1) << line;
    ListingsRecord record{};
    // The record is zeroed first, so its size has to be filled in before the read.
    record.size = sizeof record;
    const bool read = ListingsReadRecordA(&record) == 1;
    // The text is copied into a string before the file is closed, so no later library call can
    // change it. A successful read leaves it empty.
    const std::string text = read ? "" : ListingsGetLastErrorStringA();
    ListingsCloseFile();

    std::string_view fields[5];
    for (int k = 0; k < 5; ++k) fields[k] = c.fields[k];
    const listings_cli::RecordCheck check = CheckRecord(fields);
    EXPECT_EQ(check.error, c.error) << line;
    EXPECT_EQ(read, c.error == RecordError::kNone) << line;
    if (c.library != nullptr) {
      // Only the start is compared, so whatever the library adds after it is free to vary; a text
      // shorter than the expected start fails.
      EXPECT_EQ(text.compare(0, std::strlen(c.library), c.library), 0) << line << text;
    }
    // A refused record has no values to compare. Among the accepted rows, month 65537 must come
    // out as 65537 - 65536 = 1 on both sides.
    if (read) {
      EXPECT_EQ(check.day, record.start.wDay) << line;
      EXPECT_EQ(check.month, record.start.wMonth) << line;
      EXPECT_EQ(check.year, record.start.wYear) << line;
      // The cast makes this a signed 32-bit comparison, which matters for the accepted row with
      // duration "-5".
      EXPECT_EQ(static_cast<std::int32_t>(check.duration), record.duration) << line;
    }
  }
  // The empty columns are named; 31 February is read, but is no date.
  const std::string_view missing[5] = {"", "0930", "", "BBC One", "News"};
  // Bit k stands for column k: columns 0 and 2 are empty, so 1 + 4 = 5.
  EXPECT_EQ(CheckRecord(missing).empty_columns, 0b101);
  // The table expects kNone for this same date, so the error alone does not tell whether a day
  // exists; calendar_date does.
  const std::string_view february[5] = {"31/2/2019", "0930", "30", "BBC One", "News"};
  EXPECT_FALSE(CheckRecord(february).calendar_date);
  EXPECT_TRUE(listings_cli::IsDateError(RecordError::kInvalidDay));
  EXPECT_FALSE(listings_cli::IsDateError(RecordError::kZeroDuration));
}

}  // namespace
