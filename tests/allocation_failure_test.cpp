// What the host sees when the library's heap runs dry. The test program is
// linked with the linker's --wrap=malloc, so that every malloc the library
// makes passes through the hook below.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "listings.h"
#include "loader_fixture.h"

extern "C" void* __real_malloc(std::size_t size);

namespace {
bool g_failAllocations = false;
}

extern "C" void* __wrap_malloc(std::size_t size) {
  return g_failAllocations ? nullptr : __real_malloc(size);
}

namespace {

using listings_test::LoaderTest;
using listings_test::ReadOne;

// Runs `call` with every allocation failing, and returns its result.
template <typename Call>
auto WithoutMemory(Call call) {
  g_failAllocations = true;
  auto result = call();
  g_failAllocations = false;
  return result;
}

class AllocationFailure : public LoaderTest {};

TEST_F(AllocationFailure, RecordErrorStillShows) {
  OpenText("1/13/2001\t930\t30\tA\tB\tC\tD\n1/2/2001\t930\t30\tA\tB\tC\tD\n");
  ListingsRecord r = listings_test::SentinelRecord();
  EXPECT_EQ(WithoutMemory([&] { return ListingsReadRecordA(&r); }), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Invalid month on line 1")
      << "an error must not read back as the end of the data";
  // The fallback text is cleared like a heap copy, and replaced by one.
  EXPECT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #2");
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  EXPECT_EQ(ReadOne(), "end");
}

TEST_F(AllocationFailure, NoBufferForTheFile) {
  std::string path = MakeFile("1/2/2001\t930\t30\tA\tB\tC\tD\n");
  EXPECT_EQ(WithoutMemory([&] { return ListingsOpenFileA(path.c_str()); }), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't read file");
  EXPECT_EQ(ListingsGetMaxSize(), 24) << "the size was measured";
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(ReadOne(), "error: File wasn't open");
  // With memory back, the same file loads.
  EXPECT_EQ(ListingsOpenFileA(path.c_str()), 1);
  EXPECT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
}

}  // namespace
