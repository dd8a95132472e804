// Compiler matters in one place: branch hints, cold functions, whether the
// scanner may use SSE2, and the bit-count intrinsics.
#ifndef LISTINGS_SRC_COMPILER_H
#define LISTINGS_SRC_COMPILER_H

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define LISTINGS_LIKELY(condition) __builtin_expect(!!(condition), 1)
#define LISTINGS_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#else
#define LISTINGS_LIKELY(condition) (condition)
#define LISTINGS_UNLIKELY(condition) (condition)
#endif

// A function kept out of line and out of the hot path's way.
#if defined(__GNUC__) || defined(__clang__)
#define LISTINGS_COLD __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define LISTINGS_COLD __declspec(noinline)
#else
#define LISTINGS_COLD
#endif

// An inline function always inlined, whatever the optimisation level.
#if defined(__GNUC__) || defined(__clang__)
#define LISTINGS_ALWAYS_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define LISTINGS_ALWAYS_INLINE __forceinline
#else
#define LISTINGS_ALWAYS_INLINE inline
#endif

// LISTINGS_SCANNER_SSE2 is 1 where the field scanner uses SSE2. The
// functions through which the library's own code enters the scanner (the
// record reader's) carry LISTINGS_SSE2_FUNCTION, the scanner's functions
// LISTINGS_SSE2_INLINE, so that they are inlined into them.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define LISTINGS_SCANNER_SSE2 1
#define LISTINGS_SSE2_FUNCTION
#define LISTINGS_SSE2_INLINE
#elif defined(_WIN32) && defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
// A 32-bit Windows build for plain i686 still uses SSE2 in the scanner
// alone: every machine that runs a 32-bit Windows host today has it. The
// host may call in with the stack aligned to 4 bytes only, so the entry
// realigns it.
#define LISTINGS_SCANNER_SSE2 1
#define LISTINGS_SSE2_FUNCTION __attribute__((target("sse2"), force_align_arg_pointer))
#define LISTINGS_SSE2_INLINE __attribute__((target("sse2")))
#else
#define LISTINGS_SCANNER_SSE2 0
#define LISTINGS_SSE2_FUNCTION
#define LISTINGS_SSE2_INLINE
#endif

namespace listings {

// The index of the lowest set bit; `bits` must not be 0.
inline unsigned CountTrailingZeros32(std::uint32_t bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanForward(&index, bits);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(bits));
#endif
}

// The index of the lowest set bit; `bits` must not be 0.
inline unsigned CountTrailingZeros64(std::uint64_t bits) {
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanForward64(&index, bits);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(bits));
#endif
#else
  // With 32-bit registers: the halves' counts, each with its top bit added
  // so that neither is 0, and the high half's taken when the low half is 0;
  // no branch, no call into the compiler's runtime.
  const std::uint32_t low = static_cast<std::uint32_t>(bits);
  const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
  const unsigned lowIndex = CountTrailingZeros32(low | 0x80000000u);
  const unsigned highIndex = CountTrailingZeros32(high | 0x80000000u);
  return lowIndex + ((0u - static_cast<unsigned>(low == 0)) & (1u + highIndex));
#endif
}

}  // namespace listings

#endif
