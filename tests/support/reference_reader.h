// A second, deliberately plain reader of the listings format, written from
// its rules for clarity rather than speed and sharing no code with the
// library: it works on indices into a copy of the file. Tests and the fuzz
// targets compare the library with it, field by field (the scanner) and call
// by call (the record reader).
#ifndef LISTINGS_TESTS_SUPPORT_REFERENCE_READER_H
#define LISTINGS_TESTS_SUPPORT_REFERENCE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace reference {

// What one read call returns and writes into the host's record.
struct Outcome {
  int result = 0;
  std::string error;
  bool wroteLineNumber = false;
  std::int32_t lineNumber = 0;
  bool wroteDate = false;  // wDay, wMonth, wYear
  std::uint16_t day = 0, month = 0, year = 0;
  bool wroteTime = false;  // wHour, wMinute, duration
  std::uint16_t hour = 0, minute = 0;
  std::int32_t duration = 0;
  bool wroteTexts = false;
  std::string column4, column5, column6, column7;
  std::size_t position = 0;  // bytes consumed after the call
};

// One field: where its value starts in the text, and the value.
struct Field {
  std::size_t start = 0;
  std::string value;
};

class Reader {
 public:
  void Open(const std::string& fileBytes);
  void Close();
  Outcome Read(std::uint32_t recordSize);
  bool loaded() const { return loaded_; }

  // The two steps of the scanner, for comparisons field by field: skips the
  // line breaks before a record and tells whether text is left; cuts out
  // the next field.
  bool SkipLineBreaks();
  Field NextField();

  // Bytes consumed so far.
  std::size_t position() const { return pos_; }
  // The loaded bytes (the file and a NUL) as the library leaves them after
  // the same calls, with NUL written where it cuts fields and date pieces.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string text_;   // the file up to its first NUL
  std::string bytes_;  // the whole file and a NUL, cut as the library cuts it
  bool loaded_ = false;
  std::size_t pos_ = 0;
  std::uint32_t calls_ = 0;
};

// The number conversion of columns 1 to 3: optional white space and sign,
// decimal digits, wrapping modulo 2^32.
std::int32_t Number(const std::string& text);

}  // namespace reference

#endif
