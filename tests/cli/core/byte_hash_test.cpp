// The hash stands for a title in the schedule and finds names in tables:
// runs that differ in one byte, wherever it is (in a whole word or in the
// last few bytes), or only in their length, must hash apart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "byte_hash.h"

namespace {

using listings_cli::HashBytes;

TEST(ByteHash, EveryByteAndTheLengthCount) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string base(size, 'a');
    std::set<std::uint32_t> seen = {HashBytes(base)};
    for (std::size_t at = 0; at < size; ++at) {
      for (const char c : {'b', 'A', '\0', '\xFF'}) {
        std::string changed = base;
        changed[at] = c;
        EXPECT_TRUE(seen.insert(HashBytes(changed)).second) << size << " " << at << " " << int(c);
      }
    }
    // Trailing NULs are bytes like any other.
    EXPECT_NE(HashBytes(base), HashBytes(base + '\0')) << size;
  }
}

// Names alike but for a number, as channels and episode titles are, fill
// the low bits of the hash evenly (a table's slot is those bits).
TEST(ByteHash, LowBitsSpreadOverSimilarNames) {
  std::set<std::uint32_t> slots;
  for (int n = 0; n < 256; ++n) slots.insert(HashBytes("Channel " + std::to_string(n)) & 1023u);
  EXPECT_GT(slots.size(), 200u);
}

}  // namespace
