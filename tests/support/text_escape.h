// File text made readable in test names and messages.
#ifndef LISTINGS_TESTS_SUPPORT_TEXT_ESCAPE_H
#define LISTINGS_TESTS_SUPPORT_TEXT_ESCAPE_H

#include <string>

namespace listings_test {

// `bytes` with control and 8-bit bytes written as C escapes:
// "1/2/2001\\t930\\r\\n\\x00".
std::string Escaped(const std::string& bytes);

}  // namespace listings_test

#endif
