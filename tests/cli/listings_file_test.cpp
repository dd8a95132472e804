// The tool redoes the library's scanning on its own copy of the bytes; on
// every fixture it must agree with the positions the library reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_map.h"
#include "listings_file.h"

namespace {

const char* const kFixtures[] = {
    "blank_crlf_at_end.tsv",
    "blank_crlf_cascade.tsv",
    "blank_lines_cr.tsv",
    "blank_lines_lf.tsv",
    "calendar_dates.tsv",
    "clean.tsv",
    "cp1252.tsv",
    "crlf_short_line.tsv",
    "empty.tsv",
    "json_escapes.tsv",
    "long_line.tsv",
    "mixed_line_ends.tsv",
    "negative_duration.tsv",
    "nul_byte.tsv",
    "record_errors.tsv",
    "short_line.tsv",
    "times.tsv",
    "utf8.tsv",
};

TEST(ListingsFile, RecordSpansAgreeWithTheLibrary) {
  for (const char* name : kFixtures) {
    std::string path = std::string(LISTINGS_CLI_INPUT) + "/" + name;
    listings_cli::ListingsFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << name << ": " << error;
    std::vector<listings_cli::RecordSpan> expected = listings_cli::ScanRecords(file.bytes());
    std::size_t count = 0;
    listings_cli::ReadResult read;
    while (file.Next(&read)) {
      ASSERT_LT(count, expected.size()) << name;
      EXPECT_EQ(read.span.begin, expected[count].begin) << name << " record " << count + 1;
      EXPECT_EQ(read.span.end, expected[count].end) << name << " record " << count + 1;
      EXPECT_EQ(read.line, file.lines().LineOf(read.span.begin)) << name;
      ++count;
    }
    EXPECT_EQ(count, expected.size()) << name;
  }
}

TEST(ListingsFile, MissingFileGivesTheLibraryText) {
  listings_cli::ListingsFile file;
  std::string error;
  EXPECT_FALSE(file.Open(std::string(LISTINGS_CLI_INPUT) + "/no_such_file.tsv", &error));
  EXPECT_EQ(error, "Couldn't open file");
}

TEST(ListingsFile, RecordsStartOnTheirPhysicalLines) {
  // One blank CR LF line after the first record: the second record starts on
  // the blank line, the third where the shifted fields leave off.
  listings_cli::ListingsFile file;
  std::string error;
  ASSERT_TRUE(file.Open(std::string(LISTINGS_CLI_INPUT) + "/blank_crlf_cascade.tsv", &error));
  std::vector<std::size_t> lines;
  std::vector<bool> ok;
  listings_cli::ReadResult read;
  while (file.Next(&read)) {
    lines.push_back(read.line);
    ok.push_back(read.is_record);
  }
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(ok, (std::vector<bool>{true, false, false, false, false, false, false, true, true, true,
                                   true}));
}

}  // namespace
