// The memo of results by written value: it may forget a value, never give
// another value's result.
#include "value_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using listings_cli::ValueMemo;

// Values that a careless key would mix up: every length up to past the
// longest kept, each as a prefix of the next, the same bytes at other
// lengths, bytes that differ only where overlapping reads of a value meet.
std::vector<std::string> CloseValues() {
  std::vector<std::string> values;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t n = 0; n <= ValueMemo<int>::kLongest + 2; ++n) {
    values.push_back(letters.substr(0, n));
    values.push_back(std::string(n, 'a'));
    for (std::size_t at = 0; at < n; ++at) {
      std::string one = std::string(n, 'a');
      one[at] = 'b';
      values.push_back(one);
    }
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

TEST(ValueMemo, GivesEachValueItsOwnResultOrNone) {
  const std::vector<std::string> values = CloseValues();
  ValueMemo<int> memo;
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(memo.Find(1, values[i]), nullptr);
    memo.Keep(1, values[i], static_cast<int>(i));
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int* found = memo.Find(1, values[i]);
    if (values[i].size() > ValueMemo<int>::kLongest) {
      EXPECT_EQ(found, nullptr) << values[i];
      continue;
    }
    if (found == nullptr) continue;  // forgotten: its slots went to others
    EXPECT_EQ(values[static_cast<std::size_t>(*found)], values[i]);
    ++kept;
    // Another tag is another result.
    EXPECT_EQ(memo.Find(2, values[i]), nullptr) << values[i];
  }
  EXPECT_GT(kept, values.size() / 2);
}

TEST(ValueMemo, ForgetsRatherThanMixesUpWhenFull) {
  ValueMemo<std::string> memo;
  std::vector<std::string> values;
  for (int i = 0; i < 20000; ++i)
    values.push_back(std::to_string(i * 7919) + ":" + std::to_string(i % 60));
  for (const std::string& v : values) memo.Keep(0, v, "result of " + v);
  std::size_t found = 0;
  for (const std::string& v : values)
    if (const std::string* result = memo.Find(0, v)) {
      EXPECT_EQ(*result, "result of " + v);
      ++found;
    }
  EXPECT_GT(found, 0u);
  EXPECT_LT(found, values.size());
  memo.Clear();
  for (const std::string& v : values) EXPECT_EQ(memo.Find(0, v), nullptr);
}

}  // namespace
