/*
 * Tests the small functions that judge numbers and dates for check. Number conversion, date
 * splitting and month lengths are held to fixed edge cases, while the plain-date test is compared
 * with a slow byte-by-byte reference on generated texts. The tests share no state, and the
 * generator starts from a constant, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
  // An overflowing value keeps its low 32 bits: 99999999999 less 23 times 4294967296 is
  // 1215752191. The smallest int is written as -2147483647 - 1 because 2147483648 alone does not
  // fit an int.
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

// The plain date, word by word, against its definition, byte by byte: on
// texts of digits, slashes and bytes next to them, of every length around
// the plain date's.
TEST(PlainDate, ThreeRunsOfDigitsBetweenTwoSlashes) {
  const auto reference = [](const std::string& date) {
    std::vector<std::size_t> runs(1, 0);
    for (char c : date) {
      if (c == '/') {
        runs.push_back(0);
      } else if (c >= '0' && c <= '9') {
        ++runs.back();
      } else {
        return false;
      }
    }
    if (runs.size() != 3) return false;
    for (std::size_t run : runs)
      if (run < 1 || run > 4) return false;
    return true;
  };
  // Besides digits and slashes, these are bytes just outside what is accepted: '.' sits below '/',
  // ':' above '9', and \xAF and \xB0 are '/' and '0' with the top bit set, which a test of whole
  // words could mistake for them.
  const char kBytes[] = {'0', '9', '/', '/', '.', ':', '\xAF', '\xB0', '\0', 'a', '5', '1'};
  std::uint32_t seed = 3;
  int plain = 0;
  for (int round = 0; round < 200000; ++round) {
    seed = seed * 1103515245u + 12345u;
    // Lengths run from 0 to 16, past the longest plain date of 4+1+4+1+4 = 14 bytes.
    std::string date((seed >> 16) % 17, '0');
    for (char& c : date) {
      seed = seed * 1103515245u + 12345u;
      // Mostly digits and slashes, so that plain dates are common.
      const std::uint32_t kind = (seed >> 20) % 12;
      c = kind < 2 ? '/' : kind == 2 ? kBytes[(seed >> 12) % 12] : "0123456789"[(seed >> 12) % 10];
    }
    const bool expected = reference(date);
    plain += expected;
    ASSERT_EQ(listings_cli::PlainDate(date), expected) << testing::PrintToString(date);
  }
  // Without enough plain dates among the random texts the loop would prove little but rejection.
  EXPECT_GT(plain, 1000);
  for (const char* date : {"1/2/2001", "01/02/2001", "1/1/1", "1234/1234/1234", "12345/1/2001",
                           "1//2/2001", "/1/2/2001", "1/2/2001/", "1/2/2001x", " 1/2/2001"})
    EXPECT_EQ(listings_cli::PlainDate(date), reference(date)) << date;
}

// A century year is a leap year only when 400 divides it, and month 13 has 0 days.
TEST(DaysInMonth, Calendar) {
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2001), 28u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2004), 29u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 2000), 29u);
  EXPECT_EQ(listings_cli::DaysInMonth(2, 1900), 28u);
  EXPECT_EQ(listings_cli::DaysInMonth(4, 2019), 30u);
  EXPECT_EQ(listings_cli::DaysInMonth(13, 2019), 0u);
}

}  // namespace
