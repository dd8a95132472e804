// The library's rules as the tool knows them: where a record starts, how
// fields are cut and how a text splits into lines. Whole files read against
// the library itself are in listings_file_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "library_rules.h"

namespace {

using listings_cli::CountLineEnds;
using listings_cli::CutCell;
using listings_cli::CutField;
using listings_cli::CutLine;
using listings_cli::CutLineFields;
using listings_cli::CutRecord;
using listings_cli::FieldCut;
using listings_cli::LineCut;
using listings_cli::LineEnd;
using listings_cli::LineFields;
using listings_cli::LineSpan;
using listings_cli::RecordCut;
using listings_cli::RecordStart;
using listings_cli::SplitLines;
using listings_cli::TrailingLineEnd;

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
      // Past sixteen bytes, where the lines are found sixteen at a time.
      {std::string(20, 'x') + "\r" + std::string(15, 'y') + "\r\n", "0-20CR 21-36CRLF "},
      {std::string(16, 'x') + "\r", "0-16CR "},
      {std::string(15, 'x') + "\r\n" + std::string(17, 'y'), "0-15CRLF 17-34 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << testing::PrintToString(c.text);
}

// Over random texts of many blocks, where the line ends are found sixteen
// bytes at a time: the same lines as CutLine finds one line at a time, and
// the same fields as CutCell cuts one cell at a time.
TEST(LibraryRules, LinesAndFieldsOverLongTexts) {
  std::mt19937 random(5);
  const char kBytes[] = {'x', 'x', 'x', ' ', '\t', '\t', '\r', '\n', '\0'};
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 200, 'x');
    for (char& c : text) c = kBytes[random() % sizeof kBytes];
    std::string expected;
    std::size_t begin = 0;
    for (;;) {
      const LineCut cut = CutLine(text, begin);
      if (cut.ending == LineEnd::kNone) {
        if (begin < text.size() || expected.empty())
          expected += std::to_string(begin) + "-" + std::to_string(text.size()) + " ";
        break;
      }
      const char* const kEnds[] = {"", "LF", "CRLF", "CR"};
      expected += std::to_string(begin) + "-" + std::to_string(cut.end) +
                  kEnds[static_cast<int>(cut.ending)] + " ";
      begin = cut.next;
    }
    ASSERT_EQ(Lines(text), expected) << testing::PrintToString(text);

    // The fields of the text as one line, of every length up to it.
    const std::string line = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
    for (std::size_t length = 0; length <= line.size(); length += 1 + length / 8) {
      const std::string_view part = std::string_view(line).substr(0, length);
      const LineFields fields = CutLineFields(part);
      std::size_t k = 0;
      for (std::size_t at = 0; at != std::string::npos; ++k) {
        const listings_cli::CellCut cell = CutCell(part, at);
        if (k < LineFields::kKept) {
          ASSERT_EQ(cell.field.begin, fields.f[k].begin) << testing::PrintToString(part);
          ASSERT_EQ(cell.field.end, fields.f[k].end) << testing::PrintToString(part);
          ASSERT_EQ(cell.field.cell_begin, fields.f[k].cell_begin) << testing::PrintToString(part);
          ASSERT_EQ(cell.field.cell_end, fields.f[k].cell_end) << testing::PrintToString(part);
        }
        at = cell.next;
      }
      ASSERT_EQ(fields.count, k) << testing::PrintToString(part);
      // The first fields alone, cut the same.
      for (std::size_t n = 1; n <= LineFields::kKept; ++n) {
        const LineFields leading = listings_cli::CutLeadingFields(part, n);
        ASSERT_EQ(leading.count, std::min(n, fields.count)) << testing::PrintToString(part);
        for (std::size_t j = 0; j < leading.count; ++j) {
          ASSERT_EQ(leading.f[j].begin, fields.f[j].begin) << testing::PrintToString(part);
          ASSERT_EQ(leading.f[j].end, fields.f[j].end) << testing::PrintToString(part);
          ASSERT_EQ(leading.f[j].cell_begin, fields.f[j].cell_begin);
          ASSERT_EQ(leading.f[j].cell_end, fields.f[j].cell_end);
        }
      }
    }
  }
}

TEST(LibraryRules, CutLine) {
  // From `from`: the line end, where the next line starts, the TABs before
  // the first NUL, and that NUL; the same whether the bytes are looked at
  // one at a time or sixteen (the long cases).
  struct Case {
    std::string text;
    std::size_t from;
    std::size_t end, next;
    LineEnd ending;
    std::size_t tabs, nul;
  };
  const std::string pad(20, 'x');
  const Case cases[] = {
      {"", 0, 0, 0, LineEnd::kNone, 0, 0},
      {"a\tb\tc", 0, 5, 5, LineEnd::kNone, 2, 5},
      {"a\tb\nc", 0, 3, 4, LineEnd::kLf, 1, 3},
      {"a\tb\r\nc", 0, 3, 5, LineEnd::kCrLf, 1, 3},
      {"a\tb\rc", 0, 3, 4, LineEnd::kCr, 1, 3},
      {"a\r", 0, 1, 2, LineEnd::kCr, 0, 1},  // the text's last byte: a lone CR
      {"a\nb\tc\n", 2, 5, 6, LineEnd::kLf, 1, 5},
      {std::string("a\tb\0c\td\n", 8), 0, 7, 8, LineEnd::kLf, 1, 3},
      {std::string("\0\t\0\n", 4), 0, 3, 4, LineEnd::kLf, 0, 0},
      {pad + "\t" + pad + "\t\n", 0, 42, 43, LineEnd::kLf, 2, 42},
      {"\t" + pad + pad + "\r\n", 0, 41, 43, LineEnd::kCrLf, 1, 41},
      {pad + "\t" + std::string(1, '\0') + "\t" + pad + "\r", 0, 43, 44, LineEnd::kCr, 1, 21},
      {std::string(15, '\t') + "\t\t\n", 0, 17, 18, LineEnd::kLf, 17, 17},
      {pad + pad + pad, 5, 60, 60, LineEnd::kNone, 0, 60},
  };
  for (const Case& c : cases) {
    const LineCut cut = CutLine(c.text, c.from);
    EXPECT_EQ(cut.end, c.end) << testing::PrintToString(c.text);
    EXPECT_EQ(cut.next, c.next) << testing::PrintToString(c.text);
    EXPECT_EQ(cut.ending, c.ending) << testing::PrintToString(c.text);
    EXPECT_EQ(cut.tabs, c.tabs) << testing::PrintToString(c.text);
    EXPECT_EQ(cut.nul, c.nul) << testing::PrintToString(c.text);
    // A whole line's end read from its last bytes is the one CutLine found.
    std::size_t content_end = 0;
    EXPECT_EQ(TrailingLineEnd(c.text, c.from, cut.next, &content_end), cut.ending)
        << testing::PrintToString(c.text);
    EXPECT_EQ(content_end, cut.end) << testing::PrintToString(c.text);
  }
}

TEST(LibraryRules, CountLineEnds) {
  // A CR LF counts where its LF is: split at `to`, the halves add up.
  struct Case {
    std::string text;
    std::size_t from, to, ends;
  };
  const Case cases[] = {
      {"a\nb\r\nc\rd", 0, 9, 3}, {"a\r\nb", 0, 2, 0}, {"a\r\nb", 2, 4, 1}, {"a\r", 0, 2, 1},
      {"\r\r\n\n", 0, 4, 3},     {"a\nb", 2, 3, 0},   {"\n\n\n", 1, 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountLineEnds(c.text, c.from, c.to), c.ends)
        << testing::PrintToString(c.text) << " " << c.from << "-" << c.to;
}

// Over texts of many blocks, counted sixteen and sixty-four bytes at a
// time: the whole holds the lines SplitLines finds, and split anywhere,
// the two halves add up to it.
TEST(LibraryRules, CountLineEndsOverLongTexts) {
  std::mt19937 random(11);
  const char kBytes[] = {'x', 'x', '\r', '\n', '\t', '\0'};
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 300, 'x');
    for (char& c : text) c = kBytes[random() % sizeof kBytes];
    std::size_t lines = 0;
    for (const LineSpan& line : SplitLines(text)) lines += line.ending != LineEnd::kNone;
    ASSERT_EQ(CountLineEnds(text, 0, text.size()), lines) << testing::PrintToString(text);
    for (std::size_t at = 0; at <= text.size(); ++at)
      ASSERT_EQ(CountLineEnds(text, 0, at) + CountLineEnds(text, at, text.size()), lines)
          << testing::PrintToString(text) << " split at " << at;
  }
}

TEST(LibraryRules, CutLineFields) {
  // Every field counted, the first eight cut: each cell between TABs, and
  // its value without the spaces (only spaces) around it.
  struct Case {
    std::string line;
    std::size_t count;
    const char* values;  // the kept values, joined by '|'
    const char* cells;
  };
  const Case cases[] = {
      {"", 1, "", ""},
      {" 1/2/2001 \t 0930\t\t7", 4, "1/2/2001|0930||7", " 1/2/2001 | 0930||7"},
      {"\t", 2, "|", "|"},
      {"   ", 1, "", "   "},
      {"\x0b"
       "a\t b",
       2,
       "\x0b"
       "a|b",
       "\x0b"
       "a| b"},
      {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10", 10, "1|2|3|4|5|6|7|8", "1|2|3|4|5|6|7|8"},
  };
  for (const Case& c : cases) {
    const LineFields fields = CutLineFields(c.line);
    EXPECT_EQ(fields.count, c.count) << testing::PrintToString(c.line);
    std::string values, cells;
    for (std::size_t k = 0; k < fields.count && k < LineFields::kKept; ++k) {
      values += std::string(k > 0 ? "|" : "") + std::string(fields.Value(c.line, k));
      cells += std::string(k > 0 ? "|" : "") + std::string(fields.Cell(c.line, k));
    }
    EXPECT_EQ(values, c.values) << testing::PrintToString(c.line);
    EXPECT_EQ(cells, c.cells) << testing::PrintToString(c.line);
    EXPECT_TRUE(fields.Value(c.line, fields.count).empty());
    // Cell by cell, the same cut.
    std::size_t k = 0;
    for (std::size_t at = 0; at != std::string::npos; ++k) {
      const listings_cli::CellCut cell = CutCell(c.line, at);
      if (k < LineFields::kKept) {
        EXPECT_EQ(cell.field.begin, fields.f[k].begin);
        EXPECT_EQ(cell.field.end, fields.f[k].end);
        EXPECT_EQ(cell.field.cell_begin, fields.f[k].cell_begin);
        EXPECT_EQ(cell.field.cell_end, fields.f[k].cell_end);
      }
      at = cell.next;
    }
    EXPECT_EQ(k, c.count) << testing::PrintToString(c.line);
  }
}

TEST(LibraryRules, CutRecordIsTheFieldScannersCut) {
  // The record's seven fields, sixteen bytes at a time where it can, are
  // the field scanner's seven cuts, on texts of the bytes that matter.
  std::mt19937 random(7);
  const char kBytes[] = {'a', ' ', '\t', '\n', '\r', '\0', '\xE9', '1'};
  for (int round = 0; round < 6000; ++round) {
    // A third of the texts long, their delimiters few, so that a record
    // spans blocks.
    const bool sparse = round % 3 == 2;
    std::string text(random() % (sparse ? 400 : 90), 'a');
    for (char& c : text)
      c = sparse && random() % 12 != 0 ? "ab \xE9"[random() % 4]
                                       : kBytes[random() % (round % 2 == 0 ? 8 : 5)];
    const std::size_t start = text.empty() ? 0 : random() % text.size();
    const RecordCut cut = CutRecord(text, start);
    std::size_t at = start;
    bool high = false;
    for (int k = 0; k < 7; ++k) {
      const listings_cli::FieldCut one = CutField(text, at);
      ASSERT_EQ(cut.fields[k].begin, one.begin) << testing::PrintToString(text) << " " << start;
      ASSERT_EQ(cut.fields[k].end, one.end) << testing::PrintToString(text) << " " << start;
      at = one.next;
    }
    ASSERT_EQ(cut.next, at) << testing::PrintToString(text) << " " << start;
    for (std::size_t i = start; i < at; ++i)
      high = high || static_cast<unsigned char>(text[i]) > 0x7F;
    ASSERT_EQ(cut.high_bytes, high) << testing::PrintToString(text);
    // One line: six TABs, then a CR or LF, and no NUL before it.
    const auto count = [&](char c) {
      return std::count(text.begin() + start, text.begin() + at, c);
    };
    const bool one_line = at > start && count('\t') == 6 && count('\0') == 0 &&
                          count('\n') + count('\r') == 1 &&
                          (text[at - 1] == '\n' || text[at - 1] == '\r');
    ASSERT_EQ(cut.one_line, one_line) << testing::PrintToString(text) << " " << start;
  }
  // Whether the record is the rest of its line, sixteen bytes at a time
  // and byte by byte near the text's end.
  const std::string pad(20, 'x');
  const struct {
    std::string text;
    bool one_line;
  } kLines[] = {
      {"1/2/2001\t0930\t30\ta\tb\tc\td\n" + pad, true},
      {"1/2/2001\t0930\t30\ta\tb\tc\td\r\n" + pad, true},
      {"1/2/2001\t0930\t30\ta\tb\tc\td\r" + pad, true},
      {"1/2/2001\t0930\t30\ta\tb\tc\td\te\n" + pad, false},   // an eighth field
      {"1/2/2001\t0930\t30\ta\tb\n\tc\td\n" + pad, false},    // two lines
      {"1/2/2001\t0930\t30\ta\tb\tc\r\n\td\n" + pad, false},  // CR LF as two fields
      {"1/2/2001\t0930\t30\ta\tb\tc\td" + std::string(1, '\0') + pad, false},
  };
  for (const auto& c : kLines) {
    EXPECT_EQ(CutRecord(c.text, 0).one_line, c.one_line) << testing::PrintToString(c.text);
    const std::string near_end = c.text.substr(0, c.text.size() - pad.size() + 1);
    EXPECT_EQ(CutRecord(near_end, 0).one_line, c.one_line) << testing::PrintToString(near_end);
  }
  const std::string ascii = "1/2/2001\t0930\t30\ta\tb\tc\td\n" + std::string(20, 'x');
  EXPECT_FALSE(CutRecord(ascii, 0).high_bytes);
  const std::string after = "1/2/2001\t0930\t30\ta\tb\tc\td\n\xE9" + std::string(20, 'x');
  EXPECT_FALSE(CutRecord(after, 0).high_bytes);  // past the record
}

TEST(LibraryRules, RecordCutterCutsAsCutRecordRecordAfterRecord) {
  // Record after record, as the reading goes, and with starts anywhere
  // (back into the block it kept, ahead of it, far on), through a text
  // that grows as a view's loaded part does: the cut with the masks kept
  // is the cut made afresh.
  std::mt19937 random(11);
  const char kBytes[] = {'a', ' ', '\t', '\n', '\r', '\0', '\xE9', '1', '\t', '\t', '\t', '\n'};
  for (int round = 0; round < 400; ++round) {
    std::string text(200 + random() % 3000, 'a');
    for (char& c : text)
      c = round % 3 == 0 && random() % 8 != 0 ? "ab \xE9"[random() % 4]
                                              : kBytes[random() % (round % 2 == 0 ? 12 : 5)];
    listings_cli::RecordCutter cutter;
    std::size_t loaded = std::min(text.size(), std::size_t{100} + random() % 200);
    std::size_t start = 0;
    for (int step = 0; step < 200 && start < text.size(); ++step) {
      const std::string_view view(text.data(), loaded);
      if (start >= loaded) break;
      const RecordCut kept = cutter.Cut(view, start);
      const RecordCut fresh = CutRecord(view, start);
      const std::string where = testing::PrintToString(text) + " at " + std::to_string(start) +
                                " of " + std::to_string(loaded);
      for (int k = 0; k < 7; ++k) {
        ASSERT_EQ(kept.fields[k].begin, fresh.fields[k].begin) << where;
        ASSERT_EQ(kept.fields[k].end, fresh.fields[k].end) << where;
      }
      ASSERT_EQ(kept.next, fresh.next) << where;
      ASSERT_EQ(kept.high_bytes, fresh.high_bytes) << where;
      ASSERT_EQ(kept.one_line, fresh.one_line) << where;
      switch (random() % 6) {
        case 0:  // back a little
          start = start > 40 ? start - random() % 40 : 0;
          break;
        case 1:  // far on
          start += random() % 500;
          break;
        default:  // the next record
          start = listings_cli::RecordStart(view, kept.next > start ? kept.next : start + 1);
      }
      loaded = std::min(text.size(), loaded + random() % 120);
    }
  }
}

}  // namespace
