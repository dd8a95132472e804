// The packed tables of lines against plain vectors of the same entries,
// read in order, backwards and by offset, on texts whose lines repeat for
// longer than a block, alternate, and run longer than a one-byte step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "library_rules.h"
#include "line_table.h"

namespace {

using listings_cli::LineSpan;
using listings_cli::LineTable;

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

void ExpectSame(const LineTable& packed, const std::vector<LineSpan>& lines, const char* what) {
  ASSERT_EQ(packed.size(), lines.size()) << what;
  auto same = [&](std::size_t i) {
    const LineSpan got = packed[i];
    ASSERT_EQ(got.begin, lines[i].begin) << what << " line " << i;
    ASSERT_EQ(got.end, lines[i].end) << what << " line " << i;
    ASSERT_EQ(got.ending, lines[i].ending) << what << " line " << i;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) same(i);
  // Backwards, and each line with the one after it, as the repairs read them.
  for (std::size_t i = lines.size(); i-- > 0;) same(i);
  for (std::size_t i = 0; i + 1 < lines.size(); i += 7) {
    same(i + 1);
    same(i);
  }
  // Every offset's line: the last one that starts at or before it; also
  // just after a line is read, a few lines on from it.
  auto line_at = [&](std::size_t offset) {
    std::size_t i = 0;
    while (i + 1 < lines.size() && lines[i + 1].begin <= offset) ++i;
    return i;
  };
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    same(i);
    const std::size_t offset = lines[std::min(i + 2, lines.size() - 1)].end;
    ASSERT_EQ(packed.LineOf(offset), line_at(offset)) << what << " offset " << offset;
  }
  std::size_t line = 0;
  const std::size_t end = lines.back().end + 3;
  for (std::size_t offset = 0; offset < end; offset += 1 + offset % 5) {
    while (line + 1 < lines.size() && lines[line + 1].begin <= offset) ++line;
    ASSERT_EQ(packed.LineOf(offset), line) << what << " offset " << offset;
  }
}

TEST(LineTable, GivesTheLinesOfTheSplitter) {
  const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      {"empty", ""},
      {"one line without an end", "a"},
      {"line feeds only, over many blocks", Repeat("\n", 1000)},
      {"CR LF blank lines", Repeat("\r\n", 300)},
      {"lone CRs", Repeat("\r", 300) + "x"},
      {"blank lines and CR LF ones in turn", Repeat("\n\r\n", 400)},
      {"one field a line", Repeat("x\n", 500) + "last"},
      {"lines longer than a one-byte step", Repeat(std::string(40, 'a') + "\t\n", 200)},
      {"a line longer than two bytes of step", "a\n" + std::string(70000, 'b') + "\r\nc"},
      {"records and runs of blank lines",
       Repeat("4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\r\n" + Repeat("\r\n", 150), 5)},
      {"NUL bytes are bytes", Repeat(std::string("a\0\n", 3), 200)},
  };
  for (const auto& c : kCases) ExpectSame(LineTable(c.text), listings_cli::SplitLines(c.text), c.what);
}

TEST(LineTable, SplitsALargeTextInPiecesAsOne) {
  // Past its first pieces, the table is cut at line feeds: a CR LF, a lone
  // CR and a long line across a piece's end come out whole.
  std::string text;
  for (int i = 0; text.size() < (1u << 18); ++i)
    text += i % 97 == 0 ? std::string(20000, 'x') + "\r" : (i % 3 == 0 ? "ab\r\n" : "\n");
  ExpectSame(LineTable(text), listings_cli::SplitLines(text), "large text");
}

TEST(OffsetTable, GivesBackEveryOffset) {
  // Dropped lines (the same offset again and again), then lines of changing
  // and of repeated lengths, one long.
  std::vector<std::uint32_t> offsets(300, 0);
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < 700; ++i) offsets.push_back(at += (i % 4 == 0 ? 70 : i % 5));
  offsets.push_back(at += 100000);
  listings_cli::OffsetTable table;
  for (std::uint32_t o : offsets) table.push_back(o);
  ASSERT_EQ(table.size(), offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) ASSERT_EQ(table[i], offsets[i]) << i;
  for (std::size_t i = offsets.size(); i-- > 0;) ASSERT_EQ(table[i], offsets[i]) << i;
}

TEST(SparseLineValues, KeepsTheValuesSetAndZeroElsewhere) {
  listings_cli::SparseLineValues values;
  values.assign(1000);
  std::vector<std::uint16_t> expected(1000, 0);
  for (std::size_t i = 3; i < 990; i += 1 + i % 131) {
    values.Set(i, static_cast<std::uint16_t>(i));
    expected[i] = static_cast<std::uint16_t>(i);
  }
  // A line set twice keeps its last value; set back to 0 it has none.
  values.Set(997, 0);
  expected[997] = 0;
  values.Set(998, 5);
  values.Set(998, 0x8001);
  expected[998] = 0x8001;
  values.Set(998, 0x8002);
  expected[998] = 0x8002;
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(values[i], expected[i]) << i;
  EXPECT_EQ(values[5000], 0);  // past the lines
}

}  // namespace
