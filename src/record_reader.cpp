// ListingsReadRecordA: seven fields of the loaded text checked and converted
// into the host's record.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "field_scanner.h"
#include "listings.h"
#include "number_conversion.h"
#include "reader_state.h"

// The record is shared byte for byte with hosts: with 4-byte pointers as
// below, with 8-byte pointers in the same order, each pointer on its own 8.
static_assert(offsetof(ListingsRecord, size) == 0, "record layout");
static_assert(offsetof(ListingsRecord, start) == 4, "record layout");
static_assert(offsetof(ListingsRecord, start.wYear) == 4, "record layout");
static_assert(offsetof(ListingsRecord, start.wMonth) == 6, "record layout");
static_assert(offsetof(ListingsRecord, start.wDayOfWeek) == 8, "record layout");
static_assert(offsetof(ListingsRecord, start.wDay) == 10, "record layout");
static_assert(offsetof(ListingsRecord, start.wHour) == 12, "record layout");
static_assert(offsetof(ListingsRecord, start.wMinute) == 14, "record layout");
static_assert(offsetof(ListingsRecord, start.wSecond) == 16, "record layout");
static_assert(offsetof(ListingsRecord, start.wMilliseconds) == 18, "record layout");
static_assert(offsetof(ListingsRecord, duration) == 20, "record layout");
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "4- or 8-byte pointers");
static_assert(offsetof(ListingsRecord, column5Text) == (sizeof(void*) == 4 ? 24 : 24),
              "record layout");
static_assert(offsetof(ListingsRecord, column6Text) == (sizeof(void*) == 4 ? 28 : 32),
              "record layout");
static_assert(offsetof(ListingsRecord, column7Text) == (sizeof(void*) == 4 ? 32 : 40),
              "record layout");
static_assert(offsetof(ListingsRecord, column4Text) == (sizeof(void*) == 4 ? 36 : 48),
              "record layout");
static_assert(offsetof(ListingsRecord, reserved) == (sizeof(void*) == 4 ? 40 : 56),
              "record layout");
static_assert(sizeof(((ListingsRecord*)nullptr)->reserved) == 72, "record layout");
static_assert(offsetof(ListingsRecord, lineNumber) == (sizeof(void*) == 4 ? 112 : 128),
              "record layout");
static_assert(sizeof(ListingsRecord) == (sizeof(void*) == 4 ? 116 : 136), "record layout");

namespace listings {

namespace {

// A `size` above this declares the long layout, which has `lineNumber`.
constexpr std::uint32_t kShortLayoutSize = 64;
constexpr std::size_t kMinTimeWidth = 3;
constexpr std::uint16_t kFirstYear = 2001;
constexpr std::uint16_t kLastYear = 2020;

#if defined(__GNUC__) || defined(__clang__)
#define LISTINGS_NOINLINE __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define LISTINGS_NOINLINE __declspec(noinline)
#else
#define LISTINGS_NOINLINE
#endif

constexpr int kFieldCount = 7;

// Reinterprets the low 32 bits as two's complement without relying on the
// conversion of an out-of-range value.
inline std::int32_t ToSigned(std::uint32_t v) {
  return v <= INT32_MAX ? static_cast<std::int32_t>(v)
                        : static_cast<std::int32_t>(v - 0x80000000u) - INT32_MAX - 1;
}

inline std::uint16_t Low16(std::int32_t v) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

// The numbers of columns 1 to 3 are converted only once columns 4 and 5 are
// known not to be empty. Then at least six bytes of the loaded text follow
// the first byte of column 3, up to the NUL after the text at the latest:
// that byte, a delimiter, a byte of column 4, a delimiter, a byte of column
// 5 and its delimiter or that NUL. Every number starts at or before column
// 3, so four bytes can be read from its start.
std::int32_t ColumnNumber(const char* text) {
  const char* rest;
  return ToSigned(ToNumberReadingFour(text, &rest));
}

// Cuts the next piece of a date, a run of bytes other than '/', out of
// `text`: skips the '/' bytes before it, converts the number at its start,
// writes NUL over the '/' that ends it and moves `text` past that. The
// number holds no '/' or NUL, so it ends inside its piece. Returns false
// when no piece is left.
inline bool CutDatePiece(char*& text, std::int32_t* number) {
  while (*text == '/') ++text;
  if (*text == '\0') return false;
  const char* rest;
  *number = ToSigned(ToNumberReadingFour(text, &rest));
  text += rest - text;
  while (*text != '\0' && *text != '/') ++text;
  if (*text == '/') *text++ = '\0';
  return true;
}

// The scanner's marks at the end of the last record, kept so that the next
// call goes on with them instead of marking the same bytes again. They hold
// while the reading state still has the buffer and cursor they were taken
// at: only this function moves the cursor, and an open puts it back on the
// buffer's first byte, where no record ends.
struct ScanProgress {
  const char* buffer = nullptr;
  const char* cursor = nullptr;
  // cppcheck-suppress unusedStructMember ; read whole, when the scanner resumes
  FieldScanner::Marks marks;
};
ScanProgress g_progress;

// Sets the message `format`, whose %d takes the line number, and fails. Kept
// out of line, so that reading a good record does not set up its buffer.
LISTINGS_NOINLINE std::int32_t Fail(const char* format) {
  char message[1024];
  std::snprintf(message, sizeof message, format, static_cast<int>(g_state.lineCounter));
  SetErrorText(message);
  return 0;
}

}  // namespace

}  // namespace listings

extern "C" LISTINGS_API std::int32_t LISTINGS_CALL ListingsReadRecordA(ListingsRecord* record) {
  using namespace listings;
  // Counts every call, whatever follows; wraps as unsigned.
  g_state.lineCounter = ToSigned(static_cast<std::uint32_t>(g_state.lineCounter) + 1u);
  if (g_state.errorText != nullptr) SetErrorText(nullptr);
  if (g_state.buffer == nullptr) {
    SetErrorText("File wasn't open");
    return 0;
  }
  // The scanner may look ahead up to the text's terminating NUL.
  const char* limit = g_state.buffer + g_state.fileSize + 1;
  FieldScanner scanner = g_progress.buffer == g_state.buffer && g_progress.cursor == g_state.cursor
                             ? FieldScanner(g_state.cursor, limit, g_progress.marks)
                             : FieldScanner(g_state.cursor, limit);
  if (!scanner.SkipLineBreaks()) {
    g_state.cursor = scanner.cursor();
    return 0;
  }
  if (record->size > kShortLayoutSize) record->lineNumber = g_state.lineCounter;

  // Written out, so that the seven pointers can stay in registers. The
  // first field has moved the cursor past the text's first byte.
  char* column[kFieldCount] = {scanner.NextField(),          scanner.NextFieldAfterText(),
                               scanner.NextFieldAfterText(), scanner.NextFieldAfterText(),
                               scanner.NextFieldAfterText(), scanner.NextFieldAfterText(),
                               scanner.NextFieldAfterText()};
  static_assert(kFieldCount == 7, "one call per field");
  g_state.cursor = scanner.cursor();
  g_progress = ScanProgress{g_state.buffer, g_state.cursor, scanner.marks()};

  for (int i = 0; i < 5; ++i)
    if (column[i][0] == '\0') return Fail("One or more fields are missing on line %d");
  // Column 2 is not empty (checked above); at least kMinTimeWidth bytes long
  // unless a NUL comes sooner.
  static_assert(kMinTimeWidth == 3, "the width check looks at three bytes");
  if (column[1][1] == '\0' || column[1][2] == '\0')
    return Fail("Error on line %d, time needs to be four characters wide");

  // Day, month and year; anything after the year is left as it is.
  char* date = column[0];
  std::int32_t day, month, year;
  if (!CutDatePiece(date, &day) || !CutDatePiece(date, &month) || !CutDatePiece(date, &year))
    return Fail("Date was incorrectly formatted on line %d");
  record->start.wDay = Low16(day);
  record->start.wMonth = Low16(month);
  record->start.wYear = Low16(year);
  if (record->start.wMonth < 1 || record->start.wMonth > 12)
    return Fail("Invalid month on line %d");
  if (record->start.wYear < kFirstYear || record->start.wYear > kLastYear)
    return Fail("Invalid year on line %d");
  if (record->start.wDay < 1 || record->start.wDay > 31) return Fail("Invalid day on line %d");

  std::int32_t time = ColumnNumber(column[1]);
  record->start.wHour = Low16(time / 100);
  record->start.wMinute = Low16(time % 100);
  record->duration = ColumnNumber(column[2]);
  if (record->duration == 0) return Fail("Zero duration for a programme on line %d");

  record->column5Text = column[4];
  record->column6Text = column[5];
  record->column7Text = column[6];
  record->column4Text = column[3];
  return 1;
}
