// Conversion of the numbers in a record's first three columns: white space
// (space, TAB, LF, VT, FF, CR), one optional '+' or '-', then decimal digits
// up to the first other byte. No digits is 0; the value wraps in 32 bits.
#ifndef LISTINGS_SRC_NUMBER_CONVERSION_H
#define LISTINGS_SRC_NUMBER_CONVERSION_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bit_count.h"

namespace listings {

inline bool IsDecimalDigit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// Space, TAB, LF, VT, FF or CR; TAB to CR are consecutive.
inline bool IsNumberSpace(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Byte by byte. Returns the value as unsigned 32 bits and sets *rest to the
// byte after the last digit (or after the sign and white space when there
// are no digits).
inline std::uint32_t ToNumberSimple(const char* text, const char** rest) {
  while (IsNumberSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  std::uint32_t value = 0;
  for (; IsDecimalDigit(*text); ++text)
    value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  *rest = text;
  return negative ? 0u - value : value;
}

// Bit 7 of each byte of `word` set where that byte is not a digit. With bit
// 7 masked off no byte's sum carries into the next, and bit 7 of each sum
// tells whether the byte is at least '0', and whether it is past '9'.
inline std::uint32_t NonDigitBytes(std::uint32_t word) {
  const std::uint32_t high = word & 0x80808080u;
  const std::uint32_t low = word & 0x7F7F7F7Fu;
  const std::uint32_t atLeastZero = low + (0x80u - '0') * 0x01010101u;
  const std::uint32_t pastNine = low + (0x80u - '9' - 1) * 0x01010101u;
  return (high | ~atLeastZero | pastNine) & 0x80808080u;
}

// The value of four digit values, one per byte, the most significant in the
// lowest byte: pairs of digits first, then the two pairs. No byte or half
// overflows (at most 99 and 9999).
inline std::uint32_t FourDigitValue(std::uint32_t digits) {
  const std::uint32_t pairs = (digits * 10u + (digits >> 8)) & 0x00FF00FFu;
  return (pairs * 100u + (pairs >> 16)) & 0xFFFFu;
}

// As ToNumberSimple. Where four bytes may be read from `text` (`limit` is
// one past the last readable byte) and the first is a digit, the digits of a
// number of up to four are found and added up without a branch per digit;
// longer numbers go on digit by digit.
inline std::uint32_t ToNumber(const char* text, const char* limit, const char** rest) {
  if (static_cast<std::size_t>(limit - text) >= 4) {
    // The first byte of the text in the lowest byte of the word.
    std::uint32_t word;
    std::memcpy(&word, text, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    const std::uint32_t nonDigits = NonDigitBytes(word);
    if ((nonDigits & 0x80u) == 0) {
      // A byte below '0' borrows only from the bytes after it, which the
      // shift below drops or the digits never reach.
      const std::uint32_t digits = word - 0x30303030u;
      if (nonDigits != 0) {
        const unsigned count = CountTrailingZeros32(nonDigits) / 8;  // 1 to 3
        *rest = text + count;
        // Leading zero bytes in place of the missing digits.
        return FourDigitValue(digits << (32 - 8 * count));
      }
      std::uint32_t value = FourDigitValue(digits);
      text += 4;
      for (; IsDecimalDigit(*text); ++text)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
      *rest = text;
      return value;
    }
  }
  return ToNumberSimple(text, rest);
}

}  // namespace listings

#endif
