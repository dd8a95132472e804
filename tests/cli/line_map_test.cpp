#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_map.h"

namespace {

using listings_cli::LineEnd;
using listings_cli::LineMap;

// Line of every offset of the text, one digit each: "1122" means the first two
// bytes lie on line 1 and the next two on line 2.
struct LineOfCase {
  const char* text;
  const char* lines;
};

const LineOfCase kLineOfCases[] = {
    {"ab", "11"},       {"a\nb", "112"},          {"a\r\nb", "1112"},  // CR LF is one line end
    {"a\rb", "112"},                                                   // so is a lone CR
    {"a\n\nb", "1123"}, {"a\r\n\r\nb", "111223"},                      // a blank CR LF line
    {"a\r\rb", "1123"}, {"a\n\rb", "1123"},                            // LF then CR: two line ends
    {"a\n", "11"},  // nothing after the last line end is a line
    {"\n", "1"},
};

TEST(LineMap, LineOfEachOffset) {
  for (const LineOfCase& c : kLineOfCases) {
    std::string text = c.text;
    LineMap map(text);
    std::string got;
    for (std::size_t i = 0; i < text.size(); ++i) got += std::to_string(map.LineOf(i));
    EXPECT_EQ(got, c.lines) << "text " << testing::PrintToString(text);
  }
}

TEST(LineMap, OffsetsAtTheEndBelongToTheLastLine) {
  EXPECT_EQ(LineMap("").LineOf(0), 1u);
  EXPECT_EQ(LineMap("a\nb\n").LineOf(4), 2u);
  EXPECT_EQ(LineMap("a\nb").LineOf(99), 2u);
}

TEST(LineMap, LineEndsAndExtents) {
  LineMap map(std::string("ab\ncd\r\n\r\nef\rg", 13));
  const auto& lines = map.lines();
  ASSERT_EQ(lines.size(), 5u);
  const LineEnd ends[] = {LineEnd::kLf, LineEnd::kCrLf, LineEnd::kCrLf, LineEnd::kCr,
                          LineEnd::kNone};
  const std::size_t begins[] = {0, 3, 7, 9, 12};
  const std::size_t stops[] = {2, 5, 7, 11, 13};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].ending, ends[i]) << i;
    EXPECT_EQ(lines[i].begin, begins[i]) << i;
    EXPECT_EQ(lines[i].end, stops[i]) << i;
  }
}

struct SkipCase {
  const char* text;
  std::size_t size;
  std::size_t from;
  std::size_t expected;
};

const SkipCase kSkipCases[] = {
    {"\r\r\n\nab", 6, 0, 4},                      // CRs, then LFs
    {"\n\r\nab", 5, 0, 1},                        // a CR after an LF stops the skipping
    {"ab", 2, 0, 0},         {"a\r\n", 3, 3, 3},  // at the end
    {"\r\0\nab", 5, 0, 1},                        // the text ends at a NUL byte
};

TEST(SkipLineBreaksAt, AsTheLibrarySkips) {
  for (const SkipCase& c : kSkipCases) {
    std::string text(c.text, c.size);
    EXPECT_EQ(listings_cli::SkipLineBreaksAt(text, c.from), c.expected)
        << testing::PrintToString(text);
  }
}

// The seven fields as strings, cut out of `text` from `offset`.
std::vector<std::string> Fields(const std::string& text, std::size_t offset) {
  std::vector<std::string> out;
  for (const auto& f : listings_cli::ScanRecordFields(text, offset))
    out.push_back(text.substr(f.begin, f.end - f.begin));
  return out;
}

TEST(ScanRecordFields, CutsAsTheLibraryDoes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Fields("1/2/2001\t930\t30\tA\tB\t\t\n", 0),
            (V{"1/2/2001", "930", "30", "A", "B", "", ""}));
  EXPECT_EQ(Fields("  a  \t b c \t", 0), (V{"a", "b c", "", "", "", "", ""}));
  // Each field takes one delimiter: the LF of a CR LF becomes a field.
  EXPECT_EQ(Fields("a\tb\r\nc\td\n", 0), (V{"a", "b", "", "c", "d", "", ""}));
  // The text ends at a NUL byte.
  EXPECT_EQ(Fields(std::string("a\tb\0c\td", 7), 0), (V{"a", "b", "", "", "", "", ""}));
  EXPECT_EQ(Fields("x\ta\tb", 2), (V{"a", "b", "", "", "", "", ""}));
}

TEST(ScanRecordFields, SpansPointIntoTheText) {
  std::string text = "a\t bb \r\nccc";
  auto spans = listings_cli::ScanRecordFields(text, 0);
  ASSERT_EQ(spans.size(), 7u);
  EXPECT_EQ(spans[1].begin, 3u);
  EXPECT_EQ(spans[1].end, 5u);
  EXPECT_EQ(spans[3].begin, 8u);  // after the CR and the LF field
}

}  // namespace
