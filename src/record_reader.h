// Reading a record: seven fields of the loaded text checked and converted
// into the host's record. Inline, so that the exported function reads the
// process's one state at its fixed address (no register holds it) and calls
// nothing; ReadRecord (record_reader.cpp) is the same for any state.
#ifndef LISTINGS_SRC_RECORD_READER_H
#define LISTINGS_SRC_RECORD_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compiler.h"
#include "field_scanner.h"
#include "listings.h"
#include "number_conversion.h"
#include "reader_state.h"

namespace listings {
namespace reading {

// A `size` above this declares the long layout, which has `lineNumber`.
constexpr std::uint32_t kShortLayoutSize = 64;
// Columns 1 to 5 must not be empty; 6 and 7 may be.
constexpr int kRequiredColumns = 5;
constexpr std::uint16_t kFirstYear = 2001;
constexpr std::uint16_t kLastYear = 2020;
constexpr char kNullRecordText[] = "No record to read into: the record pointer was null";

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
inline std::int32_t ColumnNumber(const char* text) {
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

// A time of four digits and nothing else, `length` bytes at `text`: its
// value in one step. False for any other text, which ColumnNumber takes.
inline bool FourDigits(const char* text, std::ptrdiff_t length, std::int32_t* number) {
  if (length != 4) return false;
  const std::uint32_t word = LoadFourBytes(text);
  // As in ToNumberReadingFour: bit 7 of a byte set unless it is a digit.
  const std::uint32_t values = word ^ 0x30303030u;
  if ((((values + 0x76767676u) | values) & 0x80808080u) != 0) return false;
  *number = static_cast<std::int32_t>(FourDigitValue(values));
  return true;
}

#if LISTINGS_SCANNER_SSE2
// A date of the plain shape d/m/yyyy (day and month of one or two digits,
// the year of four, nothing else), `length` bytes at `date`, from which 16
// bytes may be read: converted and cut as three CutDatePiece calls would
// cut it, NUL over both '/'. False, having written nothing, for any other
// text.
LISTINGS_SSE2_INLINE inline bool CutPlainDate(char* date, std::size_t length, std::int32_t* day,
                                              std::int32_t* month, std::int32_t* year) {
  if (length - 8u > 2u) return false;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(date));
  // Signed compares: bytes of 0x80 and above are below '0'.
  const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                       _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  const __m128i slashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'));
  const std::uint32_t within = (1u << length) - 1u;
  const std::uint32_t slashBits = static_cast<std::uint32_t>(_mm_movemask_epi8(slashes)) & within;
  const std::uint32_t digitBits = static_cast<std::uint32_t>(_mm_movemask_epi8(digits)) & within;
  if ((slashBits | digitBits) != within || slashBits == 0) return false;
  const unsigned first = CountTrailingZeros32(slashBits);
  const std::uint32_t rest = slashBits & (slashBits - 1);
  if (rest == 0 || (rest & (rest - 1)) != 0) return false;
  const unsigned second = CountTrailingZeros32(rest);
  // One or two digits, one or two digits, four digits.
  if (first - 1u > 1u || second - first - 2u > 1u || length - second != 5u) return false;
  // Each piece's digits at the top of a word read from its start, zero
  // bytes in place of the missing leading ones.
  std::uint32_t words[3];
  std::memcpy(&words[0], date, 4);
  std::memcpy(&words[1], date + first + 1, 4);
  std::memcpy(&words[2], date + second + 1, 4);
  *day = static_cast<std::int32_t>(FourDigitValue((words[0] ^ 0x30303030u) << (32 - 8 * first)));
  *month = static_cast<std::int32_t>(
      FourDigitValue((words[1] ^ 0x30303030u) << (32 - 8 * (second - first - 1))));
  *year = static_cast<std::int32_t>(FourDigitValue(words[2] ^ 0x30303030u));
  date[first] = '\0';
  date[second] = '\0';
  return true;
}
#endif

// Sets the message `format`, whose %d takes the line number, and fails. Kept
// out of line (record_reader.cpp), so that reading a good record does not
// set up its buffer.
LISTINGS_COLD std::int32_t Fail(ReaderState& state, const char* format);

}  // namespace reading

// ReadRecord's body (reader_state.h): the next seven fields into `*record`.
LISTINGS_SSE2_INLINE LISTINGS_ALWAYS_INLINE std::int32_t ReadRecordInline(ReaderState& state,
                                                                          ListingsRecord* record) {
  // Counts every call, whatever follows; wraps as unsigned.
  state.lineCounter = reading::ToSigned(static_cast<std::uint32_t>(state.lineCounter) + 1u);
  if (state.errorText != nullptr) SetErrorText(state, nullptr);
  if (state.buffer == nullptr) {
    SetErrorText(state, "File wasn't open");
    return 0;
  }
  // The scanner may look ahead up to the text's terminating NUL, and goes on
  // with the marks the last record left.
  FieldScanner scanner(state.cursor, state.buffer + state.fileSize + 1, state.marks);
  if (!scanner.SkipLineBreaks()) {
    state.cursor = scanner.cursor();
    state.marks = scanner.marks();
    return 0;
  }
  // A host's slip, not a bad line: nothing is consumed, so the call after it
  // with a record reads these fields.
  if (record == nullptr) {
    SetErrorText(state, reading::kNullRecordText);
    return 0;
  }
  if (record->size > reading::kShortLayoutSize) record->lineNumber = state.lineCounter;

  // Written out, one call per field. Each pointer goes to the state as it is
  // cut, so that none needs a register (32-bit x86 has seven) while the
  // scanner works. The first field has moved the cursor past the text's
  // first byte.
  char *dateEnd, *timeEnd;
  char** column = state.columns;
  column[0] = scanner.NextField(&dateEnd);
  column[1] = scanner.NextFieldAfterText(&timeEnd);
  column[2] = scanner.NextFieldAfterText();
  column[3] = scanner.NextFieldAfterText();
  column[4] = scanner.NextFieldAfterText();
  column[5] = scanner.NextFieldAfterText();
  column[6] = scanner.NextFieldAfterText();
  state.cursor = scanner.cursor();
  state.marks = scanner.marks();

  for (int i = 0; i < reading::kRequiredColumns; ++i)
    if (column[i][0] == '\0')
      return reading::Fail(state, "One or more fields are missing on line %d");
  // Column 2 is not empty (checked above); at least three bytes long unless
  // a NUL comes sooner.
  if (column[1][1] == '\0' || column[1][2] == '\0')
    return reading::Fail(state, "Error on line %d, time needs to be four characters wide");

  // Day, month and year; anything after the year is left as it is.
  std::int32_t day, month, year;
#if LISTINGS_SCANNER_SSE2
  // The date holds no NUL: its length is its end less its start. Sixteen
  // bytes can be read from its start when it has eight or more: with its
  // delimiter, columns 2 to 5 (the time three bytes or more) and theirs, or
  // the text's NUL after column 5, at least nineteen bytes lie there.
  if (!reading::CutPlainDate(column[0], static_cast<std::size_t>(dateEnd - column[0]), &day, &month,
                             &year))
#else
  (void)dateEnd;
#endif
  {
    char* date = column[0];
    if (!reading::CutDatePiece(date, &day) || !reading::CutDatePiece(date, &month) ||
        !reading::CutDatePiece(date, &year))
      return reading::Fail(state, "Date was incorrectly formatted on line %d");
  }
  record->start.wDay = reading::Low16(day);
  record->start.wMonth = reading::Low16(month);
  record->start.wYear = reading::Low16(year);
  if (record->start.wMonth < 1 || record->start.wMonth > 12)
    return reading::Fail(state, "Invalid month on line %d");
  if (record->start.wYear < reading::kFirstYear || record->start.wYear > reading::kLastYear)
    return reading::Fail(state, "Invalid year on line %d");
  if (record->start.wDay < 1 || record->start.wDay > 31)
    return reading::Fail(state, "Invalid day on line %d");

  std::int32_t time;
  if (!reading::FourDigits(column[1], timeEnd - column[1], &time))
    time = reading::ColumnNumber(column[1]);
  record->start.wHour = reading::Low16(time / 100);
  record->start.wMinute = reading::Low16(time % 100);
  record->duration = reading::ColumnNumber(column[2]);
  if (record->duration == 0)
    return reading::Fail(state, "Zero duration for a programme on line %d");

  record->column5Text = column[4];
  record->column6Text = column[5];
  record->column7Text = column[6];
  record->column4Text = column[3];
  return 1;
}

}  // namespace listings

#endif
