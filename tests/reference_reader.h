// A second, deliberately plain reader of the listings format, written for
// clarity rather than speed: it never writes into the text and works on
// indices into a copy. Tests and the differential fuzz target compare the
// library with it call by call.
#ifndef LISTINGS_TESTS_REFERENCE_READER_H
#define LISTINGS_TESTS_REFERENCE_READER_H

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

class Reader {
 public:
  void Open(const std::string& fileBytes);
  void Close();
  Outcome Read(std::uint32_t recordSize);
  bool loaded() const { return loaded_; }

 private:
  void SkipLineBreaks();
  std::string Field();

  std::string text_;  // the file up to its first NUL
  bool loaded_ = false;
  std::size_t pos_ = 0;
  std::uint32_t calls_ = 0;
};

// The number conversion of columns 1 to 3: optional white space and sign,
// decimal digits, wrapping modulo 2^32.
std::int32_t Number(const std::string& text);

}  // namespace reference

#endif
