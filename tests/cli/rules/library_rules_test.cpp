// The library's rules as the tool knows them: where a record starts, how
// fields are cut and how a text splits into lines. Whole files read against
// the library itself are in listings_file_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "library_rules.h"

namespace {

using listings_cli::CutField;
using listings_cli::FieldCut;
using listings_cli::LineEnd;
using listings_cli::LineSpan;
using listings_cli::RecordStart;
using listings_cli::SplitLines;

TEST(LibraryRules, RecordStart) {
  // A run of CR bytes, then a run of LF bytes, is skipped before a record.
  struct Case {
    const char* text;
    std::size_t offset, start;
  };
  const Case cases[] = {
      {"", 0, 0},          {"a", 0, 0},        {"\r\r\n\na", 0, 4}, {"\n\r\n", 0, 1},
      {"\r\n\r\na", 0, 2}, {"\r\r\r", 0, 3},   {"a\n\nb", 1, 3},    {"\n\n", 5, 5},
      {"\r\ra", 1, 2},     {"\n\n\n\r", 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordStart(c.text, c.offset), c.start)
        << testing::PrintToString(std::string(c.text)) << " from " << c.offset;
}

// The first `count` fields cut from the start of `text`, joined by '|'.
std::string Fields(const std::string& text, int count) {
  std::string joined;
  std::size_t cursor = 0;
  for (int k = 0; k < count; ++k) {
    const FieldCut cut = CutField(text, cursor);
    if (k > 0) joined += '|';
    joined.append(text, cut.begin, cut.end - cut.begin);
    cursor = cut.next;
  }
  return joined;
}

TEST(LibraryRules, CutField) {
  struct Case {
    std::string text;
    int count;
    const char* fields;
  };
  const Case cases[] = {
      {"  1/2/2001 \t 930\t\t7\n", 4, "1/2/2001|930||7"},
      {"  a  ", 1, "a"},
      {"    ", 2, "|"},
      {" a b ", 1, "a b"},
      {"\ta", 2, "|a"},
      {"a\r\nb", 3, "a||b"},                  // the LF after the CR is a field
      {std::string("a\0b\tc", 5), 3, "a||"},  // a NUL ends the text
      {"a\tb", 4, "a|b||"},                   // the end of the text stays put
      {"\x0b"
       "a\x0b\tb",
       2,
       "\x0b"
       "a\x0b|b"},  // only spaces are trimmed
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fields(c.text, c.count), c.fields) << testing::PrintToString(c.text);
}

std::string Lines(const std::string& text) {
  std::string shown;
  for (const LineSpan& line : SplitLines(text)) {
    const char* const kEnds[] = {"", "LF", "CRLF", "CR"};
    shown += std::to_string(line.begin) + "-" + std::to_string(line.end) +
             kEnds[static_cast<int>(line.ending)] + " ";
  }
  return shown;
}

TEST(LibraryRules, SplitLines) {
  // LF, CR LF and a lone CR each end a line; a last line without an end
  // counts, nothing after the last line end is a line; NUL bytes are bytes.
  struct Case {
    std::string text;
    const char* lines;
  };
  const Case cases[] = {
      {"", "0-0 "},
      {"a", "0-1 "},
      {"a\n", "0-1LF "},
      {"a\nb", "0-1LF 2-3 "},
      {"a\r\nb", "0-1CRLF 3-4 "},
      {"a\rb", "0-1CR 2-3 "},
      {"a\n\n\nb", "0-1LF 2-2LF 3-3LF 4-5 "},
      {"a\r\rb", "0-1CR 2-2CR 3-4 "},
      {"a\n\rb", "0-1LF 2-2CR 3-4 "},
      {"a\r\n\r\nb", "0-1CRLF 3-3CRLF 5-6 "},
      {"\r", "0-0CR "},
      {std::string("a\0\nb", 4), "0-2LF 3-4 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << testing::PrintToString(c.text);
}

}  // namespace
