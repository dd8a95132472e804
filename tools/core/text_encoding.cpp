#include "core/text_encoding.h"

#include <cstdint>
#include <cstdio>

namespace listings_cli {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr char32_t kCp1252High[32] = {
    0x20AC,       kReplacement, 0x201A, 0x0192, 0x201E, 0x2026,       0x2020, 0x2021,
    0x02C6,       0x2030,       0x0160, 0x2039, 0x0152, kReplacement, 0x017D, kReplacement,
    kReplacement, 0x2018,       0x2019, 0x201C, 0x201D, 0x2022,       0x2013, 0x2014,
    0x02DC,       0x2122,       0x0161, 0x203A, 0x0153, kReplacement, 0x017E, 0x0178};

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

// Length of the valid UTF-8 sequence at `i`, or 0 with `*seen` set to the
// bytes before the one that breaks it (at least 1). The range of the second
// byte rules out overlong forms, surrogates and values above U+10FFFF.
std::size_t Utf8Length(const std::string& bytes, std::size_t i, std::size_t* seen) {
  *seen = 1;
  auto lead = static_cast<unsigned char>(bytes[i]);
  if (lead < 0x80) return 1;
  int more = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k <= more; ++k) {
    *seen = static_cast<std::size_t>(k);
    if (i + k >= bytes.size()) return 0;
    auto b = static_cast<unsigned char>(bytes[i + k]);
    if (b < low || b > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return static_cast<std::size_t>(more) + 1;
}

}  // namespace

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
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
      AppendUtf8(out, kReplacement);
      i += seen;  // the offending byte starts afresh
    }
  }
  return out;
}

bool ParseEncodingName(const std::string& name, Encoding* encoding) {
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

void AppendEscaped(const std::string& bytes, std::string* escaped) {
  unsigned special = 0;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    special |= static_cast<unsigned>(b < 0x20) | static_cast<unsigned>(b >= 0x7F);
  }
  if (special == 0) {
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
      AppendHex(out, '\r');
    }
    begin = end + 1;
  }
  return out;
}

std::string JsonQuote(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char ch = utf8[i];
    auto b = static_cast<unsigned char>(ch);
    if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x",
                    static_cast<unsigned>(static_cast<unsigned char>(utf8[++i])));
      out += escape;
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
        if (b < 0x20 || b == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(b));
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace listings_cli
