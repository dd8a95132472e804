#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text_encoding.h"

namespace {

using listings_cli::AppendDecimal;
using listings_cli::AppendJsonQuoted;
using listings_cli::Cp1252ToUtf8;
using listings_cli::EscapeForTerminal;
using listings_cli::EscapeLinesForTerminal;
using listings_cli::JsonQuote;
using listings_cli::SanitizeUtf8;

struct Conversion {
  const char* in;
  const char* out;
};

const Conversion kCp1252Cases[] = {
    {"plain ASCII", "plain ASCII"},
    {"\x80", "\xE2\x82\xAC"},  // euro sign
    {"\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
    {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},  // S caron, Y diaeresis
    {"\x81\x8D\x8F\x90\x9D",           // undefined in Windows-1252
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},  // the upper half is Latin-1
};

TEST(Cp1252ToUtf8, Table) {
  for (const Conversion& c : kCp1252Cases) EXPECT_EQ(Cp1252ToUtf8(c.in), c.out) << c.in;
}

TEST(Cp1252ToUtf8, EveryByteDecodes) {
  // Each byte of the upper half gives one two- or three-byte sequence that
  // passes validation unchanged.
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    EXPECT_TRUE(utf8.size() == 2 || utf8.size() == 3) << b;
    EXPECT_EQ(SanitizeUtf8(utf8), utf8) << b;
  }
}

#define FFFD "\xEF\xBF\xBD"

const Conversion kUtf8Cases[] = {
    {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    {"\xE2\x82\xAC \xF0\x9F\x93\xBA", "\xE2\x82\xAC \xF0\x9F\x93\xBA"},
    {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
    {"a\x80z", "a" FFFD "z"},                  // stray continuation byte
    {"\xC3z", FFFD "z"},                       // truncated, next byte kept
    {"\xE2\x82", FFFD},                        // truncated at the end: one U+FFFD
    {"\xC0\xAF", FFFD FFFD},                   // overlong forms
    {"\xE0\x80\xAF", FFFD FFFD FFFD},
    {"\xED\xA0\x80", FFFD FFFD FFFD},           // surrogate
    {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
    {"\xF5\xFF", FFFD FFFD},
    {"\xE9t\xE9", FFFD "t" FFFD},  // Latin-1 bytes taken for UTF-8
};

TEST(SanitizeUtf8, Table) {
  for (const Conversion& c : kUtf8Cases)
    EXPECT_EQ(SanitizeUtf8(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

const Conversion kJsonCases[] = {
    {"", "\"\""},
    {"plain", "\"plain\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"a\\b", "\"a\\\\b\""},
    {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
    {"\x01\x1F", "\"\\u0001\\u001f\""},
    {"/", "\"/\""},           // needs no escaping
    {"\x7F", "\"\\u007f\""},  // DEL and the C1 controls could drive a terminal
    {"\xC2\x9B[2K", "\"\\u009b[2K\""},
    {"\xC2\xA0\xC3\xA9", "\"\xC2\xA0\xC3\xA9\""},  // other UTF-8 passes as it is
};

TEST(JsonQuote, Table) {
  for (const Conversion& c : kJsonCases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

// Control bytes of file text never reach a terminal as they are.
const Conversion kTerminalCases[] = {
    {"plain text", "plain text"},
    {"\x1b[1A\x1b[2K", "\\x1b[1A\\x1b[2K"},
    {"a\tb\rc\x7f", "a\\x09b\\x0dc\\x7f"},
    {"\xC2\x9B"
     "2K",
     "\\xc2\\x9b2K"},  // C1 control CSI, in UTF-8
    {"\x9B"
     "2K",
     "\\x9b2K"},                     // the raw C1 byte is no UTF-8
    {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 passes
    {"caf\xE9", "caf\\xe9"},         // Windows-1252 bytes do not
    {"\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"\xC2\x80|\xC2\x9F|\xC2\xA0", "\\xc2\\x80|\\xc2\\x9f|\xC2\xA0"},  // C1 ends at U+009F
    {"\x80|\x9F", "\\x80|\\x9f"},
    {"a\xC2", "a\\xc2"},  // a sequence cut short
};

TEST(EscapeForTerminal, Table) {
  for (const Conversion& c : kTerminalCases)
    EXPECT_EQ(EscapeForTerminal(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

// Lines of file text keep their TABs and line ends, and only those.
const Conversion kTerminalLineCases[] = {
    {"a\tb\n", "a\tb\n"},
    {"a\r\nb\r\n", "a\r\nb\r\n"},
    {"a\rb\r", "a\\x0db\\x0d"},  // a lone CR would move the cursor
    {"\x1b]0;t\x07\t\x9b"
     "2J\n\xC2\x9b"
     "2J",
     "\\x1b]0;t\\x07\t\\x9b2J\n\\xc2\\x9b2J"},
    {"\r\r\n\n", "\\x0d\r\n\n"},
    {"", ""},
};

// Whether a text needs the terminal's escapes, eight bytes at a time: every
// byte value at every place of texts around the step, among bytes that need
// none and among ones that do.
TEST(EscapeForTerminal, NeedsEscapeOfEveryByteAnywhere) {
  for (std::size_t size = 1; size <= 19; ++size)
    for (std::size_t at = 0; at < size; ++at)
      for (int b = 0; b < 256; ++b)
        for (const char filler : {'a', '~', ' '}) {
          std::string text(size, filler);
          text[at] = static_cast<char>(b);
          const bool special = b < 0x20 || b >= 0x7F;
          ASSERT_EQ(listings_cli::NeedsEscape(text), special) << size << " " << at << " " << b;
          // A text that needs it escaped comes out changed, one that does not as it is.
          if (b < 0x20 || b == 0x7F) {
            ASSERT_NE(EscapeForTerminal(text), text);
          }
          if (!special) {
            ASSERT_EQ(EscapeForTerminal(text), text);
          }
        }
}

TEST(EscapeLinesForTerminal, Table) {
  for (const Conversion& c : kTerminalLineCases)
    EXPECT_EQ(EscapeLinesForTerminal(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

// JSON quoting byte by byte, plainly: the writers' quoting, which copies
// the runs that need no escape whole, must give the same for every pair of
// bytes, alone and amid plain text.
std::string PlainJsonQuote(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char escape[8];
    if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
      out += escape;
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\b' || b == '\f' || b == '\n' || b == '\r' || b == '\t') {
      out += '\\';
      out += "bfnrt"[b == '\b' ? 0 : b == '\f' ? 1 : b == '\n' ? 2 : b == '\r' ? 3 : 4];
    } else if (b < 0x20 || b == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + "\"";
}

TEST(JsonQuote, EveryPairOfBytes) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string pair{static_cast<char>(a), static_cast<char>(b)};
      for (const std::string& text : {pair, "plain " + pair + " text", pair + pair}) {
        std::string appended = "x";
        AppendJsonQuoted(appended, text);
        ASSERT_EQ(appended, "x" + PlainJsonQuote(text)) << a << " " << b;
        ASSERT_EQ(JsonQuote(text), PlainJsonQuote(text)) << a << " " << b;
      }
    }
  }
}

// Quoting looks at eight bytes a step: every byte value at every place of
// texts around the step and across several of them, among plain bytes and
// beside ones that need an escape.
TEST(JsonQuote, EveryByteAnywhere) {
  for (std::size_t size = 1; size <= 27; ++size)
    for (std::size_t at = 0; at < size; ++at)
      for (int b = 0; b < 256; ++b)
        for (const char filler : {'a', '~', ' ', '"', '\\'}) {
          std::string text(size, filler);
          text[at] = static_cast<char>(b);
          std::string appended = "x";
          AppendJsonQuoted(appended, text);
          ASSERT_EQ(appended, "x" + PlainJsonQuote(text)) << size << " " << at << " " << b;
          const bool plain_filler = size == 1 || (filler != '"' && filler != '\\');
          const bool plain = b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && plain_filler;
          ASSERT_EQ(listings_cli::IsPlainJsonAscii(text), plain) << size << " " << at << " " << b;
        }
}

// The ASCII prefix, eight bytes a step, and the Windows-1252 conversion
// built on it: every byte value at every place, the text's end included.
TEST(AsciiPrefixLength, EveryByteAnywhere) {
  for (std::size_t size = 1; size <= 27; ++size)
    for (std::size_t at = 0; at < size; ++at)
      for (int b = 0; b < 256; ++b) {
        std::string text(size, 'a');
        text[at] = static_cast<char>(b);
        ASSERT_EQ(listings_cli::AsciiPrefixLength(text), b < 0x80 ? size : at)
            << size << " " << at << " " << b;
        std::string byte_alone = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
        ASSERT_EQ(Cp1252ToUtf8(text),
                  std::string(at, 'a') + byte_alone + std::string(size - at - 1, 'a'))
            << size << " " << at << " " << b;
      }
}

TEST(AppendDecimal, Table) {
  struct Case {
    std::uint64_t value;
    int width;
    const char* text;
  };
  const Case cases[] = {{0, 1, "0"},
                        {7, 2, "07"},
                        {2019, 4, "2019"},
                        {59, 2, "59"},
                        {123456, 1, "123456"},
                        {5, 4, "0005"},
                        {0, 4, "0000"},
                        {9, 1, "9"},
                        {10, 1, "10"},
                        {99, 1, "99"},
                        {100, 1, "100"},
                        {101, 3, "101"},
                        {1000, 1, "1000"},
                        {99999, 1, "99999"},
                        {42, 6, "000042"},
                        {4294967296u, 1, "4294967296"},
                        {UINT64_MAX, 1, "18446744073709551615"}};
  for (const Case& c : cases) {
    std::string out = ">";
    AppendDecimal(out, c.value, c.width);
    EXPECT_EQ(out, std::string(">") + c.text);
  }
}

}  // namespace
