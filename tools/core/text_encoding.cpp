#include "text_encoding.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "library_rules.h"

namespace listings_cli {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::size_t Utf8Length(const std::string& bytes, std::size_t i, std::size_t* seen) {
  char32_t code;
  return Utf8Sequence(bytes, i, seen, &code);
}

}  // namespace

// Picks the sequence length by range and spreads the bits six at a time over the continuation
// bytes. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, so 0xC3 0xA9. The value is not validated: a
// surrogate would be encoded as it stands.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  AppendCp1252AsUtf8(out, bytes);
  return out;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t ascii = i + AsciiPrefixLength(bytes.substr(i));
    out.append(bytes.data() + i, ascii - i);
    if (ascii == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[ascii]);
    if (b < 0xA0) {
      const char32_t c = kCp1252High[b - 0x80];
      AppendUtf8(out, c != 0 ? c : kReplacement);
    } else {
      AppendUtf8(out, b);
    }
    i = ascii + 1;
  }
}

std::string SanitizeUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t seen = 0;
    const std::size_t length = Utf8Length(bytes, i, &seen);
    if (length != 0) {
      out.append(bytes, i, length);
      i += length;
    } else {
      // On failure `seen` is the length of the broken part; it must be at least 1, or the loop
      // would stand still.
      AppendUtf8(out, kReplacement);
      i += seen;  // the offending byte starts afresh
    }
  }
  return out;
}

bool ParseEncodingName(const std::string& name, Encoding* encoding) {
  // Folds only A to Z, whatever the locale. *encoding is written only on a match, so the caller's
  // value survives an unknown name.
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "cp1252" || lower == "windows-1252" || lower == "windows1252" || lower == "1252") {
    *encoding = Encoding::kCp1252;
  } else if (lower == "utf-8" || lower == "utf8") {
    *encoding = Encoding::kUtf8;
  } else {
    return false;
  }
  return true;
}

std::string ToUtf8(const std::string& bytes, Encoding encoding) {
  return encoding == Encoding::kUtf8 ? SanitizeUtf8(bytes) : Cp1252ToUtf8(bytes);
}

void AppendAsUtf8(std::string& out, std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::kCp1252) {
    AppendCp1252AsUtf8(out, bytes);
    return;
  }
  // Valid UTF-8 of ASCII alone is the common text: copied whole.
  if (AsciiPrefixLength(bytes) == bytes.size()) {
    out.append(bytes.data(), bytes.size());
    return;
  }
  out += SanitizeUtf8(std::string(bytes));
}

namespace {

void AppendHex(std::string& out, unsigned char b) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

}  // namespace

std::string EscapeForTerminal(const std::string& bytes) {
  std::string out;
  AppendEscaped(bytes, &out);
  return out;
}

bool NeedsEscape(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Eight bytes a step: bit 7 of a byte set where it is below 0x20, where it
  // is 0x7F (or 0xFF), and where it is 0x80 or above. A borrow from a byte
  // below 0x20 may mark the bytes above it, but only then.
  std::uint64_t marks = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    marks |= ((w - 0x2020202020202020ull) & ~w) | w |
             ((w & 0x7F7F7F7F7F7F7F7Full) + 0x0101010101010101ull);
  }
  unsigned special = (marks & 0x8080808080808080ull) != 0;
  for (; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    special |= static_cast<unsigned>(b < 0x20) | static_cast<unsigned>(b >= 0x7F);
  }
  return special != 0;
}

void AppendEscaped(const std::string& bytes, std::string* escaped) {
  if (!NeedsEscape(bytes)) {
    *escaped += bytes;
    return;
  }
  std::string& out = *escaped;
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += bytes[i++];
      continue;
    }
    std::size_t seen = 0;
    const std::size_t length = b < 0x80 ? 0 : Utf8Length(bytes, i, &seen);
    const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
    if (length == 0 || c1) {
      AppendHex(out, b);
      if (c1) AppendHex(out, static_cast<unsigned char>(bytes[i + 1]));
      i += c1 ? 2 : 1;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
}

std::string EscapeLinesForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\t\n\r", begin);
    if (end == std::string::npos) end = text.size();
    AppendEscaped(text.substr(begin, end - begin), &out);
    if (end == text.size()) break;
    if (text[end] != '\r') {
      out += text[end];
    } else if (end + 1 < text.size() && text[end + 1] == '\n') {
      out += "\r\n";
      ++end;
    } else {
      // A lone CR would let later text overwrite the line on screen; "a", CR, "b" becomes a\x0db.
      AppendHex(out, '\r');
    }
    begin = end + 1;
  }
  return out;
}

std::string JsonQuote(const std::string& utf8) {
  std::string out;
  AppendJsonQuoted(out, utf8);
  return out;
}

namespace {

// Whether byte `b` of UTF-8 text may need an escape in JSON: controls, DEL,
// '"', '\' and the lead byte of the C1 controls.
bool MayNeedJsonEscape(unsigned char b) {
  return b < 0x20 || b == '"' || b == '\\' || b == 0x7F || b == 0xC2;
}

void AppendUnicodeEscape(std::string& out, unsigned value) {
  static const char kHex[] = "0123456789abcdef";
  const char escape[6] = {'\\', 'u', '0', '0', kHex[(value >> 4) & 15], kHex[value & 15]};
  out.append(escape, sizeof escape);
}

// Bit 7 of each byte of `w` that is zero; a borrow may mark a byte above a
// zero one too, which only sends that word to the byte-wise loop.
std::uint64_t ZeroBytes(std::uint64_t w) {
  return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
}

// Bit 7 set in each byte of `w` that is a control, '"', '\\' or 0x7F and
// above, and maybe in bytes above such a one (a borrow), never in a word
// without one.
std::uint64_t JsonMarks(std::uint64_t w) {
  return ((w - 0x2020202020202020ull) & ~w) | w |
         ((w & 0x7F7F7F7F7F7F7F7Full) + 0x0101010101010101ull) |
         ZeroBytes(w ^ 0x2222222222222222ull) | ZeroBytes(w ^ 0x5C5C5C5C5C5C5C5Cull);
}

// The end of the run from `i` of bytes that need no escape: eight bytes a
// step while JsonMarks() finds none that might, then byte by byte.
std::size_t PlainJsonRunEnd(std::string_view utf8, std::size_t i) {
  const char* p = utf8.data();
  const std::size_t n = utf8.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((JsonMarks(w) & 0x8080808080808080ull) != 0) break;
  }
  while (i < n && !MayNeedJsonEscape(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

}  // namespace

std::size_t AsciiPrefixLength(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w & 0x8080808080808080ull) != 0) break;
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

void AppendJsonQuoted(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t plain = PlainJsonRunEnd(utf8, i);
    out.append(utf8.data() + i, plain - i);
    if (plain == utf8.size()) break;
    i = plain;
    const char ch = utf8[i];
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0xC2) {
      if (i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0 &&
          static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
        AppendUnicodeEscape(out, static_cast<unsigned char>(utf8[++i]));
      } else {
        out += ch;
      }
      ++i;
      continue;
    }
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        AppendUnicodeEscape(out, b);
    }
    ++i;
  }
  out += '"';
}

namespace {

// `value` in decimal, at least `width` digits, written backwards from `end`
// two digits a step; returns its first digit.
char* DecimalDigits(char* end, std::uint64_t value, int width) {
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    p -= 2;
    std::memcpy(p, kPairs + pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + static_cast<std::size_t>(value) * 2, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  const int most = 24;
  for (int digits = static_cast<int>(end - p); digits < width && digits < most; ++digits)
    *--p = '0';
  return p;
}

}  // namespace

bool IsPlainJsonAscii(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((JsonMarks(w) & 0x8080808080808080ull) != 0) break;
  }
  // The last bytes as the eight that end the text, the ones before them
  // again, when no byte was marked before.
  if (i < n && i >= 8 && i == (n & ~std::size_t{7})) {
    std::uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    if ((JsonMarks(w) & 0x8080808080808080ull) == 0) return true;
  }
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x20 || b == '"' || b == '\\' || b >= 0x7F) return false;
  }
  return true;
}

char* WriteDecimal(char* p, std::uint64_t value, int width) {
  char text[24];
  char* const end = text + sizeof text;
  char* const begin = DecimalDigits(end, value, width);
  std::memcpy(p, begin, static_cast<std::size_t>(end - begin));
  return p + (end - begin);
}

void AppendDecimal(std::string& out, std::uint64_t value, int width) {
  char text[24];
  char* const end = text + sizeof text;
  char* const begin = DecimalDigits(end, value, width);
  out.append(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace listings_cli
