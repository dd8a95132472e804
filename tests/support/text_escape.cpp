/*
 * Copies printable ASCII as it is and escapes the rest, doubling backslashes so that a literal one
 * differs from an escape.
 */
#include "text_escape.h"

namespace listings_test {

std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Byte 0xe9 becomes \xe9: the high half 14 picks 'e', the low half 9 picks '9'.
        if (c < 0x20 || c >= 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace listings_test
