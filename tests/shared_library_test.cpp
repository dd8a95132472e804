// Loads the built shared library as a host would, by its six plain names, and
// reads a file through them. Nothing else of the library is linked in.
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "listings.h"

namespace {

class SharedLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    handle_ = ::dlopen(LISTINGS_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(handle_, nullptr) << ::dlerror(); }

  template <typename Function>
  static Function* Resolve(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(handle_, name));
  }

  static void* handle_;
};

void* SharedLibrary::handle_ = nullptr;

TEST_F(SharedLibrary, ExportsTheSixFunctions) {
  for (const char* name :
       {"ListingsOpenFileA", "ListingsCloseFile", "ListingsReadRecordA",
        "ListingsGetLastErrorStringA", "ListingsGetMaxSize", "ListingsGetCurrentPosition"})
    EXPECT_NE(::dlsym(handle_, name), nullptr) << name;
}

TEST_F(SharedLibrary, HidesItsInternals) {
  for (const char* name :
       {"_ZN8listings7g_stateE", "_ZN8listings12SetErrorTextEPKc", "_ZN8listings9NextFieldERPc",
        "_ZN8listings14SkipLineBreaksERPc", "_ZN8listings12PlatformOpenEPKcPNS_12PlatformFileE"})
    EXPECT_EQ(::dlsym(handle_, name), nullptr) << name;
}

TEST_F(SharedLibrary, ReadsAFile) {
  auto* open = Resolve<decltype(ListingsOpenFileA)>("ListingsOpenFileA");
  auto* close = Resolve<decltype(ListingsCloseFile)>("ListingsCloseFile");
  auto* read = Resolve<decltype(ListingsReadRecordA)>("ListingsReadRecordA");
  auto* error = Resolve<decltype(ListingsGetLastErrorStringA)>("ListingsGetLastErrorStringA");
  auto* maxSize = Resolve<decltype(ListingsGetMaxSize)>("ListingsGetMaxSize");
  auto* position = Resolve<decltype(ListingsGetCurrentPosition)>("ListingsGetCurrentPosition");
  ASSERT_TRUE(open && close && read && error && maxSize && position);

  ASSERT_EQ(open(LISTINGS_FIXTURES "/mixed_errors.tsv"), 1) << error();
  int records = 0, errors = 0;
  ListingsRecord r{};
  for (int call = 0; call < 100; ++call) {  // bounded, should the end never show
    r.size = sizeof r;
    if (read(&r)) {
      ++records;
    } else if (error()[0] != '\0') {
      ++errors;
    } else {
      break;
    }
  }
  EXPECT_EQ(records, 3);
  EXPECT_EQ(errors, 7);
  EXPECT_EQ(r.lineNumber, 10) << "the last record";
  EXPECT_STREQ(r.column5Text, "Loose Women");
  EXPECT_EQ(position(), maxSize());
  EXPECT_EQ(close(), 1);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(read(&r), 0);
  EXPECT_STREQ(error(), "File wasn't open");
  // The library keeps its state until the process ends; a close frees the
  // error copy before the library is unloaded.
  EXPECT_EQ(close(), 1);
}

}  // namespace
