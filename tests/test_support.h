// Helpers shared by the test programs: a scratch directory per test, files
// written byte for byte, and a record filled with sentinel bytes.
#ifndef LISTINGS_TESTS_TEST_SUPPORT_H
#define LISTINGS_TESTS_TEST_SUPPORT_H

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "listings.h"

namespace listings_test {

// `bytes` with control and 8-bit bytes written as C escapes, for test names
// and messages: "1/2/2001\\t930...".
std::string Escaped(const std::string& bytes);

// Path of a file in tests/fixtures.
std::string Fixture(const char* name);

// Writes `bytes` to `path` exactly as given (no line-end translation).
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The byte every field of a fresh test record holds, to see what was written.
constexpr unsigned char kSentinel = 0xA5;

// A record whose every byte is kSentinel, with `size` set.
ListingsRecord SentinelRecord(std::uint32_t size = sizeof(ListingsRecord));

// A byte range of ListingsRecord, by field.
struct FieldSpan {
  std::size_t offset;
  std::size_t width;
};
#define LISTINGS_FIELD(member)                                                              \
  listings_test::FieldSpan {                                                                \
    offsetof(ListingsRecord, member), sizeof(static_cast<ListingsRecord*>(nullptr)->member) \
  }

// Lists the fields, other than `size` and those inside a span of `written`,
// that no longer hold kSentinel; empty when the library touched nothing else.
std::string UnexpectedWrites(const ListingsRecord& record,
                             std::initializer_list<FieldSpan> written);

// Describes the outcome of one read call in one line, for tables of expected
// reads: "1/2/2001 9:30 30 A|B|C|D #1", "error: <message>" or "end".
std::string ReadOne();

// A seeded xorshift32, so that a failing text can be found again.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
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

// Every test gets its own scratch directory and leaves no file loaded.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` to a fresh file in the scratch directory; returns its path.
  std::string MakeFile(const std::string& bytes, const char* name = nullptr);
  // Writes `bytes` to a fresh file and opens it; the test fails if it cannot.
  void OpenText(const std::string& bytes);

  std::filesystem::path dir_;

 private:
  int files_ = 0;
};

}  // namespace listings_test

#endif
