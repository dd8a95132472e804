// fix's report: a repair repeated on many lines is listed for its first
// lines, then counted.
#include <gtest/gtest.h>

#include <string>

#include "fix_report.h"

namespace {

using listings_cli::FixReport;
using listings_cli::ReportKind;

TEST(ReportKind, QuotedValuesAndNumbersGo) {
  EXPECT_EQ(ReportKind("time \"9:30\" written 0930"), "time \"\" written ");
  EXPECT_EQ(ReportKind("time \"12:05\" written 1205"), ReportKind("time \"9:30\" written 0930"));
  // "(HMM)" stands outside the quotes and so stays in the kind, which keeps these two time repairs
  // apart.
  EXPECT_NE(ReportKind("time \"940\" (HMM) written 0940"),
            ReportKind("time \"9:30\" written 0930"));
  // A doubled quote does not end the value, so all of it goes and one empty pair is left.
  EXPECT_EQ(ReportKind("quoted cell \"a \"\"b\"\"\" unquoted"), "quoted cell \"\" unquoted");
  EXPECT_EQ(ReportKind("empty columns 6 and 7 restored"), "empty columns  and  restored");
}

TEST(ReportCollapser, CountsAfterTenOfAKind) {
  listings_cli::ReportCollapser collapser(false);
  std::size_t shown = 0;
  for (std::size_t line = 1; line <= 25; ++line) {
    // The times run from 9:11 to 9:35, so no two texts match; only their shared kind lets them
    // collapse.
    shown +=
        collapser.Show({line, true, "time \"9:" + std::to_string(10 + line) + "\" written 09"});
    shown += collapser.Show({line, false, "line has 3 fields"});
  }
  EXPECT_TRUE(collapser.Show({0, true, "3 line ends written LF"}));  // about the file: listed
  // Ten from each of the two kinds; the other 15 of each 25 are left to Counts().
  EXPECT_EQ(shown, 20u);
  auto counts = collapser.Counts();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_TRUE(counts[0].fixed);
  EXPECT_EQ(counts[0].text,
            "15 more lines like line 1 (time \"9:11\" written 09); --verbose lists every one");
  EXPECT_FALSE(counts[1].fixed);
  listings_cli::ReportCollapser verbose(true);
  for (std::size_t line = 1; line <= 25; ++line) EXPECT_TRUE(verbose.Show({line, true, "x"}));
  EXPECT_TRUE(verbose.Counts().empty());
}

}  // namespace
