// The record as Windows hosts lay it out, byte for byte, and which of its
// bytes a read may touch: 116 bytes with 4-byte pointers, 136 with 8-byte
// pointers, each pointer on its own 8 (the 64-byte threshold does not move).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "listings.h"
#include "win32_temp_file.h"

constexpr std::size_t kPointer = sizeof(void*);
static_assert(kPointer == 4 || kPointer == 8, "the DLL is built with 4- or 8-byte pointers");
constexpr std::size_t kColumn5 = 24;
constexpr std::size_t kReserved = kColumn5 + 4 * kPointer;
constexpr std::size_t kLineNumber = kReserved + 72;
static_assert(offsetof(ListingsRecord, size) == 0, "record layout");
static_assert(offsetof(ListingsRecord, start) == 4, "record layout");
static_assert(sizeof(SYSTEMTIME) == 16, "record layout");
static_assert(offsetof(ListingsRecord, duration) == 20, "record layout");
static_assert(offsetof(ListingsRecord, column5Text) == kColumn5, "record layout");
static_assert(offsetof(ListingsRecord, column6Text) == kColumn5 + kPointer, "record layout");
static_assert(offsetof(ListingsRecord, column7Text) == kColumn5 + 2 * kPointer, "record layout");
static_assert(offsetof(ListingsRecord, column4Text) == kColumn5 + 3 * kPointer, "record layout");
static_assert(offsetof(ListingsRecord, reserved) == kReserved, "record layout");
static_assert(offsetof(ListingsRecord, lineNumber) == kLineNumber, "record layout");
static_assert(offsetof(ListingsRecord, lineNumber) == (kPointer == 4 ? 112 : 128), "record layout");
static_assert(sizeof(ListingsRecord) == (kPointer == 4 ? 116 : 136), "record layout");

namespace {

constexpr unsigned char kSentinel = 0xAB;

// Byte ranges [begin, end) of the record.
struct Range {
  std::size_t begin, end;
};

const Range kYearMonth = {4, 8};  // wYear, wMonth
const Range kDayHourMinute = {10, 16};
const Range kDay = {10, 12};
const Range kDuration = {20, 24};
const Range kTextPointers = {kColumn5, kReserved};  // checked by value: an address may hold 0xAB
const Range kLineNumberBytes = {kLineNumber, kLineNumber + 4};

struct LayoutCase {
  const char* what;
  const char* line;
  std::uint32_t size;
  std::int32_t result;
  bool texts;                  // whether the four text pointers are written
  std::vector<Range> written;  // every byte in these changes; no other byte does
};

// Every number written differs from the sentinel in each of its bytes, so a
// byte that still holds the sentinel was not written.
// clang-format off
const LayoutCase kCases[] = {
    {"long layout",    "1/2/2001\t930\t30\tA\tB\tC\tD\n",  sizeof(ListingsRecord), 1, true,
     {kYearMonth, kDayHourMinute, kDuration, kLineNumberBytes}},
    {"short layout",   "1/2/2001\t930\t30\tA\tB\tC\tD\n",  64,  1, true,
     {kYearMonth, kDayHourMinute, kDuration}},
    {"size 65",        "1/2/2001\t930\t30\tA\tB\tC\tD\n",  65,  1, true,
     {kYearMonth, kDayHourMinute, kDuration, kLineNumberBytes}},
    {"missing field",  "1/2/2001\t930\t30\t\tB\tC\tD\n",   sizeof(ListingsRecord), 0, false,
     {kLineNumberBytes}},
    {"invalid month",  "1/13/2001\t930\t30\tA\tB\tC\tD\n", sizeof(ListingsRecord), 0, false,
     {kYearMonth, kDay, kLineNumberBytes}},
    {"zero duration",  "1/2/2001\t930\t0\tA\tB\tC\tD\n",   sizeof(ListingsRecord), 0, false,
     {kYearMonth, kDayHourMinute, kDuration, kLineNumberBytes}},
};
// clang-format on

bool InAny(const std::vector<Range>& ranges, std::size_t i) {
  for (const Range& r : ranges)
    if (i >= r.begin && i < r.end) return true;
  return false;
}

TEST(RecordLayout, ReadWritesOnlyItsFields) {
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Win32TempFile file(c.line);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(ListingsOpenFileA(file.path()), 1);

    // Room past the long layout shows a read stays inside the record.
    unsigned char bytes[sizeof(ListingsRecord) + 16];
    std::memset(bytes, kSentinel, sizeof bytes);
    std::memcpy(bytes, &c.size, sizeof c.size);
    auto* record = reinterpret_cast<ListingsRecord*>(bytes);
    EXPECT_EQ(ListingsReadRecordA(record), c.result) << ListingsGetLastErrorStringA();

    if (c.texts) {
      EXPECT_STREQ(record->column4Text, "A");
      EXPECT_STREQ(record->column5Text, "B");
      EXPECT_STREQ(record->column6Text, "C");
      EXPECT_STREQ(record->column7Text, "D");
    }
    for (std::size_t i = 4; i < sizeof bytes; ++i) {
      if (c.texts && i >= kTextPointers.begin && i < kTextPointers.end) continue;
      if (InAny(c.written, i))
        EXPECT_NE(bytes[i], kSentinel) << "byte " << i << " not written";
      else
        EXPECT_EQ(bytes[i], kSentinel) << "byte " << i << " written";
    }
    EXPECT_EQ(std::memcmp(bytes, &c.size, sizeof c.size), 0) << "size was written";
    ListingsCloseFile();
  }
}

// The values at their offsets, read back as a host without the header would.
TEST(RecordLayout, FieldsSitAtTheirOffsets) {
  Win32TempFile file("31/12/2020\t2359\t-5\tFour\tFive\tSix\tSeven\n");
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(ListingsOpenFileA(file.path()), 1);
  unsigned char bytes[sizeof(ListingsRecord)];
  std::memset(bytes, 0, sizeof bytes);
  const std::uint32_t size = sizeof bytes;
  std::memcpy(bytes, &size, sizeof size);
  ASSERT_EQ(ListingsReadRecordA(reinterpret_cast<ListingsRecord*>(bytes)), 1);

  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
  auto i32 = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  };
  auto text = [&](std::size_t at) {
    const char* p;
    std::memcpy(&p, bytes + at, sizeof p);
    return std::string(p);
  };
  EXPECT_EQ(u16(4), 2020u);  // wYear
  EXPECT_EQ(u16(6), 12u);    // wMonth
  EXPECT_EQ(u16(10), 31u);   // wDay
  EXPECT_EQ(u16(12), 23u);   // wHour
  EXPECT_EQ(u16(14), 59u);   // wMinute
  EXPECT_EQ(i32(20), -5);    // duration
  EXPECT_EQ(text(kColumn5), "Five");
  EXPECT_EQ(text(kColumn5 + kPointer), "Six");
  EXPECT_EQ(text(kColumn5 + 2 * kPointer), "Seven");
  EXPECT_EQ(text(kColumn5 + 3 * kPointer), "Four");
  EXPECT_EQ(i32(kLineNumber), 1);
  ListingsCloseFile();
}

}  // namespace
