// A small seeded generator (xorshift32): the same seed gives the same
// sequence with every standard library, so a failing input can be made again.
#ifndef LISTINGS_TESTS_SUPPORT_RANDOM_H
#define LISTINGS_TESTS_SUPPORT_RANDOM_H

#include <cstddef>
#include <cstdint>

namespace listings_test {

class Random {
 public:
  // xorshift32 never leaves 0, so a seed of 0 is replaced.
  explicit Random(std::uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  template <std::size_t N>
  const char* Pick(const char* const (&options)[N]) {
    return options[Below(N)];
  }

 private:
  std::uint32_t state_;
};

}  // namespace listings_test

#endif
