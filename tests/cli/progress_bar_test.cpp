/*
 * Pins down the text RenderProgressBar makes from a position, a maximum and a width. The table
 * compares exact strings, with clamped and narrow cases. The sweep then checks that the bar grows
 * by at most one cell a step.
 */
#include <gtest/gtest.h>

#include <string>

#include "progress_bar.h"

namespace {

using listings_cli::RenderProgressBar;

struct BarCase {
  long long position;
  long long maximum;
  int width;
  const char* expected;
};

// Brackets and percentage take seven columns, so width 17 leaves 10 cells. Part cells are dropped:
// 1 of 3 fills 3 of them.
const BarCase kBarCases[] = {
    {0, 100, 17, "[..........]   0%"},
    {50, 100, 17, "[#####.....]  50%"},
    {99, 100, 17, "[#########.]  99%"},  // never rounds up to done
    {100, 100, 17, "[##########] 100%"},
    {5, 10, 9, "[#.]  50%"},
    {1, 3, 17, "[###.......]  33%"},
    {150, 100, 17, "[##########] 100%"},  // clamped
    {-5, 100, 17, "[..........]   0%"},
    {0, 0, 17, "[##########] 100%"},                    // empty file: nothing to read
    {0, -1, 17, "[##########] 100%"},                   // size unknown
    {2000000000, 2147483647, 17, "[#########.]  93%"},  // no overflow near 2 GiB
    {50, 100, 8, "[.]  50%"},
    {50, 100, 7, "    50%"},  // no room for the bar
    {100, 100, 3, "100"},
    {50, 100, 0, ""},
};

TEST(ProgressBarRendering, Table) {
  for (const BarCase& c : kBarCases) {
    std::string bar = RenderProgressBar(c.position, c.maximum, c.width);
    EXPECT_EQ(bar, c.expected) << c.position << "/" << c.maximum << " width " << c.width;
    EXPECT_EQ(bar.size(), static_cast<std::size_t>(c.width));
  }
}

TEST(ProgressBarRendering, FillsUpSteadily) {
  std::size_t previous = 0;
  for (long long position = 0; position <= 1000; ++position) {
    std::string bar = RenderProgressBar(position, 1000, 40);
    // The search starts behind the opening bracket and stops at a dot or the closing bracket, so
    // its index less 1 is the number of filled cells.
    std::size_t filled = bar.find_first_not_of('#', 1) - 1;
    ASSERT_GE(filled, previous) << position;
    ASSERT_LE(filled - previous, 1u) << position;
    previous = filled;
  }
  EXPECT_EQ(previous, 33u);
}

}  // namespace
