#include "field_scanner.h"

#if LISTINGS_SCANNER_SSE2
#include <emmintrin.h>
#endif

namespace listings {

namespace {

// True for the bytes that end a field.
inline bool IsDelimiter(char c) {
  return c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

}  // namespace

bool SkipLineBreaksSimple(char*& cursor) {
  while (*cursor == '\r') ++cursor;
  while (*cursor == '\n') ++cursor;
  return *cursor != '\0';
}

char* NextFieldSimple(char*& cursor) {
  char* value = cursor;
  while (*value == ' ') ++value;
  // Spaces are not delimiters, so the field's end is at or after `value`.
  char* end = value;
  while (!IsDelimiter(*end)) ++end;
  cursor = (*end == '\0') ? end : end + 1;
  *end = '\0';
  while (end > value && end[-1] == ' ') --end;
  *end = '\0';
  return value;
}

#if LISTINGS_SCANNER_SSE2
namespace {

// The delimiters among 16 bytes, one bit each.
LISTINGS_SSE2_FUNCTION inline std::uint32_t DelimiterMask16(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
  const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
  const __m128i nul = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
  const __m128i hits = _mm_or_si128(_mm_or_si128(tab, lf), _mm_or_si128(cr, nul));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}

}  // namespace

LISTINGS_SSE2_FUNCTION std::uint64_t DelimiterMask64(const char* p) noexcept {
  std::uint64_t low = DelimiterMask16(p) | (DelimiterMask16(p + 16) << 16);
  std::uint64_t high = DelimiterMask16(p + 32) | (DelimiterMask16(p + 48) << 16);
  return low | (high << 32);
}
#endif

}  // namespace listings
