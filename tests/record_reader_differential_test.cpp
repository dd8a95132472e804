// ListingsReadRecordA against a reader written plainly from its rules: the
// byte-at-a-time scanner, a strtok-like date split and a digit loop for the
// numbers. Both read the same random texts call by call; after every call
// the result, the error text, every byte of the record, every byte of the
// loaded text and the cursor must agree.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field_scanner.h"
#include "listings.h"
#include "reader_state.h"
#include "test_support.h"

namespace {

using listings_test::Escaped;
using listings_test::LoaderTest;
using listings_test::Random;

// The number rule as written: white space, one sign, digits; wraps in 32 bits.
std::int32_t ReferenceNumber(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' ||
         *text == '\r')
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  std::uint32_t value = 0;
  while (*text >= '0' && *text <= '9')
    value = value * 10u + static_cast<std::uint32_t>(*text++ - '0');
  if (negative) value = 0u - value;
  std::int32_t result;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

std::uint16_t Low16(std::int32_t v) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

// One piece of a '/'-separated text, as strtok cuts it: leading '/' bytes
// skipped, NUL written over the '/' that ends the piece. Null when none is left.
char* NextPiece(char*& text) {
  while (*text == '/') ++text;
  if (*text == '\0') return nullptr;
  char* piece = text;
  while (*text != '\0' && *text != '/') ++text;
  if (*text == '/') *text++ = '\0';
  return piece;
}

class ReferenceReader {
 public:
  explicit ReferenceReader(const std::string& text) : buffer_(text.begin(), text.end()) {
    buffer_.push_back('\0');
    cursor_ = buffer_.data();
  }

  std::int32_t Read(ListingsRecord* record) {
    ++lineCounter_;
    error_.clear();
    if (!listings::SkipLineBreaksSimple(cursor_)) return 0;
    if (record->size > 64) record->lineNumber = lineCounter_;
    char* column[7];
    for (char*& field : column) field = listings::NextFieldSimple(cursor_);
    for (int i = 0; i < 5; ++i)
      if (column[i][0] == '\0') return Fail("One or more fields are missing on line %d");
    if (std::strlen(column[1]) < 3)
      return Fail("Error on line %d, time needs to be four characters wide");
    char* date = column[0];
    char* piece[3];
    for (char*& p : piece) {
      p = NextPiece(date);
      if (p == nullptr) return Fail("Date was incorrectly formatted on line %d");
    }
    record->start.wDay = Low16(ReferenceNumber(piece[0]));
    record->start.wMonth = Low16(ReferenceNumber(piece[1]));
    record->start.wYear = Low16(ReferenceNumber(piece[2]));
    if (record->start.wMonth < 1 || record->start.wMonth > 12)
      return Fail("Invalid month on line %d");
    if (record->start.wYear < 2001 || record->start.wYear > 2020)
      return Fail("Invalid year on line %d");
    if (record->start.wDay < 1 || record->start.wDay > 31) return Fail("Invalid day on line %d");
    std::int32_t time = ReferenceNumber(column[1]);
    record->start.wHour = Low16(time / 100);
    record->start.wMinute = Low16(time % 100);
    record->duration = ReferenceNumber(column[2]);
    if (record->duration == 0) return Fail("Zero duration for a programme on line %d");
    record->column5Text = column[4];
    record->column6Text = column[5];
    record->column7Text = column[6];
    record->column4Text = column[3];
    return 1;
  }

  const std::string& error() const { return error_; }
  const std::vector<char>& buffer() const { return buffer_; }
  std::ptrdiff_t position() const { return cursor_ - buffer_.data(); }

 private:
  std::int32_t Fail(const char* format) {
    char message[1024];
    std::snprintf(message, sizeof message, format, lineCounter_);
    error_ = message;
    return 0;
  }

  std::vector<char> buffer_;
  char* cursor_;
  std::int32_t lineCounter_ = 0;
  std::string error_;
};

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
  // after every call.
  void ExpectSameReads(const std::string& text, Random& random) {
    SCOPED_TRACE("text \"" + Escaped(text) + "\"");
    OpenText(text);
    ReferenceReader reference(text);
    for (int call = 1;; ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      // Short and long layouts, and sizes either side of the threshold.
      static const std::uint32_t kSizes[] = {64, 65, sizeof(ListingsRecord)};
      std::uint32_t size = kSizes[random.Below(3)];
      ListingsRecord expected = listings_test::SentinelRecord(size);
      ListingsRecord actual = listings_test::SentinelRecord(size);
      std::int32_t expectedResult = reference.Read(&expected);
      ASSERT_EQ(ListingsReadRecordA(&actual), expectedResult);
      ASSERT_EQ(ListingsGetLastErrorStringA(), reference.error());
      ASSERT_EQ(ListingsGetCurrentPosition(), reference.position());
      ASSERT_EQ(0, std::memcmp(listings::g_state.buffer, reference.buffer().data(),
                               reference.buffer().size()));
      // The text pointers differ by the buffers' distance; all else byte for byte.
      const char* base = reference.buffer().data();
      for (const char** text : {&expected.column4Text, &expected.column5Text, &expected.column6Text,
                                &expected.column7Text}) {
        if (expectedResult == 1) *text = listings::g_state.buffer + (*text - base);
      }
      ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof actual));
      if (expectedResult == 0 && reference.error().empty()) break;
    }
  }
};

TEST_F(RecordReaderDifferential, RandomListings) {
  Random random(20010201u);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::uint32_t lines = random.Below(12); lines > 0; --lines) text += RandomLine(random);
    ExpectSameReads(text, random);
    if (HasFatalFailure()) return;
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
    if (HasFatalFailure()) return;
  }
}

// Lines whose numbers end right at the end of the file, where the text's
// memory ends soon after the digits.
TEST_F(RecordReaderDifferential, NumbersNearTheEndOfTheFile) {
  Random random(930u);
  const char* const endings[] = {"", " ", "x", "\t", "\r\n"};
  for (const char* duration : {"5", "45", "120", "1440", "99999", "-5", "0", "+", " 7"}) {
    for (const char* ending : endings) {
      ExpectSameReads(std::string("1/2/2001\t930\t") + duration + "\tA\tB" + ending, random);
      ExpectSameReads(std::string("1/2/2001\t930\t30\tA\t") + duration + ending, random);
      ExpectSameReads(std::string("9/9/2009\t") + duration + "\t" + duration + "\tA\tB" + ending,
                      random);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
