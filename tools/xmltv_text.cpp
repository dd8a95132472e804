#include "xmltv_text.h"

namespace listings_cli {

namespace {

bool IsForbiddenControl(unsigned char b) {
  return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
}

// Escapes one byte of UTF-8 that is already known to be allowed.
void AppendEscaped(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
  }
}

// Escapes valid UTF-8, dropping what XML forbids.
std::size_t AppendUtf8(std::string& out, const std::string& utf8) {
  std::size_t dropped = 0;
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (IsForbiddenControl(b)) {
      ++dropped;
    } else if (b == 0xEF && i + 2 < size && utf8[i + 1] == '\xBF' &&
               (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF')) {
      ++dropped;  // U+FFFE or U+FFFF
      i += 2;
    } else {
      AppendEscaped(out, utf8[i]);
    }
  }
  return dropped;
}

}  // namespace

std::size_t AppendXmlText(std::string& out, const char* bytes, std::size_t size,
                          Encoding encoding) {
  // Plain printable ASCII, the common case, goes through byte by byte in
  // either encoding.
  std::size_t plain = 0;
  while (plain < size) {
    const auto b = static_cast<unsigned char>(bytes[plain]);
    if (b >= 0x80 || b < 0x20) break;
    ++plain;
  }
  for (std::size_t i = 0; i < plain; ++i) AppendEscaped(out, bytes[i]);
  if (plain == size) return 0;
  const std::string rest(bytes + plain, size - plain);
  return AppendUtf8(out, ToUtf8(rest, encoding));
}

}  // namespace listings_cli
