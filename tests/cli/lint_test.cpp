#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_map.h"
#include "lint.h"

namespace {

using listings_cli::LineMap;
using listings_cli::LintLines;
using listings_cli::Warning;

// Warnings as "LINE: TEXT", one string each.
std::vector<std::string> Lint(const std::string& text) {
  LineMap map(text);
  std::vector<std::string> out;
  for (const Warning& w : LintLines(text, map, listings_cli::ScanRecords(text)))
    out.push_back(std::to_string(w.line) + ": " + w.text);
  return out;
}

const std::string kRecord = "1/2/2001\t0930\t30\tA\tB\tC\tD";
const char kBlankCrLf[] =
    "blank line in CR LF text: it is read as two empty fields, so the records after it come out "
    "of step";

using V = std::vector<std::string>;

TEST(LintLines, WellFormedTextsHaveNoWarnings) {
  for (const std::string& text :
       {std::string(), kRecord, kRecord + "\n" + kRecord + "\n",
        kRecord + "\r\n" + kRecord + "\r\n", kRecord + "\r" + kRecord,
        kRecord + "\n\n\n" + kRecord + "\n",  // blank LF lines are skipped
        kRecord + "\r\r" + kRecord + "\r",    // so are blank CR lines
        "\r\n" + kRecord + "\r\n"})           // and a leading CR LF
    EXPECT_EQ(Lint(text), V{}) << testing::PrintToString(text);
}

TEST(LintLines, FieldCounts) {
  EXPECT_EQ(Lint("a\tb\tc\td\te\n" + kRecord + "\n"), (V{"1: line has 5 fields, not 7"}));
  EXPECT_EQ(Lint(kRecord + "\nx\n" + kRecord + "\tE\tF"),
            (V{"2: line has 1 field, not 7", "3: line has 9 fields, not 7"}));
  EXPECT_EQ(Lint("   \n"), (V{"1: line has 1 field, not 7"}));  // spaces are not blank
}

TEST(LintLines, BlankCrLfLines) {
  EXPECT_EQ(Lint(kRecord + "\r\n\r\n" + kRecord + "\r\n"), (V{"2: " + std::string(kBlankCrLf)}));
  EXPECT_EQ(Lint(kRecord + "\r\n\r\n\r\n"),
            (V{"2: " + std::string(kBlankCrLf), "3: " + std::string(kBlankCrLf)}));
  // The first of two leading blank lines is skipped, the second is not.
  EXPECT_EQ(Lint("\r\n\r\n" + kRecord + "\r\n"), (V{"2: " + std::string(kBlankCrLf)}));
  // After a six-field line the record ends with the LF, and the blank line is
  // skipped; so is a blank CR LF line after an LF.
  EXPECT_EQ(Lint("a\tb\tc\td\te\tf\r\n\r\n" + kRecord + "\r\n"),
            (V{"1: line has 6 fields, not 7"}));
  // After an LF the CR LF is skipped whole; only the mixed line ends are news.
  EXPECT_EQ(Lint(kRecord + "\n\r\n" + kRecord + "\n"),
            (V{"2: mixed line ends: this line ends in CR LF, earlier lines in LF"}));
}

TEST(LintLines, MixedLineEndsOnce) {
  EXPECT_EQ(Lint(kRecord + "\r\n" + kRecord + "\n" + kRecord + "\r" + kRecord + "\n"),
            (V{"2: mixed line ends: this line ends in LF, earlier lines in CR LF"}));
  EXPECT_EQ(Lint(kRecord + "\n" + kRecord), V{});  // a last line without line end
}

TEST(LintLines, NulByte) {
  std::string text =
      kRecord + "\n" + kRecord.substr(0, 9) + std::string(1, '\0') + "abc\n" + kRecord + "\r\n\r\n";
  // The text ends at the NUL: the short line before it counts, nothing after.
  EXPECT_EQ(Lint(text),
            (V{"2: line has 2 fields, not 7",
               "2: NUL byte: the text ends here, and the 32 bytes after it are ignored"}));
  EXPECT_EQ(Lint(kRecord + "\n" + std::string(1, '\0')),
            (V{"2: NUL byte: the text ends here, and the 0 bytes after it are ignored"}));
  EXPECT_EQ(Lint(std::string(1, '\0') + "x"),
            (V{"1: NUL byte: the text ends here, and the 1 byte after it is ignored"}));
}

struct RecordCase {
  const char* text;  // one record
  unsigned day, month, year;
  long duration;
  std::vector<std::string> warnings;
};

TEST(LintRecord, Table) {
  const RecordCase cases[] = {
      {"31/1/2001\t2359\t30\tA\tB\t\t", 31, 1, 2001, 30, {}},
      {"29/2/2004\t0000\t30\tA\tB\t\t", 29, 2, 2004, 30, {}},
      {"29/2/2001\t0930\t30\tA\tB\t\t",
       29,
       2,
       2001,
       30,
       {"1: date 29/2/2001 does not exist: February 2001 has 28 days"}},
      {"31/4/2019\t0930\t30\tA\tB\t\t",
       31,
       4,
       2019,
       30,
       {"1: date 31/4/2019 does not exist: April 2019 has 30 days"}},
      {"1/2/2001\t930\t30\tA\tB\t\t",
       1,
       2,
       2001,
       30,
       {"1: time \"930\" is not HHMM (four digits, hour 00-23, minute 00-59)"}},
      {"1/2/2001\t2400\t30\tA\tB\t\t",
       1,
       2,
       2001,
       30,
       {"1: time \"2400\" is not HHMM (four digits, hour 00-23, minute 00-59)"}},
      {"1/2/2001\t0960\t30\tA\tB\t\t",
       1,
       2,
       2001,
       30,
       {"1: time \"0960\" is not HHMM (four digits, hour 00-23, minute 00-59)"}},
      {"1/2/2001\t+930\t30\tA\tB\t\t",
       1,
       2,
       2001,
       30,
       {"1: time \"+930\" is not HHMM (four digits, hour 00-23, minute 00-59)"}},
      {"1/2/2001\t0930\t-5\tA\tB\t\t", 1, 2, 2001, -5, {"1: negative duration -5"}},
      // Each warning is on the line of its field.
      {"30/2/2001\n123\n-1\tA\tB\t\t",
       30,
       2,
       2001,
       -1,
       {"1: date 30/2/2001 does not exist: February 2001 has 28 days",
        "2: time \"123\" is not HHMM (four digits, hour 00-23, minute 00-59)",
        "3: negative duration -1"}},
  };
  for (const RecordCase& c : cases) {
    std::string text = c.text;
    LineMap map(text);
    auto fields = listings_cli::ScanRecordFields(text, 0);
    std::vector<std::string> got;
    for (const Warning& w :
         listings_cli::LintRecord(text, map, fields, c.day, c.month, c.year, c.duration))
      got.push_back(std::to_string(w.line) + ": " + w.text);
    EXPECT_EQ(got, c.warnings) << c.text;
  }
}

TEST(DaysInMonth, LeapYears) {
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2000), 29u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2100), 28u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2020), 29u);
  EXPECT_EQ(listings_cli::DaysInMonth(12, 2019), 31u);
  EXPECT_EQ(listings_cli::DaysInMonth(13, 2019), 0u);
}

}  // namespace
