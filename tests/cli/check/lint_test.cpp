#include <gtest/gtest.h>

#include <string>

#include "lint.h"

namespace {

using listings_cli::ConvertNumber;
using listings_cli::DatePieces;
using listings_cli::Number;

// The library's conversion, wrapping and all, and what check notices of it.
TEST(ConvertNumber, Table) {
  struct Case {
    const char* text;
    std::int32_t value;
    bool digits, trailing, overflows;
  };
  const Case cases[] = {
      {"", 0, false, false, false},
      {"abc", 0, false, false, false},
      {"2001", 2001, true, false, false},
      {"2001x", 2001, true, true, false},
      {"30min", 30, true, true, false},
      {"1:30", 1, true, true, false},
      {" \t+930", 930, true, false, false},
      {"-930", -930, true, false, false},
      {"2147483647", 2147483647, true, false, false},
      {"2147483648", -2147483647 - 1, true, false, true},
      {"-2147483648", -2147483647 - 1, true, false, false},
      {"4294967296", 0, true, false, true},
      {"99999999999", 1215752191, true, false, true},
      {"000000000000000000007", 7, true, false, false},
  };
  for (const Case& c : cases) {
    Number n = ConvertNumber(c.text);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.digits, c.digits) << c.text;
    EXPECT_EQ(n.trailing, c.trailing) << c.text;
    EXPECT_EQ(n.overflows, c.overflows) << c.text;
  }
}

TEST(DatePieces, SplitAsTheLibrary) {
  using V = std::vector<std::string>;
  EXPECT_EQ(DatePieces("1/2/2001"), (V{"1", "2", "2001"}));
  EXPECT_EQ(DatePieces("1//2/2001/x"), (V{"1", "2", "2001", "x"}));
  EXPECT_EQ(DatePieces("/1/2/"), (V{"1", "2"}));
  EXPECT_EQ(DatePieces("///"), V{});
}

TEST(DaysInMonth, Calendar) {
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2001), 28u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2004), 29u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2000), 29u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 1900), 28u);
  EXPECT_EQ(listings_cli::DaysInMonth(4, 2019), 30u);
  EXPECT_EQ(listings_cli::DaysInMonth(13, 2019), 0u);
}

}  // namespace
