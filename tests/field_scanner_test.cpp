// The FieldScanner's SkipLineBreaks and NextField on text held in a local
// buffer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field_scanner.h"
#include "text_escape.h"

namespace {

using listings::FieldScanner;

// The text as the loader leaves it: the bytes followed by one NUL.
std::vector<char> Loaded(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return buffer;
}

// A scanner over the whole of `buffer`, from `cursor`.
FieldScanner ScannerOver(std::vector<char>& buffer, char* cursor) {
  return FieldScanner(cursor, buffer.data() + buffer.size());
}

// ---------------------------------------------------------------------------
// One field: its value and where the cursor stops.

struct FieldCase {
  const char* text;
  const char* value;
  std::size_t cursorAfter;  // offset of the cursor after the call
};
void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << listings_test::Escaped(c.text);
}

class OneField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(OneField, ValueAndCursor) {
  const FieldCase& c = GetParam();
  std::vector<char> buffer = Loaded(c.text);
  FieldScanner scanner = ScannerOver(buffer, buffer.data());
  char* value = scanner.NextField();
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, c.value);
  EXPECT_EQ(static_cast<std::size_t>(scanner.cursor() - buffer.data()), c.cursorAfter);
  // The value is cut out in place, not copied.
  EXPECT_GE(value, buffer.data());
  EXPECT_LE(value, buffer.data() + buffer.size() - 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, OneField, ::testing::Values(
    FieldCase{"abc\tdef",     "abc",    4},
    FieldCase{"abc\rdef",     "abc",    4},
    FieldCase{"abc\ndef",     "abc",    4},
    FieldCase{"abc",          "abc",    3},   // a NUL ends it and is not passed
    FieldCase{"",             "",       0},
    FieldCase{"\tx",          "",       1},
    FieldCase{"  a  \tx",     "a",      6},
    FieldCase{"     \tx",     "",       6},   // spaces only
    FieldCase{" a b \tx",     "a b",    6},   // inner spaces stay
    FieldCase{"   ",          "",       3},
    FieldCase{"\va\f\t",      "\va\f",  4},   // only 0x20 is trimmed
    FieldCase{"a\r\n",        "a",      2},   // one delimiter byte per field
    FieldCase{"\x80\xff\t",   "\x80\xff", 3}  // 8-bit bytes pass unchanged
));
// clang-format on

TEST(NextFieldTest, TrimStopsAtTheValue) {
  // A space just before the field must not be taken for its trailing space.
  std::vector<char> buffer = Loaded(" \tb");
  FieldScanner scanner = ScannerOver(buffer, buffer.data() + 1);
  EXPECT_STREQ(scanner.NextField(), "");
  EXPECT_EQ(buffer[0], ' ');
}

TEST(NextFieldTest, AtTheEndStaysOnTheNul) {
  std::vector<char> buffer = Loaded("a");
  FieldScanner scanner = ScannerOver(buffer, buffer.data());
  EXPECT_STREQ(scanner.NextField(), "a");
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(scanner.NextFieldAfterText(), "");
    EXPECT_EQ(scanner.cursor(), buffer.data() + 1);
  }
  EXPECT_FALSE(scanner.SkipLineBreaks());
}

// ---------------------------------------------------------------------------
// SkipLineBreaks: result and where it stops.

struct SkipCase {
  const char* text;
  bool textLeft;
  std::size_t cursorAfter;
};
void PrintTo(const SkipCase& c, std::ostream* out) {
  *out << listings_test::Escaped(c.text);
}

class Skip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Skip, ResultAndCursor) {
  const SkipCase& c = GetParam();
  std::vector<char> buffer = Loaded(c.text);
  FieldScanner scanner = ScannerOver(buffer, buffer.data());
  EXPECT_EQ(scanner.SkipLineBreaks(), c.textLeft);
  EXPECT_EQ(static_cast<std::size_t>(scanner.cursor() - buffer.data()), c.cursorAfter);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(LineBreaks, Skip, ::testing::Values(
    SkipCase{"a",            true,  0},
    SkipCase{"",             false, 0},
    SkipCase{"\r\r\n\na",    true,  4},
    SkipCase{"\r\r\r\n\n",   false, 5},   // only CRs then LFs: nothing left
    SkipCase{"\n\r\na",      true,  1},   // a CR after an LF stops the skip
    SkipCase{"\r\n\r\na",    true,  2},   // so a CR LF blank line is not skipped
    SkipCase{"\ta",          true,  0},   // TAB and space are not line breaks
    SkipCase{" a",           true,  0}
));
// clang-format on

// ---------------------------------------------------------------------------
// Whole texts cut the way the record reader does: skip line breaks, then seven
// fields, until no text is left. Fields are counted through the text.

struct TextCase {
  const char* name;
  const char* text;
  std::vector<std::vector<std::string>> records;
};
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class Records : public ::testing::TestWithParam<TextCase> {};

TEST_P(Records, FieldsOfEachRecord) {
  const TextCase& c = GetParam();
  std::vector<char> buffer = Loaded(c.text);
  FieldScanner scanner = ScannerOver(buffer, buffer.data());
  std::vector<std::vector<std::string>> records;
  while (scanner.SkipLineBreaks() && records.size() < 20) {
    std::vector<std::string> fields;
    for (int i = 0; i < 7; ++i) fields.push_back(scanner.NextField());
    records.push_back(fields);
  }
  EXPECT_EQ(records, c.records);
  EXPECT_EQ(scanner.cursor(), buffer.data() + buffer.size() - 1) << "stops on the terminating NUL";
}

using R = std::vector<std::string>;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, Records, ::testing::Values(
    TextCase{"OneLineLf", "1/2/2001\t930\t30\tA\tB\t\t\n",
             {R{"1/2/2001", "930", "30", "A", "B", "", ""}}},
    TextCase{"NoFinalLineBreak", "a\tb\tc\td\te\tf\tg",
             {R{"a", "b", "c", "d", "e", "f", "g"}}},
    TextCase{"CrLfLines", "a\tb\tc\td\te\tf\tg\r\nh\ti\tj\tk\tl\tm\tn\r\n",
             {R{"a", "b", "c", "d", "e", "f", "g"}, R{"h", "i", "j", "k", "l", "m", "n"}}},
    TextCase{"BlankLinesLf", "a\tb\tc\td\te\tf\tg\n\n\nh\ti\tj\tk\tl\tm\tn\n",
             {R{"a", "b", "c", "d", "e", "f", "g"}, R{"h", "i", "j", "k", "l", "m", "n"}}},
    TextCase{"BlankLinesLoneCr", "a\tb\tc\td\te\tf\tg\r\r\rh\ti\tj\tk\tl\tm\tn\r",
             {R{"a", "b", "c", "d", "e", "f", "g"}, R{"h", "i", "j", "k", "l", "m", "n"}}},
    TextCase{"BlankLineCrLf", "a\tb\tc\td\te\tf\tg\r\n\r\nh\ti\tj\tk\tl\tm\tn\r\n",
             {R{"a", "b", "c", "d", "e", "f", "g"}, R{"", "", "h", "i", "j", "k", "l"},
              R{"m", "n", "", "", "", "", ""}}},
    TextCase{"ShortLineCrLf", "a\tb\r\nc\td\n",
             {R{"a", "b", "", "c", "d", "", ""}}},
    TextCase{"NineFields", "a\tb\tc\td\te\tf\tg\th\ti\nj\tk\tl\tm\tn\n",
             {R{"a", "b", "c", "d", "e", "f", "g"}, R{"h", "i", "j", "k", "l", "m", "n"}}},
    TextCase{"SpacesAroundFields", " a \t  b\tc  \t \t\te\tf\tg\n",
             {R{"a", "b", "c", "", "", "e", "f"}, R{"g", "", "", "", "", "", ""}}},
    TextCase{"OnlyLineBreaks", "\r\r\n\n", {}},
    TextCase{"Empty", "", {}}
),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ScannerTest, NulInsideTextEndsIt) {
  std::vector<char> buffer = Loaded(std::string("a\tb\0c\td\n", 8));
  FieldScanner scanner = ScannerOver(buffer, buffer.data());
  ASSERT_TRUE(scanner.SkipLineBreaks());
  EXPECT_STREQ(scanner.NextField(), "a");
  EXPECT_STREQ(scanner.NextField(), "b");
  EXPECT_EQ(scanner.cursor(), buffer.data() + 3);
  EXPECT_STREQ(scanner.NextField(), "");
  EXPECT_EQ(scanner.cursor(), buffer.data() + 3);
  EXPECT_FALSE(scanner.SkipLineBreaks());
}

}  // namespace
