// Counting bits in a word, for the code that tests four or 64 bytes at a
// time.
#ifndef LISTINGS_SRC_BIT_COUNT_H
#define LISTINGS_SRC_BIT_COUNT_H

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace listings {

// The index of the lowest set bit; `bits` must not be 0.
inline unsigned CountTrailingZeros64(std::uint64_t bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  if (static_cast<std::uint32_t>(bits) != 0) {
    _BitScanForward(&index, static_cast<std::uint32_t>(bits));
    return static_cast<unsigned>(index);
  }
  _BitScanForward(&index, static_cast<std::uint32_t>(bits >> 32));
  return 32u + static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(bits));
#endif
}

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

}  // namespace listings

#endif
