// Cuts loaded text into fields in place: a field ends at TAB, CR, LF or NUL,
// loses its surrounding spaces and is handed on as a pointer into the text.
//
// Two implementations give the same fields, the same NUL bytes written into
// the text and the same cursor: the byte-at-a-time functions (`...Simple`),
// and FieldScanner, which the record reader uses. Where the build has SSE2,
// FieldScanner marks the delimiters of 64 bytes at a time in a bit mask and
// takes field after field from it; elsewhere, and within the last 64 bytes
// of the text's memory, it goes byte by byte.
#ifndef LISTINGS_SRC_FIELD_SCANNER_H
#define LISTINGS_SRC_FIELD_SCANNER_H

#include <cstddef>
#include <cstdint>

#include "bit_count.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define LISTINGS_SCANNER_SSE2 1
#define LISTINGS_SSE2_FUNCTION
#elif defined(_WIN32) && defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
// A 32-bit Windows build for plain i686 still uses SSE2 in the scanner
// alone: every machine that runs a 32-bit Windows host today has it. The
// host may call in with the stack aligned to 4 bytes only.
#define LISTINGS_SCANNER_SSE2 1
#define LISTINGS_SSE2_FUNCTION __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define LISTINGS_SCANNER_SSE2 0
#endif

namespace listings {

// Moves `cursor` past a run of CR bytes and then a run of LF bytes; returns
// whether text is left (the byte there is not NUL).
bool SkipLineBreaksSimple(char*& cursor);

// Cuts out the field at `cursor`: writes NUL over its delimiter and after its
// value, moves `cursor` past the delimiter (not past a NUL) and returns the
// value, never null, empty once the text is exhausted.
char* NextFieldSimple(char*& cursor);

#if LISTINGS_SCANNER_SSE2
// Bit i set when p[i] is TAB, CR, LF or NUL, for i in 0..63.
LISTINGS_SSE2_FUNCTION std::uint64_t DelimiterMask64(const char* p) noexcept;
#endif

// Scans the text at `cursor` as the functions above do. `limit` is one past
// the last byte that may be read, at or after the text's terminating NUL
// (for the loaded file, buffer + fileSize + 1). Between calls, no byte at or
// after the cursor may change: the scanner remembers where delimiters are.
class FieldScanner {
 public:
  FieldScanner(char* cursor, const char* limit) noexcept
      : cursor_(cursor), limit_(limit), window_(cursor) {}

  char* cursor() const noexcept { return cursor_; }

  // Written out here, not by calling SkipLineBreaksSimple, so that the
  // scanner's members can live in registers.
  bool SkipLineBreaks() noexcept {
    char* p = cursor_;
    while (*p == '\r') ++p;
    while (*p == '\n') ++p;
    cursor_ = p;
    return *p != '\0';
  }

  char* NextField() noexcept {
    char* value = cursor_;
    while (*value == ' ') ++value;
    // Spaces are not delimiters, so the field's end is at or after `value`.
    char* end = FindDelimiter(value);
    cursor_ = (*end == '\0') ? end : end + 1;
    *end = '\0';
    // Trailing spaces are rare: one test of the value's last byte, or of the
    // NUL just written when the value is empty, decides.
    if (end[end != value ? -1 : 0] == ' ') {
      // value[0] is not a space (they were skipped above): this stops after it.
      do --end;
      while (end[-1] == ' ');
      *end = '\0';
    }
    return value;
  }

 private:
  static constexpr std::size_t kWindow = 64;

  // The first delimiter at or after `p`.
  char* FindDelimiter(char* p) noexcept {
#if LISTINGS_SCANNER_SSE2
    for (;;) {
      // `p` never lies before the window: both only move forward.
      std::size_t offset = static_cast<std::size_t>(p - window_);
      if (offset < covered_) {
        std::uint64_t ahead = delimiters_ >> offset;
        if (ahead != 0) return p + CountTrailingZeros64(ahead);
        p = window_ + kWindow;
      }
      if (static_cast<std::size_t>(limit_ - p) < kWindow) break;
      window_ = p;
      covered_ = kWindow;
      delimiters_ = DelimiterMask64(p);
    }
#endif
    // The text's NUL, which lies before `limit_`, stops this.
    while (!IsDelimiter(*p)) ++p;
    return p;
  }

  static bool IsDelimiter(char c) noexcept {
    return c == '\t' || c == '\r' || c == '\n' || c == '\0';
  }

  char* cursor_;
  const char* limit_;
  // The delimiters of `covered_` bytes (0 or kWindow) from `window_` on.
  char* window_;
  std::size_t covered_ = 0;
  std::uint64_t delimiters_ = 0;
};

// One field with a scanner of its own, for callers that take a single field.
inline char* NextField(char*& cursor, const char* limit) noexcept {
  FieldScanner scanner(cursor, limit);
  char* value = scanner.NextField();
  cursor = scanner.cursor();
  return value;
}

// For callers that do not know where the text's memory ends: byte by byte.
inline bool SkipLineBreaks(char*& cursor) {
  return SkipLineBreaksSimple(cursor);
}
inline char* NextField(char*& cursor) {
  return NextFieldSimple(cursor);
}

}  // namespace listings

#endif
