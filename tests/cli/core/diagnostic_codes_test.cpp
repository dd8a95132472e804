// The table of diagnostic codes against docs/tool.md: the guide's table of
// codes is the same table, row for row, and every section a code points to
// is a heading of the guide.
#include "diagnostic_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace listings_cli {
namespace {

// LISTINGS_DOCS is a string literal joined to the path at compile time. A guide that can't be
// opened gives an empty string, which the tests' own counts then report.
std::string Guide() {
  std::ifstream in(LISTINGS_DOCS "/tool.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A heading's anchor as the guide's links write it: lowercase, its
// punctuation but '-' dropped, spaces as '-'.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (char c : heading) {
    // c is a copy, lowered before the next test, which then needs to know a-z alone. "Diagnostic
    // codes" becomes "diagnostic-codes"; a byte outside ASCII matches no branch and is dropped.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') anchor += c;
    if (c == ' ') anchor += '-';
  }
  return anchor;
}

// Splits a table row at its bars. The search starts at 1 to pass the opening bar, and a cell is
// stored when a bar closes it, so "| a | b |" gives "a" and "b" and text after the last bar is
// left out.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::size_t start = 1;
  for (std::size_t bar = row.find('|', start); bar != std::string::npos;
       bar = row.find('|', start)) {
    std::string cell = row.substr(start, bar - start);
    // In a cell of spaces both searches return npos: the first erase empties it, and npos + 1
    // wraps to 0, so the second is harmless.
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    start = bar + 1;
  }
  return cells;
}

// One row of the guide as plain text, the code without backticks and the anchor without '#'. The
// anchor stays empty when the last cell holds no link.
struct GuideRow {
  std::string code, severity, summary, anchor;
};

// The rows of the table under "## Diagnostic codes".
std::vector<GuideRow> GuideTable(const std::string& guide) {
  std::vector<GuideRow> rows;
  // The newlines on both sides make this match a whole heading line, not a mention in prose or a
  // longer heading.
  const std::size_t section = guide.find("\n## Diagnostic codes\n");
  if (section == std::string::npos) return rows;
  std::istringstream lines(guide.substr(section + 1));
  std::string line;
  // Takes the section's own heading, which would otherwise end the loop below on its first pass.
  std::getline(lines, line);
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line.compare(0, 3, "## ") == 0) break;
    // Prose before the table is passed over, and the first line after it that isn't a row ends the
    // reading, so a second table in the section isn't mixed in.
    if (line.compare(0, 1, "|") != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    const std::vector<std::string> cells = Cells(line);
    // Drops the head and the dashed rule. A row without exactly four cells is dropped too, and
    // shows up as a wrong row count in the test.
    if (cells.size() != 4 || cells[0] == "code" || cells[0].compare(0, 3, "---") == 0) continue;
    GuideRow row;
    row.code = cells[0].substr(1, cells[0].size() - 2);  // without its backticks
    row.severity = cells[1];
    row.summary = cells[2];
    // In "[x](#ab)" the match is at 2, so the anchor starts at 5 and has 8 - 2 - 4 = 2 characters,
    // which leaves off the closing parenthesis.
    const std::size_t hash = cells[3].find("](#");
    if (hash != std::string::npos)
      row.anchor = cells[3].substr(hash + 3, cells[3].size() - hash - 4);
    rows.push_back(row);
  }
  return rows;
}

TEST(DiagnosticCodes, TheGuidesTableIsTheTable) {
  const std::vector<GuideRow> rows = GuideTable(Guide());
  // This has to stop the test: the loop indexes rows by the table's count, and a short list would
  // be read past its end.
  ASSERT_EQ(rows.size(), kDiagnosticCodeCount) << "docs/tool.md, Diagnostic codes";
  for (std::size_t i = 0; i < kDiagnosticCodeCount; ++i) {
    const DiagnosticCode& c = kDiagnosticCodes[i];
    EXPECT_EQ(rows[i].code, c.code) << "row " << i + 1;
    EXPECT_EQ(rows[i].severity, SeverityName(c.severity)) << c.code;
    EXPECT_EQ(rows[i].summary, c.summary) << c.code;
    EXPECT_EQ(rows[i].anchor, c.anchor) << c.code;
  }
}

TEST(DiagnosticCodes, EachCodeOnceAndEachAnchorAHeading) {
  const std::string guide = Guide();
  std::set<std::string> anchors;
  std::istringstream lines(guide);
  std::string line;
  // Headings of every level count, since one '#' is enough; the text after the first space is what
  // Anchor gets.
  while (std::getline(lines, line))
    if (line.compare(0, 1, "#") == 0) anchors.insert(Anchor(line.substr(line.find(' ') + 1)));
  std::set<std::string> codes;
  for (std::size_t i = 0; i < kDiagnosticCodeCount; ++i) {
    const DiagnosticCode& c = kDiagnosticCodes[i];
    EXPECT_TRUE(codes.insert(c.code).second) << c.code << " twice";
    EXPECT_EQ(anchors.count(c.anchor), 1u) << c.code << ": no heading #" << c.anchor;
    // Compares addresses: the lookup must return the table's own entry, not an equal copy.
    EXPECT_EQ(FindDiagnosticCode(c.code), &c);
    EXPECT_EQ(DiagnosticCodeIndex(c.code), i);
    EXPECT_EQ(std::string(c.summary).find('\n'), std::string::npos) << c.code;
  }
  EXPECT_EQ(FindDiagnosticCode("no-such-code"), nullptr);
  // An unknown code gives the count, one past the last valid index.
  EXPECT_EQ(DiagnosticCodeIndex("no-such-code"), kDiagnosticCodeCount);
}

// Every code the guide's other tables name (their first column in
// backticks, where the table's head is "code") is in the table.
TEST(DiagnosticCodes, EveryCodeTheGuideNamesIsInTheTable) {
  std::istringstream lines(Guide());
  std::string line;
  bool code_table = false;
  int named = 0;
  while (std::getline(lines, line)) {
    // Any line outside a table clears the flag, so each table has to show its own "code" head
    // before its rows are read.
    if (line.compare(0, 1, "|") != 0) {
      code_table = false;
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    if (cells.empty()) continue;
    if (cells[0] == "code") {
      code_table = true;
      continue;
    }
    if (!code_table || cells[0].size() < 3 || cells[0][0] != '`') continue;
    // "`times-go-back`, `duplicate-programmes`, ...": each of them.
    std::size_t start = cells[0].find('`');
    // Walks the backticks in pairs, from an opening one to its close and on to the next opening. A
    // backtick without a partner ends the walk.
    while (start != std::string::npos) {
      const std::size_t end = cells[0].find('`', start + 1);
      if (end == std::string::npos) break;
      const std::string code = cells[0].substr(start + 1, end - start - 1);
      EXPECT_NE(FindDiagnosticCode(code.c_str()), nullptr) << code;
      ++named;
      start = cells[0].find('`', end + 1);
    }
  }
  // The main table has the head "code" as well and accounts for one name a row. A strictly greater
  // count therefore shows that other tables were read too.
  EXPECT_GT(named, static_cast<int>(kDiagnosticCodeCount));
}

}  // namespace
}  // namespace listings_cli
