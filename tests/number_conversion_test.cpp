// The number conversion against a plain reference over edge and random
// texts: signs, white space, bytes after the digits, wrapping, and texts
// that end at every distance from the end of their memory (the fast path
// reads four bytes at a time, which the record reader guarantees are there).
#include <gtest/gtest.h>

#include "random.h"
#include "text_escape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "number_conversion.h"

namespace listings {
namespace {

struct Expected {
  std::uint32_t value;
  std::size_t length;  // bytes up to the end of the number
};

// The rule written out: white space, one sign, digits, wrapping as unsigned.
Expected Reference(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) != nullptr && text[i] != '\0') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    value = value * 10u + static_cast<std::uint32_t>(text[i++] - '0');
  return {negative ? 0u - value : value, i};
}

// Converts `text` placed at the very end of a heap block of its own size
// plus its NUL (four bytes at least), so that a read past the block is
// caught by the address sanitizer, and also with `room` readable bytes after
// the NUL.
void ExpectSame(const std::string& text, std::size_t room = 0) {
  SCOPED_TRACE("\"" + listings_test::Escaped(text) + "\", room " + std::to_string(room));
  const Expected expected = Reference(text);
  const std::size_t size = std::max<std::size_t>(text.size() + 1 + room, 4);
  std::unique_ptr<char[]> memory(new char[size]);
  std::memcpy(memory.get(), text.data(), text.size());
  std::memset(memory.get() + text.size(), '7', size - text.size());
  memory[text.size()] = '\0';
  const char* rest = nullptr;
  const std::uint32_t fast = ToNumberReadingFour(memory.get(), &rest);
  EXPECT_EQ(expected.value, fast);
  EXPECT_EQ(expected.length, static_cast<std::size_t>(rest - memory.get()));
  const std::uint32_t simple = ToNumberSimple(memory.get(), &rest);
  EXPECT_EQ(expected.value, simple);
  EXPECT_EQ(expected.length, static_cast<std::size_t>(rest - memory.get()));
}

TEST(NumberConversion, EdgeCases) {
  const std::string cases[] = {
      "", "0", "7", "42", "930", "2001", "12345", "0930", "00002001", "2001x", "12:30", "9/",
      "1/2/2001", "abc", "x1", "+", "-", "+5", "-5", "-930", "+-1", "-+1", "--1", "- 1", " 1",
      "  \t\n\v\f\r-17", "\v3", "\f+4", "\r\n5", " ", "1 2", "9\v", "0x10",
      // The low 16 bits decide the stored date pieces.
      "65535", "65536", "65537", "131073", "-65535",
      // 32-bit wrapping.
      "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
      "4294967297", "99999999999", "18446744073709551617",
      // Bytes next to the digits in the character table, and 8-bit bytes
      // whose low seven bits are digits.
      "/", ":", "1/", "12:", "123:", "1234:", "\xB0", "\xB9", "1\xB2", "12\xB3\x34", "\xFF\x31",
      "\x80", "5\x80", std::string("1\0\x32", 3), std::string("12\0\x33\x34", 5)};
  for (const std::string& text : cases)
    for (std::size_t room : {0, 1, 2, 3, 4, 8}) ExpectSame(text, room);
}

// Every prefix of a long number, each placed at the end of its memory.
TEST(NumberConversion, EveryLengthOfDigits) {
  const std::string digits = "98765432109876543210";
  for (std::size_t length = 0; length <= digits.size(); ++length) {
    for (const char* after : {"", "x", "/", " ", "\t", "9"}) {
      ExpectSame(digits.substr(0, length) + after);
      ExpectSame("-" + digits.substr(0, length) + after, 3);
    }
  }
}

TEST(NumberConversion, RandomTexts) {
  listings_test::Random random(20200101u);
  const char alphabet[] = "0123456789012345678901234567890123456789 +-\t\v\f\r\n/:x\x80\xB5\xFF";
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (std::size_t length = random.Next() % 14; length > 0; --length)
      text += alphabet[random.Next() % (sizeof alphabet - 1)];
    ExpectSame(text, random.Next() % 6);
  }
}

}  // namespace
}  // namespace listings
