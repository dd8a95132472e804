#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "progress_bar.h"

namespace {

using listings_cli::Columns;
using listings_cli::Progress;
using listings_cli::RenderProgressBar;

Progress At(long long position, long long maximum) {
  return Progress{position, maximum, "input.tsv", 2, 5, 1234567.0};
}

struct WidthCase {
  int width;
  const char* expected;
};

// Half of a file at each terminal width: never wider than the width less
// one; the pieces go rate first, then the name, then the bar.
TEST(ProgressBarRendering, Widths) {
  // At width 80 there are 79 columns: the name part takes 14, the percentage 5, the rate 11 and
  // the brackets 2, which leaves 47 cells. Half of 47 rounds down to 23.
  const WidthCase cases[] = {
      {0, ""},
      {7, " 50%"},
      {20, "[######......]  50%"},
      {40, "input.tsv 2/5 [#########.........]  50%"},
      {80, "input.tsv 2/5 [#######################........................]  50% 1.2M rec/s"},
      // The bar stops growing at 50 cells.
      {200, "input.tsv 2/5 [#########################.........................]  50% 1.2M rec/s"},
  };
  for (const WidthCase& c : cases) {
    std::string bar = RenderProgressBar(At(50, 100), c.width);
    EXPECT_EQ(bar, c.expected) << c.width;
    // Width 0 needs its own limit: -1 cast to size_t would be a huge number that any bar fits.
    EXPECT_LE(Columns(bar), c.width > 0 ? static_cast<std::size_t>(c.width - 1) : 0u) << c.width;
  }
}

TEST(ProgressBarRendering, NarrowForms) {
  // Three usable columns cannot hold the four of the percentage. A bar appears from 8 cells on: 10
  // columns with brackets and 5 for the percentage, so first at width 16.
  EXPECT_EQ(RenderProgressBar(At(50, 100), 4), "");
  EXPECT_EQ(RenderProgressBar(At(50, 100), 5), " 50%");
  EXPECT_EQ(RenderProgressBar(At(50, 100), 15), " 50%");
  EXPECT_EQ(RenderProgressBar(At(50, 100), 16), "[####....]  50%");
}
TEST(ProgressBarRendering, EveryWidthFits) {
  for (int width = 0; width <= 300; ++width) {
    std::string bar = RenderProgressBar(At(1, 3), width);
    ASSERT_LE(Columns(bar), width > 0 ? static_cast<std::size_t>(width - 1) : 0u) << width;
    if (width >= 5) {
      ASSERT_NE(bar.find("33%"), std::string::npos) << width;
    }
  }
}

TEST(ProgressBarRendering, Positions) {
  struct Case {
    long long position, maximum;
    const char* expected;
  };
  // Width 18 leaves 10 cells after the brackets and the percentage; 99 of 100 would fill 9.9 of
  // them and shows 9.
  const Case cases[] = {
      {0, 100, "[..........]   0%"},
      {99, 100, "[#########.]  99%"},  // never rounds up to done
      {100, 100, "[##########] 100%"},
      {150, 100, "[##########] 100%"},  // clamped
      {-5, 100, "[..........]   0%"},
      {0, 0, "[##########] 100%"},                    // empty file: nothing to read
      {0, -1, "[##########] 100%"},                   // size unknown
      {2000000000, 2147483647, "[#########.]  93%"},  // no overflow near 2 GiB
  };
  for (const Case& c : cases) {
    Progress p{c.position, c.maximum, "", 1, 1, 0};
    EXPECT_EQ(RenderProgressBar(p, 18), c.expected) << c.position << "/" << c.maximum;
  }
}

TEST(ProgressBarRendering, LongNamesAreCut) {
  Progress p{1, 2, std::string(100, 'n') + "\xc3\xa9", 1, 1, 0};
  std::string bar = RenderProgressBar(p, 40);
  EXPECT_EQ(Columns(bar), 39u);
  EXPECT_NE(bar.find("... ["), std::string::npos);
  p.name = "caf\xc3\xa9.tsv";
  EXPECT_EQ(RenderProgressBar(p, 40).substr(0, 10), "caf\xc3\xa9.tsv ");
}

TEST(ProgressBarRendering, FillsUpSteadily) {
  std::size_t previous = 0;
  for (long long position = 0; position <= 1000; ++position) {
    std::string bar = RenderProgressBar(Progress{position, 1000, "", 1, 1, 0}, 40);
    // The search starts after the opening bracket; in a full bar it stops at the closing one,
    // index 33, which gives 32.
    std::size_t filled = bar.find_first_not_of('#', 1) - 1;
    ASSERT_GE(filled, previous) << position;
    ASSERT_LE(filled - previous, 1u) << position;
    previous = filled;
  }
  EXPECT_EQ(previous, 32u);
}

}  // namespace

// A file read in less than half a second never draws the bar.
TEST(ProgressBarDrawing, NothingBeforeHalfASecond) {
  std::string drawn;
  listings_cli::Output stream(&drawn);
  {
    // The inner scope ends the bar before the check, so text drawn by its destructor would be seen
    // too.
    listings_cli::ProgressBar bar(stream, true, 80, "a.tsv", 1, 1);
    for (int k = 0; k < 1000; ++k) bar.Update(k, 1000, static_cast<std::uint64_t>(k));
  }
  EXPECT_EQ(drawn, "");
}

// With an observer (the web page's worker), the bar hands over what it would
// draw, at the bar's pace, and writes nothing to its stream.
TEST(ProgressBarDrawing, ObserverTakesThePlaceOfTheTerminal) {
  static std::vector<Progress> seen;
  seen.clear();
  listings_cli::SetProgressObserver([](const Progress& p) { seen.push_back(p); });
  std::string drawn;
  listings_cli::Output stream(&drawn);
  {
    listings_cli::ProgressBar bar(stream, true, 80, "a.tsv", 1, 1);
    std::this_thread::sleep_for(listings_cli::kProgressDelay + std::chrono::milliseconds(50));
    // Many updates at once: one is handed over, the others are within 100 ms.
    for (int k = 1; k <= 5000; ++k) bar.Update(k, 5000, static_cast<std::uint64_t>(k));
  }
  listings_cli::SetProgressObserver(nullptr);
  EXPECT_EQ(drawn, "");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].position, 1);
  EXPECT_EQ(seen[0].maximum, 5000);
  EXPECT_EQ(seen[0].name, "a.tsv");
}
