// Conversion of the numbers in a record's first three columns: white space
// (space, TAB, LF, VT, FF, CR), one optional '+' or '-', then decimal digits
// up to the first other byte. No digits is 0; the value wraps in 32 bits.
#ifndef LISTINGS_SRC_NUMBER_CONVERSION_H
#define LISTINGS_SRC_NUMBER_CONVERSION_H

#include <cstdint>
#include <cstring>

#include "compiler.h"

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

// The value of four digit values, one per byte, the most significant in the
// lowest byte: the digits are paired (10 * first + second, at most 99, in
// bytes 0 and 2), then the pairs (100 * first + second, at most 9999, in the
// upper half). No byte or half overflows into the next.
inline std::uint32_t FourDigitValue(std::uint32_t digits) {
  const std::uint32_t pairs = ((digits * (1u + (10u << 8))) >> 8) & 0x00FF00FFu;
  return (pairs * (1u + (100u << 16))) >> 16;
}

// The four bytes at `text` as a word, the first in its lowest byte.
inline std::uint32_t LoadFourBytes(const char* text) {
  std::uint32_t word;
  std::memcpy(&word, text, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  return word;
}

// As ToNumberSimple, for a text from which four bytes may be read, whether
// or not they lie before its NUL. When the first is a digit, the digits of a
// number of up to four are found and added up without a branch per digit;
// longer numbers go on digit by digit.
inline std::uint32_t ToNumberReadingFour(const char* text, const char** rest) {
  const std::uint32_t word = LoadFourBytes(text);
  // A digit's byte becomes its value, 0 to 9, and any other byte a value of
  // 10 or more, which sets bit 7 of the byte or of the sum with 0x76. A byte
  // of 0x8A or more carries into the next, which only disturbs the bytes
  // after the first non-digit.
  const std::uint32_t values = word ^ 0x30303030u;
  const std::uint32_t nonDigits = ((values + 0x76767676u) | values) & 0x80808080u;
  if ((nonDigits & 0x80u) != 0) return ToNumberSimple(text, rest);
  if (nonDigits != 0) {
    // Bit 8 * count + 7 for a number of 1 to 3 digits; the shift puts zero
    // bytes in place of the missing leading digits.
    const unsigned marked = CountTrailingZeros32(nonDigits);
    *rest = text + marked / 8;
    return FourDigitValue(values << (39 - marked));
  }
  std::uint32_t value = FourDigitValue(values);
  text += 4;
  for (; IsDecimalDigit(*text); ++text)
    value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  *rest = text;
  return value;
}

}  // namespace listings

#endif
