#include "xmltv_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
std::size_t AppendXmlFromUtf8(std::string& out, const std::string& utf8) {
  std::size_t dropped = 0;
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (IsForbiddenControl(b)) {
      ++dropped;
    } else if (b == 0xC2 && i + 1 < size && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // A C1 control (U+0080 to U+009F), as UTF-8 text mis-converted from
      // Windows-1252 holds: XMLTV's validator refuses it.
      ++dropped;
      ++i;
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

// Bytes that end a run copied as it is: controls, the four XML escapes and
// everything above ASCII, which needs decoding.
struct RunEnds {
  bool ends[256];
  constexpr RunEnds() : ends() {
    for (int b = 0; b < 256; ++b)
      ends[b] = b < 0x20 || b >= 0x80 || b == '&' || b == '<' || b == '>' || b == '"';
  }
};
constexpr RunEnds kRunEnds;

}  // namespace

std::size_t AppendXmlText(std::string& out, const char* bytes, std::size_t size,
                          Encoding encoding) {
  // Runs of printable ASCII that needs no escaping, the common case, go
  // through whole in either encoding; escapes are appended as they come.
  std::size_t i = 0;
  while (i < size) {
    std::size_t run = i;
    while (run < size && !kRunEnds.ends[static_cast<unsigned char>(bytes[run])]) ++run;
    out.append(bytes + i, run - i);
    i = run;
    if (i == size) return 0;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80 || b < 0x20) break;
    AppendEscaped(out, bytes[i++]);
  }
  const std::string rest(bytes + i, size - i);
  return AppendXmlFromUtf8(out, ToUtf8(rest, encoding));
}

namespace {

// Whether the `size` bytes at `text` are all printable ASCII other than the
// four escapes.
bool IsPlainXml(const char* text, std::size_t size) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a signed byte below 0x20 is a control or above
  // ASCII. The last block overlaps the one before; a short text is copied
  // into a block of plain bytes first.
  const auto ends = [](__m128i bytes) {
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))));
    return _mm_movemask_epi8(hit) != 0;
  };
  if (size < 16) {
    char block[16];
    std::memset(block, 'x', sizeof block);
    std::memcpy(block, text, size);
    return !ends(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)));
  }
  for (std::size_t i = 0; i + 16 < size; i += 16)
    if (ends(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)))) return false;
  return !ends(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + size - 16)));
#else
  for (std::size_t i = 0; i < size; ++i)
    if (kRunEnds.ends[static_cast<unsigned char>(text[i])]) return false;
  return true;
#endif
}

}  // namespace

std::size_t PlainXmlLength(const char* text) {
  const std::size_t size = std::strlen(text);
  return IsPlainXml(text, size) ? size : std::string::npos;
}

bool HasXmlText(const char* text, Encoding encoding) {
  // Printable ASCII first decides it at once.
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 0x20 && first < 0x80) return true;
  std::string scratch;
  AppendXmlText(scratch, text, std::strlen(text), encoding);
  return !scratch.empty();
}

}  // namespace listings_cli
