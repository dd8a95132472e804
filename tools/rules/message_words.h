// The words the tool's messages are made of, written once for every layer.
#ifndef LISTINGS_TOOLS_MESSAGE_WORDS_H
#define LISTINGS_TOOLS_MESSAGE_WORDS_H

#include <cstddef>
#include <string>
#include <string_view>

namespace listings_cli {

// `text` in double quotes, as it is (escaped, where it must be, when printed).
inline std::string Quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// "1 field", "3 fields".
inline std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace listings_cli

#endif
