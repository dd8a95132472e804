// ListingsReadRecordA: conversions, every error text and the order of the
// checks, what a record gets written, and how fields run across lines.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listings.h"
#include "reader_state.h"
#include "loader_fixture.h"

namespace {

using listings_test::Fixture;
using listings_test::LoaderTest;
using listings_test::ReadOne;
using listings_test::SentinelRecord;
using listings_test::UnexpectedWrites;

// A line of seven fields with the given first three columns.
std::string Line(const std::string& date, const std::string& time, const std::string& duration) {
  return date + "\t" + time + "\t" + duration + "\tA\tB\tC\tD\n";
}

// The message with `line` in place of its %d.
std::string OnLine(std::string message, int line) {
  message.replace(message.find("%d"), 2, std::to_string(line));
  return message;
}

const char kMissing[] = "One or more fields are missing on line %d";
const char kTimeWidth[] = "Error on line %d, time needs to be four characters wide";
const char kDateFormat[] = "Date was incorrectly formatted on line %d";
const char kMonth[] = "Invalid month on line %d";
const char kYear[] = "Invalid year on line %d";
const char kDay[] = "Invalid day on line %d";
const char kZeroDuration[] = "Zero duration for a programme on line %d";

class ReadTest : public LoaderTest {};

TEST_F(ReadTest, FillsTheRecordThenReportsTheEnd) {
  OpenText("1/2/2001\t930\t30\tA\tB\t\t\n");
  ListingsRecord r = SentinelRecord(116);
  ASSERT_EQ(ListingsReadRecordA(&r), 1) << ListingsGetLastErrorStringA();
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  EXPECT_EQ(r.start.wYear, 2001);
  EXPECT_EQ(r.start.wMonth, 2);
  EXPECT_EQ(r.start.wDay, 1);
  EXPECT_EQ(r.start.wHour, 9);
  EXPECT_EQ(r.start.wMinute, 30);
  EXPECT_EQ(r.duration, 30);
  EXPECT_STREQ(r.column4Text, "A");
  EXPECT_STREQ(r.column5Text, "B");
  EXPECT_STREQ(r.column6Text, "");
  EXPECT_STREQ(r.column7Text, "");
  EXPECT_EQ(r.lineNumber, 1);
  // wDayOfWeek, wSecond, wMilliseconds and the reserved bytes belong to the host.
  EXPECT_EQ(
      UnexpectedWrites(
          r, {LISTINGS_FIELD(start.wYear), LISTINGS_FIELD(start.wMonth), LISTINGS_FIELD(start.wDay),
              LISTINGS_FIELD(start.wHour), LISTINGS_FIELD(start.wMinute), LISTINGS_FIELD(duration),
              LISTINGS_FIELD(column4Text), LISTINGS_FIELD(column5Text), LISTINGS_FIELD(column6Text),
              LISTINGS_FIELD(column7Text), LISTINGS_FIELD(lineNumber)}),
      "");

  // The end of the data is not an error and writes nothing, lineNumber included.
  for (int i = 0; i < 3; ++i) {
    ListingsRecord end = SentinelRecord(116);
    EXPECT_EQ(ListingsReadRecordA(&end), 0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
    EXPECT_EQ(UnexpectedWrites(end, {}), "");
  }
}

TEST_F(ReadTest, TextsPointIntoTheLoadedFile) {
  listings::ReaderState state{};
  ASSERT_TRUE(listings::LoadFile(state, MakeFile(Line("1/2/2001", "930", "30")).c_str()));
  ListingsRecord r = SentinelRecord();
  ASSERT_EQ(listings::ReadRecord(state, &r), 1);
  const char* begin = state.buffer;
  const char* end = begin + state.fileSize;
  for (const char* text : {r.column4Text, r.column5Text, r.column6Text, r.column7Text}) {
    EXPECT_GE(text, begin);
    EXPECT_LT(text, end);
  }
  listings::ReleaseAll(state);
}

TEST_F(ReadTest, TextsOutliveLaterReads) {
  OpenText("1/2/2001\t930\t30\tBBC One\tNews\tSubtitled\t[HD]\n" + Line("1/13/2001", "930", "30") +
           Line("2/2/2001", "1000", "45"));
  ListingsRecord first = SentinelRecord();
  ASSERT_EQ(ListingsReadRecordA(&first), 1);
  ListingsRecord later = SentinelRecord();
  EXPECT_EQ(ListingsReadRecordA(&later), 0);
  EXPECT_EQ(ListingsReadRecordA(&later), 1);
  EXPECT_EQ(ListingsGetCurrentPosition(), ListingsGetMaxSize());
  EXPECT_STREQ(first.column4Text, "BBC One");
  EXPECT_STREQ(first.column5Text, "News");
  EXPECT_STREQ(first.column6Text, "Subtitled");
  EXPECT_STREQ(first.column7Text, "[HD]");
}

TEST_F(ReadTest, WithoutAFileEveryCallFails) {
  listings::ReaderState state{};
  for (int i = 1; i <= 2; ++i) {
    ListingsRecord r = SentinelRecord();
    EXPECT_EQ(listings::ReadRecord(state, &r), 0);
    EXPECT_STREQ(listings::ErrorText(state), "File wasn't open");
    EXPECT_EQ(UnexpectedWrites(r, {}), "");
    EXPECT_EQ(state.lineCounter, i) << "every call counts";
  }
  listings::ReleaseAll(state);
}

// A null record is the host's slip: a message, no crash, and the fields stay
// for the next call. Without a file, or at the end, the usual result comes.
TEST_F(ReadTest, NullRecordIsRefusedAndConsumesNothing) {
  const char kNullRecord[] = "No record to read into: the record pointer was null";
  EXPECT_EQ(ListingsReadRecordA(nullptr), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "File wasn't open");
  OpenText(Line("1/2/2001", "930", "30"));
  EXPECT_EQ(ListingsReadRecordA(nullptr), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), kNullRecord);
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  ListingsRecord r = SentinelRecord();
  ASSERT_EQ(ListingsReadRecordA(&r), 1) << ListingsGetLastErrorStringA();
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  EXPECT_EQ(r.start.wDay, 1);
  EXPECT_EQ(r.lineNumber, 2) << "the refused call counts, as every call does";
  EXPECT_EQ(ListingsReadRecordA(nullptr), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "") << "the end of the data comes first";
}

TEST_F(ReadTest, EmptyFileIsAtItsEnd) {
  OpenText("");
  EXPECT_EQ(ReadOne(), "end");
}

// ---------------------------------------------------------------------------
// Accepted lines and what their columns convert to.

struct Conversion {
  std::string line;
  std::uint16_t year, month, day, hour, minute;
  std::int32_t duration;
};
void PrintTo(const Conversion& c, std::ostream* out) {
  *out << listings_test::Escaped(c.line);
}

class Converts : public LoaderTest, public ::testing::WithParamInterface<Conversion> {};

TEST_P(Converts, Values) {
  const Conversion& c = GetParam();
  OpenText(c.line);
  ListingsRecord r = SentinelRecord();
  ASSERT_EQ(ListingsReadRecordA(&r), 1) << ListingsGetLastErrorStringA();
  EXPECT_EQ(r.start.wYear, c.year);
  EXPECT_EQ(r.start.wMonth, c.month);
  EXPECT_EQ(r.start.wDay, c.day);
  EXPECT_EQ(r.start.wHour, c.hour);
  EXPECT_EQ(r.start.wMinute, c.minute);
  EXPECT_EQ(r.duration, c.duration);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, Converts, ::testing::Values(
    //         line                                        year  mon day  hour   min   duration
    Conversion{Line("1/2/2001", "0930", "30"),             2001, 2,  1,   9,     30,   30},
    Conversion{Line("01/02/2001", "0000", "1"),            2001, 2,  1,   0,     0,    1},
    Conversion{Line("31/12/2020", "2359", "90"),           2020, 12, 31,  23,    59,   90},
    Conversion{Line("31/2/2001", "1200", "5"),             2001, 2,  31,  12,    0,    5},    // no day-in-month check
    Conversion{Line("1//2/2001/x", "930", "30"),           2001, 2,  1,   9,     30,   30},   // empty pieces vanish, extras ignored
    Conversion{Line("/1/2/2001/", "930", "30"),            2001, 2,  1,   9,     30,   30},
    Conversion{Line("1/2/2001x", "930", "30"),             2001, 2,  1,   9,     30,   30},   // conversion stops at a non-digit
    Conversion{"  +1 / 02 /2001x\t 930 \t 30 \t A \t B \t C \t D \n",
                                                           2001, 2,  1,   9,     30,   30},
    Conversion{Line("\f1/\v2/\f2001", "\v930", "\f30"),    2001, 2,  1,   9,     30,   30},   // white space other than 0x20 stays in the field
    Conversion{Line("1/65537/2001", "930", "30"),          2001, 1,  1,   9,     30,   30},   // 16-bit truncation before the checks
    Conversion{Line("1/2/67537", "930", "30"),             2001, 2,  1,   9,     30,   30},
    Conversion{Line("-65535/2/2001", "930", "30"),         2001, 2,  1,   9,     30,   30},
    Conversion{Line("1/2/4294969297", "930", "30"),        2001, 2,  1,   9,     30,   30},   // 2^32 + 2001 wraps
    Conversion{Line("1/2/2001", "930", "30"),              2001, 2,  1,   9,     30,   30},   // three characters pass
    Conversion{Line("1/2/2001", "abc", "30"),              2001, 2,  1,   0,     0,    30},
    Conversion{Line("1/2/2001", "12:30", "30"),            2001, 2,  1,   0,     12,   30},
    Conversion{Line("1/2/2001", "12345", "30"),            2001, 2,  1,   123,   45,   30},   // hour and minute unchecked
    Conversion{Line("1/2/2001", "1299", "30"),             2001, 2,  1,   12,    99,   30},
    Conversion{Line("1/2/2001", "-930", "30"),             2001, 2,  1,   65527, 65506, 30},  // -9 and -30 in 16 bits
    Conversion{Line("1/2/2001", "4294968226", "30"),       2001, 2,  1,   9,     30,   30},   // 2^32 + 930 wraps
    Conversion{Line("1/2/2001", "2147483648", "30"),       2001, 2,  1,   20972, 65488, 30},  // wraps to INT32_MIN
    Conversion{Line("1/2/2001", "930", "-5"),              2001, 2,  1,   9,     30,   -5},
    Conversion{Line("1/2/2001", "930", "+7min"),           2001, 2,  1,   9,     30,   7},
    Conversion{Line("1/2/2001", "930", "4294967326"),      2001, 2,  1,   9,     30,   30},
    Conversion{Line("1/2/2001", "930", "2147483648"),      2001, 2,  1,   9,     30,   INT32_MIN},
    Conversion{Line("1/2/2001", "930", "-2147483648"),     2001, 2,  1,   9,     30,   INT32_MIN},
    Conversion{"1/2/2001\t930\t30\tA\tB",                  2001, 2,  1,   9,     30,   30}    // the text may end anywhere
));
// clang-format on

// ---------------------------------------------------------------------------
// Refused lines: the message, and what the record got before the check failed.

enum Written {
  kLineNumber,     // only lineNumber
  kDate,           // and wDay, wMonth, wYear
  kDateAndNumbers  // and wHour, wMinute, duration
};

struct Refusal {
  std::string line;
  const char* message;
  Written written;
};
void PrintTo(const Refusal& c, std::ostream* out) {
  *out << listings_test::Escaped(c.line);
}

class Refuses : public LoaderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refuses, MessageAndWrittenFields) {
  const Refusal& c = GetParam();
  OpenText(c.line);
  ListingsRecord r = SentinelRecord();
  EXPECT_EQ(ListingsReadRecordA(&r), 0);
  EXPECT_EQ(ListingsGetLastErrorStringA(), OnLine(c.message, 1));
  EXPECT_EQ(r.lineNumber, 1);
  switch (c.written) {
    case kLineNumber:
      EXPECT_EQ(UnexpectedWrites(r, {LISTINGS_FIELD(lineNumber)}), "");
      break;
    case kDate:
      EXPECT_EQ(UnexpectedWrites(r, {LISTINGS_FIELD(lineNumber), LISTINGS_FIELD(start.wDay),
                                     LISTINGS_FIELD(start.wMonth), LISTINGS_FIELD(start.wYear)}),
                "");
      break;
    case kDateAndNumbers:
      EXPECT_EQ(UnexpectedWrites(r, {LISTINGS_FIELD(lineNumber), LISTINGS_FIELD(start.wDay),
                                     LISTINGS_FIELD(start.wMonth), LISTINGS_FIELD(start.wYear),
                                     LISTINGS_FIELD(start.wHour), LISTINGS_FIELD(start.wMinute),
                                     LISTINGS_FIELD(duration)}),
                "");
      break;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, Refuses, ::testing::Values(
    // One of columns 1 to 5 empty (columns 6 and 7 may be).
    Refusal{"\t930\t30\tA\tB\tC\tD\n",                kMissing,      kLineNumber},
    Refusal{"1/2/2001\t\t30\tA\tB\tC\tD\n",           kMissing,      kLineNumber},
    Refusal{"1/2/2001\t930\t\tA\tB\tC\tD\n",          kMissing,      kLineNumber},
    Refusal{"1/2/2001\t930\t30\t\tB\tC\tD\n",         kMissing,      kLineNumber},
    Refusal{"1/2/2001\t930\t30\tA\t\tC\tD\n",         kMissing,      kLineNumber},
    Refusal{"1/2/2001\t930\t30\tA\t   \tC\tD\n",      kMissing,      kLineNumber},   // spaces only
    Refusal{"1/2/2001\t930\t30\tA\n",                 kMissing,      kLineNumber},   // the text ends early
    // Time narrower than three characters, after trimming.
    Refusal{Line("1/2/2001", "93", "30"),             kTimeWidth,    kLineNumber},
    Refusal{Line("1/2/2001", "ab", "30"),             kTimeWidth,    kLineNumber},
    Refusal{Line("1/2/2001", "  9  ", "30"),          kTimeWidth,    kLineNumber},
    // Fewer than three date pieces.
    Refusal{Line("1/2", "930", "30"),                 kDateFormat,   kLineNumber},
    Refusal{Line("x", "930", "30"),                   kDateFormat,   kLineNumber},
    Refusal{Line("//1//2//", "930", "30"),            kDateFormat,   kLineNumber},
    Refusal{Line("1-2-2001", "930", "30"),            kDateFormat,   kLineNumber},
    // Range checks on the 16-bit values.
    Refusal{Line("1/0/2001", "930", "30"),            kMonth,        kDate},
    Refusal{Line("1/13/2001", "930", "30"),           kMonth,        kDate},
    Refusal{Line("1/65536/2001", "930", "30"),        kMonth,        kDate},   // truncates to 0
    Refusal{Line("1/2/2000", "930", "30"),            kYear,         kDate},
    Refusal{Line("1/2/2021", "930", "30"),            kYear,         kDate},
    Refusal{Line("1/2/x", "930", "30"),               kYear,         kDate},
    Refusal{Line("1/2/-1", "930", "30"),              kYear,         kDate},   // 65535
    Refusal{Line("0/2/2001", "930", "30"),            kDay,          kDate},
    Refusal{Line("32/2/2001", "930", "30"),           kDay,          kDate},
    Refusal{Line("x/2/2001", "930", "30"),            kDay,          kDate},
    Refusal{Line("1/2/2001", "930", "0"),             kZeroDuration, kDateAndNumbers},
    Refusal{Line("1/2/2001", "930", "abc"),           kZeroDuration, kDateAndNumbers},
    Refusal{Line("1/2/2001", "930", "-0"),            kZeroDuration, kDateAndNumbers},
    Refusal{Line("1/2/2001", "930", "4294967296"),    kZeroDuration, kDateAndNumbers},   // wraps to 0
    // The first failing check decides.
    Refusal{"1/13/2000\t93\t0\t\tB\tC\tD\n",          kMissing,      kLineNumber},
    Refusal{Line("1/13/2001", "93", "30"),            kTimeWidth,    kLineNumber},
    Refusal{Line("x", "93", "0"),                     kTimeWidth,    kLineNumber},
    Refusal{Line("1/13", "930", "0"),                 kDateFormat,   kLineNumber},
    Refusal{Line("32/13/2000", "930", "0"),           kMonth,        kDate},
    Refusal{Line("32/2/2000", "930", "0"),            kYear,         kDate},
    Refusal{Line("0/2/2001", "930", "0"),             kDay,          kDate}
));
// clang-format on

TEST_F(ReadTest, ZeroDurationHasTheTimeWritten) {
  OpenText(Line("3/4/2005", "1745", "0"));
  ListingsRecord r = SentinelRecord();
  EXPECT_EQ(ListingsReadRecordA(&r), 0);
  EXPECT_EQ(r.start.wDay, 3);
  EXPECT_EQ(r.start.wMonth, 4);
  EXPECT_EQ(r.start.wYear, 2005);
  EXPECT_EQ(r.start.wHour, 17);
  EXPECT_EQ(r.start.wMinute, 45);
  EXPECT_EQ(r.duration, 0);
}

// ---------------------------------------------------------------------------
// lineNumber is written only for a `size` above 64, read as unsigned.

struct SizeCase {
  std::uint32_t size;
  bool writesLineNumber;
};
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << "size " << c.size;
}

class SizeThreshold : public LoaderTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeThreshold, LineNumber) {
  const SizeCase& c = GetParam();
  OpenText(Line("1/2/2001", "930", "30") + Line("1/13/2001", "930", "30"));
  for (int line = 1; line <= 2; ++line) {  // a record, then a refused one
    ListingsRecord r = SentinelRecord(c.size);
    EXPECT_EQ(ListingsReadRecordA(&r), line == 1 ? 1 : 0);
    EXPECT_EQ(r.size, c.size) << "size is never written";
    if (c.writesLineNumber)
      EXPECT_EQ(r.lineNumber, line);
    else
      EXPECT_EQ(UnexpectedWrites(r, {LISTINGS_FIELD(start), LISTINGS_FIELD(duration),
                                     LISTINGS_FIELD(column4Text), LISTINGS_FIELD(column5Text),
                                     LISTINGS_FIELD(column6Text), LISTINGS_FIELD(column7Text)}),
                "");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, SizeThreshold, ::testing::Values(
    SizeCase{0,           false},
    SizeCase{64,          false},
    SizeCase{65,          true},
    SizeCase{116,         true},
    SizeCase{136,         true},
    SizeCase{0x80000000u, true},   // negative if read as signed
    SizeCase{0xFFFFFFFFu, true}
));
// clang-format on

// ---------------------------------------------------------------------------
// Whole files, read call by call until the end: fields are counted through the
// text, a failed record still consumes its seven fields, and the line number
// counts calls since the open.

struct FileCase {
  const char* fixture;
  std::vector<std::string> reads;  // as described by ReadOne
};
void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.fixture;
}

class ReadsFile : public LoaderTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ReadsFile, CallByCall) {
  const FileCase& c = GetParam();
  ASSERT_EQ(ListingsOpenFileA(Fixture(c.fixture).c_str()), 1) << ListingsGetLastErrorStringA();
  std::vector<std::string> reads;
  do reads.push_back(ReadOne());
  while (reads.back() != "end" && reads.size() < 50);
  EXPECT_EQ(reads, c.reads);
  EXPECT_EQ(ListingsGetCurrentPosition(), ListingsGetMaxSize()) << "the whole text was consumed";
}

using Reads = std::vector<std::string>;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadsFile, ::testing::Values(
    // Each kind of bad line among good ones, and an LF blank line that is skipped.
    FileCase{"mixed_errors.tsv", Reads{
        "4/3/2019 6:0 45 BBC One|Breakfast|| #1",
        "error: Invalid month on line 2",
        "error: Zero duration for a programme on line 3",
        "4/3/2019 8:15 30 BBC Two|Quiz|Subtitled|[HD] #4",
        "error: Error on line 5, time needs to be four characters wide",
        "error: Invalid year on line 6",
        "error: Invalid day on line 7",
        "error: Date was incorrectly formatted on line 8",
        "error: One or more fields are missing on line 9",
        "5/3/2019 11:0 -15 ITV|Loose Women|| #10",
        "end"}},
    // A five-field line takes the next line's first two fields.
    FileCase{"short_line_lf.tsv", Reads{
        "1/2/2001 9:30 30 A|B|1/2/2001|930 #1",
        "error: One or more fields are missing on line 2",
        "end"}},
    // With CR LF the LF is read as the sixth field.
    FileCase{"short_line_crlf.tsv", Reads{
        "1/2/2001 9:30 30 A|B||1/2/2001 #1",
        "error: One or more fields are missing on line 2",
        "end"}},
    // A six-field line: with CR LF the LF ends it as an empty seventh field ...
    FileCase{"six_fields_crlf.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C| #1",
        "2/2/2001 10:0 45 E|F|G|H #2",
        "end"}},
    // ... with LF it takes the next date, and the next records start one field
    // late: their time column holds a duration.
    FileCase{"six_fields_lf.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C|2/2/2001 #1",
        "error: Error on line 2, time needs to be four characters wide",
        "error: Error on line 3, time needs to be four characters wide",
        "end"}},
    // A nine-field line hands its surplus to the next record.
    FileCase{"long_line_lf.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C|D #1",
        "error: Error on line 2, time needs to be four characters wide",
        "error: One or more fields are missing on line 3",
        "end"}},
    FileCase{"long_line_crlf.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C|D #1",
        "error: One or more fields are missing on line 2",
        "error: One or more fields are missing on line 3",
        "end"}},
    // One blank line in CR LF text costs the five records after it.
    FileCase{"crlf_blank_line.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C|D #1",
        "error: One or more fields are missing on line 2",
        "error: One or more fields are missing on line 3",
        "error: One or more fields are missing on line 4",
        "error: One or more fields are missing on line 5",
        "error: Error on line 6, time needs to be four characters wide",
        "error: Error on line 7, time needs to be four characters wide",
        "7/2/2001 9:30 30 A|B|C|D #8",
        "8/2/2001 9:30 30 A|B|C|D #9",
        "9/2/2001 9:30 30 A|B|C|D #10",
        "10/2/2001 9:30 30 A|B|C|D #11",
        "end"}},
    // A blank line after the last CR LF record reads as one more, empty, record.
    FileCase{"crlf_trailing_blank.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C|D #1",
        "2/2/2001 9:30 60 E|F|G|H #2",
        "error: One or more fields are missing on line 3",
        "end"}},
    // Blank lines with LF or lone CR line ends are skipped and not counted.
    FileCase{"blank_lines_lf.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C|D #1",
        "2/2/2001 9:30 60 E|F|G|H #2",
        "end"}},
    FileCase{"blank_lines_cr.tsv", Reads{
        "1/2/2001 9:30 30 A|B|C|D #1",
        "2/2/2001 9:30 60 E|F|G|H #2",
        "end"}}
),
    [](const ::testing::TestParamInfo<FileCase>& info) {
      std::string name = info.param.fixture;
      return name.substr(0, name.find('.'));
    });
// clang-format on

}  // namespace
