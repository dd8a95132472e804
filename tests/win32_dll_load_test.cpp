// A host's view of listings.dll: loaded at run time, its six functions found
// by name and by ordinal, and a file read through them.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "listings.h"
#include "win32_temp_file.h"

namespace {

// The header's calling convention: __stdcall on 32-bit Windows, the one x64
// convention on 64-bit Windows.
using OpenFn = std::int32_t(LISTINGS_CALL*)(const char*);
using CloseFn = std::int32_t(LISTINGS_CALL*)();
using ReadFn = std::int32_t(LISTINGS_CALL*)(ListingsRecord*);
using ErrorFn = const char*(LISTINGS_CALL*)();
using SizeFn = std::int32_t(LISTINGS_CALL*)();
using PositionFn = std::int32_t(LISTINGS_CALL*)();

struct Export {
  const char* name;
  WORD ordinal;
};

// The ordinals are part of the DLL's interface: hosts may import by number.
const Export kExports[] = {
    {"ListingsOpenFileA", 1},   {"ListingsCloseFile", 2},
    {"ListingsReadRecordA", 3}, {"ListingsGetLastErrorStringA", 4},
    {"ListingsGetMaxSize", 5},  {"ListingsGetCurrentPosition", 6},
};

class DllLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(LISTINGS_DLL_PATH);
    ASSERT_NE(module_, nullptr) << "LoadLibraryA(" << LISTINGS_DLL_PATH << ") failed, error "
                                << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  template <typename Fn>
  Fn Find(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  HMODULE module_ = nullptr;
};

TEST_F(DllLoad, EachFunctionHasItsNameAndOrdinal) {
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    FARPROC byName = GetProcAddress(module_, e.name);
    FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, byOrdinal);
  }
}

TEST_F(DllLoad, ExportsNoOtherOrdinalsOrDecoratedNames) {
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(0)), nullptr);
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(7)), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "ListingsOpenFileA@4"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "_ListingsOpenFileA@4"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "DllMain"), nullptr);
}

// On 32-bit Windows calls go through __stdcall pointers: a mismatch in the
// calling convention would unbalance the stack across these calls.
TEST_F(DllLoad, ReadsAFileThroughTheExports) {
  auto open = Find<OpenFn>("ListingsOpenFileA");
  auto close = Find<CloseFn>("ListingsCloseFile");
  auto read = Find<ReadFn>("ListingsReadRecordA");
  auto error = Find<ErrorFn>("ListingsGetLastErrorStringA");
  auto size = Find<SizeFn>("ListingsGetMaxSize");
  auto position = Find<PositionFn>("ListingsGetCurrentPosition");
  ASSERT_TRUE(open && close && read && error && size && position);

  const std::string text =
      "1/2/2001\t930\t30\tNews\tBBC One\tHD\tS\r\n"
      "2/2/2001\t1000\t45\tFilm\tBBC Two\t\t\r\n"
      "3/13/2001\t1100\t30\tBad\tMonth\t\t\r\n";
  Win32TempFile file(text);
  ASSERT_TRUE(file.ok());

  ASSERT_EQ(open(file.path()), 1) << error();
  EXPECT_STREQ(error(), "");
  EXPECT_EQ(size(), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(position(), 0);

  ListingsRecord r{};
  r.size = sizeof r;
  ASSERT_EQ(read(&r), 1) << error();
  EXPECT_EQ(r.start.wYear, 2001);
  EXPECT_EQ(r.start.wMonth, 2);
  EXPECT_EQ(r.start.wDay, 1);
  EXPECT_EQ(r.start.wHour, 9);
  EXPECT_EQ(r.start.wMinute, 30);
  EXPECT_EQ(r.duration, 30);
  EXPECT_STREQ(r.column4Text, "News");
  EXPECT_STREQ(r.column5Text, "BBC One");
  EXPECT_STREQ(r.column6Text, "HD");
  EXPECT_STREQ(r.column7Text, "S");
  EXPECT_EQ(r.lineNumber, 1);

  ASSERT_EQ(read(&r), 1) << error();
  EXPECT_STREQ(r.column4Text, "Film");
  EXPECT_STREQ(r.column7Text, "");
  EXPECT_EQ(r.lineNumber, 2);

  EXPECT_EQ(read(&r), 0);
  EXPECT_STREQ(error(), "Invalid month on line 3");
  EXPECT_EQ(read(&r), 0);
  EXPECT_STREQ(error(), "");
  EXPECT_EQ(position(), size());

  EXPECT_EQ(close(), 1);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(size(), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(read(&r), 0);
  EXPECT_STREQ(error(), "File wasn't open");
}

// The process's committed private bytes (its heap among them). Wine fills
// PagefileUsage, which Windows gives the same value as PrivateUsage.
SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}

// A host that loads the DLL, opens a file and frees the DLL without closing
// it, again and again: FreeLibrary releases the text and the error copy, so
// the process does not grow with the cycles.
TEST(DllUnload, FreeLibraryReleasesTheLoadedFile) {
  Win32TempFile file(std::string(1 << 20, 'x'));
  ASSERT_TRUE(file.ok());
  const int kCycles = 100;
  SIZE_T before = 0;
  for (int cycle = 0; cycle <= kCycles; ++cycle) {
    HMODULE module = LoadLibraryA(LISTINGS_DLL_PATH);
    ASSERT_NE(module, nullptr);
    auto open = reinterpret_cast<OpenFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ListingsOpenFileA")));
    auto read = reinterpret_cast<ReadFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ListingsReadRecordA")));
    ASSERT_TRUE(open != nullptr && read != nullptr);
    ASSERT_EQ(open(file.path()), 1);
    ListingsRecord record{};
    record.size = sizeof record;
    EXPECT_EQ(read(&record), 0) << "one field only: an error copy is held too";
    ASSERT_TRUE(FreeLibrary(module));
    ASSERT_EQ(GetModuleHandleA(LISTINGS_DLL_PATH), nullptr) << "the DLL stayed loaded";
    // The first cycle's own allocations are not the DLL's to give back.
    if (cycle == 0) before = PrivateBytes();
  }
  const SIZE_T after = PrivateBytes();
  ASSERT_NE(before, 0u) << "no memory counter";
  EXPECT_LT(after, before + (SIZE_T{4} << 20))
      << "private bytes grew by " << (after - before) << " over " << kCycles << " cycles";
}

}  // namespace
