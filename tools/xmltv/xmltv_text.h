// Texts of a listings file as XML character data in UTF-8.
#ifndef LISTINGS_TOOLS_XMLTV_TEXT_H
#define LISTINGS_TOOLS_XMLTV_TEXT_H

#include <cstddef>
#include <string>

#include "text_encoding.h"

namespace listings_cli {

// Appends the 8-bit text `bytes` (of `size` bytes) to `out`, decoded from
// `encoding` (invalid or undefined bytes become U+FFFD) and escaped for XML
// element content and double-quoted attributes (& < > "). Characters XML 1.0
// does not allow in a document (C0 controls other than TAB, LF and CR, and
// U+FFFE and U+FFFF) and the C1 controls (U+0080 to U+009F, which XMLTV's
// validator refuses) are dropped. Returns how many were dropped.
std::size_t AppendXmlText(std::string& out, const char* bytes, std::size_t size, Encoding encoding);

// The length of the NUL-terminated `text` when it is all printable ASCII
// other than & < > ", which XML takes as it is; else std::string::npos.
std::size_t PlainXmlLength(const char* text);

// Whether anything of the text is left once AppendXmlText has dropped what
// XML cannot hold.
bool HasXmlText(const char* text, Encoding encoding);  // NUL-terminated

inline std::size_t AppendXmlText(std::string& out, const std::string& bytes, Encoding encoding) {
  return AppendXmlText(out, bytes.data(), bytes.size(), encoding);
}

}  // namespace listings_cli

#endif
