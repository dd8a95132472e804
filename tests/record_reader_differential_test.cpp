// The record reader against the reference reader (tests/support), which is
// written plainly from the format's rules and shares no code with the
// library. Both read the same generated texts call by call; after every call
// the result, the error text, the position, every byte of the record and
// every byte of the loaded text must agree.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "differential.h"
#include "loader_fixture.h"
#include "reader_state.h"

namespace {

using listings_test::LoaderTest;
using listings_test::Random;

// A number as files write it, or one of the forms the conversion must get
// exactly right: signs, white space before it, bytes after it, long runs of
// digits that wrap, values that only fit after truncation to 16 bits.
std::string RandomNumber(Random& random, std::uint32_t typical, int width) {
  static const char* const kOddities[] = {
      "",           "0",           "00",          "x",
      "+",          "-",           "-0",          "+7",
      "-12",        " 5",          "\v3",         "\f+4",
      "2001x",      "12:30",       "65537",       "131073",
      "4294967295", "4294967296",  "4294967297",  "2147483647",
      "2147483648", "-2147483648", "99999999999", "0002001",
      "+-1",        "- 1",         "1 2",         "9\v",
      "0x10",       "\xB9\xB2",    "\xff\x31",    "18446744073709551617"};
  if (random.OneIn(6)) return random.Pick(kOddities);
  if (random.OneIn(8)) {
    std::string digits;
    for (std::uint32_t n = random.Below(14); n > 0; --n)
      digits += static_cast<char>('0' + random.Below(10));
    return digits;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%0*u", random.OneIn(4) ? width : 1, typical);
  return text;
}

std::string RandomDate(Random& random) {
  std::string day = RandomNumber(random, 1 + random.Below(32), 2);
  std::string month = RandomNumber(random, random.Below(14), 2);
  std::string year = RandomNumber(random, 1999 + random.Below(24), 4);
  static const char* const kSlashes[] = {"/", "/", "/", "/", "//", "", " / "};
  std::string date;
  if (random.OneIn(10)) date += "/";
  date += day + random.Pick(kSlashes) + month;
  if (!random.OneIn(12)) date += random.Pick(kSlashes) + year;
  if (random.OneIn(10)) date += random.Pick(kSlashes);
  if (random.OneIn(10)) date += "x/9";
  return date;
}

std::string RandomText(Random& random) {
  static const char* const kTexts[] = {"",           "A",         "Channel One", "  News  ",
                                       "Quiz Night", " ",         "[S]",         "Subtitled",
                                       "a\vb",       "\xe9t\xe9", "  ",          "x y z"};
  return random.Pick(kTexts);
}

std::string RandomLine(Random& random) {
  std::string fields[7] = {RandomDate(random),
                           RandomNumber(random, random.Below(24) * 100 + random.Below(60), 4),
                           RandomNumber(random, 5 * random.Below(40), 1),
                           RandomText(random),
                           RandomText(random),
                           RandomText(random),
                           RandomText(random)};
  // Spaces around the numbers, which the scanner trims or the conversion skips.
  for (int i = 0; i < 3; ++i) {
    if (random.OneIn(10)) fields[i] = "  " + fields[i];
    if (random.OneIn(10)) fields[i] += " ";
  }
  int count = 7;
  if (random.OneIn(12)) count = 3 + static_cast<int>(random.Below(4));  // a short line
  std::string line;
  for (int i = 0; i < count; ++i) line += (i != 0 ? "\t" : "") + fields[i];
  if (random.OneIn(12)) line += "\textra";
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", ""};
  return line + random.Pick(kEnds);
}

class RecordReaderDifferential : public LoaderTest {
 protected:
  // Reads `text` with both readers until both report the end, comparing
  // after every call; the record sizes cycle from a point `random` picks.
  void ExpectSameReads(const std::string& text, Random& random) {
    listings::ReaderState state{};
    EXPECT_EQ(differential::Compare(state, MakeFile(text), text, random.Next()), "");
  }
};

TEST_F(RecordReaderDifferential, RandomListings) {
  Random random(20010201u);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::uint32_t lines = random.Below(12); lines > 0; --lines) text += RandomLine(random);
    ExpectSameReads(text, random);
  }
}

// Dates with no, one, two, three and more pieces, and slashes at either end
// or repeated.
TEST_F(RecordReaderDifferential, DateShapes) {
  Random random(1222u);
  const char* const dates[] = {"/",
                               "//",
                               "///",
                               "x",
                               "1",
                               "1/2",
                               "1/2/",
                               "/1/2",
                               "1//2",
                               "1/2/2001",
                               "/1/2/2001",
                               "1/2/2001/",
                               "1//2/2001/x",
                               "1/2/2001/9/9",
                               "//1//2//2001//",
                               " / / ",
                               "1/ /2001",
                               "01/02/2001",
                               "1/2/+2001",
                               "1/2/ 2001x"};
  for (const char* date : dates) {
    ExpectSameReads(std::string(date) + "\t930\t30\tA\tB\tC\tD\n", random);
  }
  // Around the shape converted in one step, d/m/yyyy in eight to ten bytes
  // with day and month of one or two digits: each way of missing it.
  const char* const nearPlain[] = {"01/2/2001",  "1/02/2001",  "31/12/2020",  "0/0/0000",
                                   "1/2/200",    "1/2/20011",  "01/02/20011", "111/2/2001",
                                   "1/111/2001", "1/2/2/2001", "12//2/2001",  "1/2/20x1",
                                   "1/2/2001 ",  "1-2-2001",   "1/2/2\20001"};
  for (const char* date : nearPlain) {
    ExpectSameReads(std::string(date) + "\t930\t30\tA\tB\tC\tD\n", random);
    ExpectSameReads(std::string(date) + "\t0930\t5\tA\tB", random);
  }
}

// Lines whose numbers end right at the end of the file, where the text's
// memory ends soon after the digits.
TEST_F(RecordReaderDifferential, NumbersNearTheEndOfTheFile) {
  Random random(930u);
  const char* const endings[] = {"", " ", "x", "\t", "\r\n"};
  for (const char* duration :
       {"5", "45", "120", "1440", "99999", "-5", "0", "+", " 7", "9:30", "12a4"}) {
    for (const char* ending : endings) {
      ExpectSameReads(std::string("1/2/2001\t930\t") + duration + "\tA\tB" + ending, random);
      ExpectSameReads(std::string("1/2/2001\t930\t30\tA\t") + duration + ending, random);
      ExpectSameReads(std::string("9/9/2009\t") + duration + "\t" + duration + "\tA\tB" + ending,
                      random);
    }
  }
}

}  // namespace
