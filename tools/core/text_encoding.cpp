#include "text_encoding.h"

#include <cstdint>
#include <cstdio>

#include "library_rules.h"

namespace listings_cli {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::size_t Utf8Length(const std::string& bytes, std::size_t i, std::size_t* seen) {
  char32_t code;
  return Utf8Sequence(bytes, i, seen, &code);
}

}  // namespace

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
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      const char32_t c = kCp1252High[b - 0x80];
      AppendUtf8(out, c != 0 ? c : kReplacement);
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
