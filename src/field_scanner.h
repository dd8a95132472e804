// Cuts loaded text into fields in place: a field ends at TAB, CR, LF or NUL,
// loses its surrounding spaces and is handed on as a pointer into the text.
//
// Where the build has SSE2, FieldScanner marks the delimiters of 64 bytes at
// a time in bit masks and takes field after field from them; elsewhere, and
// within the last 64 bytes of the text's memory, it goes byte by byte.
#ifndef LISTINGS_SRC_FIELD_SCANNER_H
#define LISTINGS_SRC_FIELD_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "compiler.h"

#if LISTINGS_SCANNER_SSE2
#include <emmintrin.h>
#endif

namespace listings {

#if LISTINGS_SCANNER_SSE2
// The delimiters among 16 bytes, one bit each. TAB and CR are the only bytes
// that give CR when bit 2 is set.
LISTINGS_SSE2_INLINE inline std::uint32_t DelimiterMask16(const char* p) noexcept {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  // With eight vector registers GCC loads the same 16 bytes again for each
  // compare rather than copy them; an empty asm keeps the one load.
  __asm__("" : "+x"(bytes));
#endif
  const __m128i tabOrCr =
      _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x04)), _mm_set1_epi8('\r'));
  const __m128i lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
  const __m128i nul = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
  const __m128i hits = _mm_or_si128(tabOrCr, _mm_or_si128(lf, nul));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}

// Bit i set when p[i] is TAB, CR, LF or NUL, for i in 0..63.
LISTINGS_SSE2_INLINE inline std::uint64_t DelimiterMask64(const char* p) noexcept {
  const std::uint64_t low = DelimiterMask16(p) | (DelimiterMask16(p + 16) << 16);
  const std::uint64_t high = DelimiterMask16(p + 32) | (DelimiterMask16(p + 48) << 16);
  return low | (high << 32);
}

// Bit i set when p[i] is TAB, CR, LF or NUL, for i in 0..31.
LISTINGS_SSE2_INLINE inline std::uint32_t DelimiterMask32(const char* p) noexcept {
  return DelimiterMask16(p) | (DelimiterMask16(p + 16) << 16);
}
#endif

// The index of the lowest set bit of a mask; `bits` must not be 0.
inline unsigned LowestDelimiter(std::uint32_t bits) noexcept {
  return CountTrailingZeros32(bits);
}
inline unsigned LowestDelimiter(std::uint64_t bits) noexcept {
  return CountTrailingZeros64(bits);
}

// Scans the text at `cursor`. `limit` is one past the last byte that may be
// read, at or after the text's terminating NUL (for the loaded file, buffer +
// fileSize + 1). Between calls, no byte at or after the cursor may change:
// the scanner remembers where delimiters are.
//
// `Bits` is the mask's word. With 64 bits, the 64 bytes marked at once are
// one window. With 32 bits they are two windows of 32 bytes, the second's
// mask taken in when the first's runs out: made for 32-bit registers, where
// 64-bit masks take two registers and every step on them three or four
// instructions. The build's FieldScanner is the one for its registers.
template <typename Bits>
class BasicFieldScanner {
  static constexpr std::size_t kWindow = 8 * sizeof(Bits);
  static constexpr bool kTwoWindows = kWindow < 64;
  // The bytes marked at once.
  static constexpr std::size_t kMarked = kTwoWindows ? 2 * kWindow : kWindow;

  struct OneWindowMarks {
    char* window = nullptr;
    char* unmarked = nullptr;
    Bits delimiters = 0;
  };
  struct TwoWindowMarks : OneWindowMarks {
    Bits following = 0;
  };

 public:
  // Where the scanner stands in its marks of the delimiters ahead, so that a
  // later scanner can go on from the same cursor without marking again.
  // Nothing more than the one window needs: the record reader copies them
  // for every record.
  using Marks = std::conditional_t<kTwoWindows, TwoWindowMarks, OneWindowMarks>;

  BasicFieldScanner(char* cursor, const char* limit) noexcept
      : cursor_(cursor), limit_(limit), window_(cursor), unmarked_(cursor) {}
  // Goes on from the cursor at which `marks` were taken, in the same text;
  // no byte at or after it may have changed since.
  BasicFieldScanner(char* cursor, const char* limit, const Marks& marks) noexcept
      : cursor_(cursor),
        limit_(limit),
        window_(marks.window),
        unmarked_(marks.unmarked),
        delimiters_(marks.delimiters) {
    if constexpr (kTwoWindows) following_ = marks.following;
  }

  char* cursor() const noexcept { return cursor_; }
  Marks marks() const noexcept {
    Marks taken;
    taken.window = window_;
    taken.unmarked = unmarked_;
    taken.delimiters = delimiters_;
    if constexpr (kTwoWindows) taken.following = following_;
    return taken;
  }

  // Moves the cursor past a run of CR bytes and then a run of LF bytes;
  // returns whether text is left (the byte there is not NUL).
  bool SkipLineBreaks() noexcept {
    char* p = cursor_;
    // Each byte skipped is a delimiter: the next one marked, if any is.
    while (*p == '\r') {
      ++p;
      DropNextDelimiter();
    }
    while (*p == '\n') {
      ++p;
      DropNextDelimiter();
    }
    cursor_ = p;
    return *p != '\0';
  }

  // Cuts out the field at the cursor: writes NUL over its delimiter and
  // after its value, moves the cursor past the delimiter (not past a NUL)
  // and returns the value, never null, empty once the text is exhausted.
  LISTINGS_SSE2_INLINE char* NextField() noexcept {
    char* end;
    return Cut(false, &end);
  }
  // The same, also setting *end to the value's end (its NUL).
  LISTINGS_SSE2_INLINE char* NextField(char** end) noexcept { return Cut(false, end); }

  // As NextField, where the cursor is not on the first byte of the text's
  // memory (as after any field or line break): the test for trailing spaces
  // may then read the byte before an empty field.
  LISTINGS_SSE2_INLINE char* NextFieldAfterText() noexcept {
    char* end;
    return Cut(true, &end);
  }
  LISTINGS_SSE2_INLINE char* NextFieldAfterText(char** end) noexcept { return Cut(true, end); }

 private:
#if LISTINGS_SCANNER_SSE2
  LISTINGS_SSE2_INLINE static Bits MarkDelimiters(const char* p) noexcept {
    if constexpr (kTwoWindows) {
      return static_cast<Bits>(DelimiterMask32(p));
    } else {
      return static_cast<Bits>(DelimiterMask64(p));
    }
  }
#endif

  // Writes NUL over the spaces that end the value from `value` to `end`;
  // returns the value's new end.
  static char* TrimTrailingSpaces(const char* value, char* end) noexcept {
    while (end != value && end[-1] == ' ') --end;
    *end = '\0';
    return end;
  }

  LISTINGS_SSE2_INLINE char* Cut(bool byteBeforeReadable, char** valueEnd) noexcept {
    char* value = cursor_;
    while (*value == ' ') ++value;
    // Spaces are not delimiters, so the field's end is at or after `value`.
    char* end = FindDelimiter(value);
    if (LISTINGS_LIKELY(*end != '\0')) {
      cursor_ = end + 1;
      DropNextDelimiter();
    } else {
      cursor_ = end;  // the end of the text stays marked
    }
    *end = '\0';
    // Trailing spaces are rare: one test of the byte before the end decides.
    // Before an empty value that byte is the last delimiter, now NUL, or a
    // skipped space; where it may lie outside the text's memory, the NUL
    // just written is tested instead.
    if (byteBeforeReadable) {
      if (LISTINGS_UNLIKELY(end[-1] == ' ')) end = TrimTrailingSpaces(value, end);
    } else if (end[end != value ? -1 : 0] == ' ') {
      end = TrimTrailingSpaces(value, end);
    }
    *valueEnd = end;
    return value;
  }

  void DropNextDelimiter() noexcept {
#if LISTINGS_SCANNER_SSE2
    delimiters_ &= delimiters_ - 1;
#endif
  }

  // The first delimiter at or after `p`, which lies at or after the cursor
  // with no delimiter between.
  LISTINGS_SSE2_INLINE char* FindDelimiter(char* p) noexcept {
#if LISTINGS_SCANNER_SSE2
    if (LISTINGS_LIKELY(delimiters_ != 0)) return window_ + LowestDelimiter(delimiters_);
    // The second window of the last marking, while `p` lies before its end:
    // its delimiters before `p` are passed (line breaks skipped while the
    // first window had none left to drop).
    if constexpr (kTwoWindows) {
      if (static_cast<std::size_t>(unmarked_ - window_) == kMarked && p < unmarked_) {
        window_ += kWindow;
        const std::size_t passed = p > window_ ? static_cast<std::size_t>(p - window_) : 0;
        delimiters_ = following_ & static_cast<Bits>(~Bits{0} << passed);
        if (delimiters_ != 0) return window_ + LowestDelimiter(delimiters_);
      }
    }
    // Every marked delimiter is passed: mark the next bytes, from the end of
    // the last marking (none of the bytes between holds a delimiter) or from
    // `p` if it lies beyond, while they lie inside the text's memory.
    char* next = unmarked_ > p ? unmarked_ : p;
    while (static_cast<std::size_t>(limit_ - next) >= kMarked) {
      window_ = next;
      unmarked_ = next + kMarked;
      delimiters_ = MarkDelimiters(next);
      if constexpr (kTwoWindows) {
        following_ = MarkDelimiters(next + kWindow);
        if (delimiters_ == 0) {
          window_ += kWindow;
          delimiters_ = following_;
        }
      }
      if (delimiters_ != 0) return window_ + LowestDelimiter(delimiters_);
      next = unmarked_;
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
  // Bit i set when window_[i] is a delimiter at or after the cursor: a
  // delimiter's bit is dropped as the cursor passes it, so the lowest bit
  // marks the next delimiter, and none is left once the cursor has passed
  // the window's last one. `unmarked_` is the first byte after the last
  // marking, or the first cursor while there has been none. With two
  // windows to a marking, while window_ is the first (unmarked_ lies
  // kMarked bytes after it), bit i of `following_` is set when
  // window_[kWindow + i] is a delimiter, passed or not.
  char* window_;
  char* unmarked_;
  Bits delimiters_ = 0;
  Bits following_ = 0;
};

// The mask word of the build's registers.
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
using FieldScanner = BasicFieldScanner<std::uint64_t>;
#else
using FieldScanner = BasicFieldScanner<std::uint32_t>;
#endif

// One field with a scanner of its own, for callers that take a single field.
template <typename Scanner = FieldScanner>
LISTINGS_SSE2_INLINE inline char* NextField(char*& cursor, const char* limit) noexcept {
  Scanner scanner(cursor, limit);
  char* value = scanner.NextField();
  cursor = scanner.cursor();
  return value;
}

}  // namespace listings

#endif
