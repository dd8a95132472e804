// The Win32 file layer as a host sees it through listings.dll: share modes,
// byte-exact loading, what is refused, and that no handle outlives the open.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "listings.h"
#include "win32_file_holder.h"
#include "win32_temp_file.h"

namespace {

const char kRecord[] = "1/2/2001\t930\t30\tNews\tBBC One\tHD\tS\r\n";

class FileLayer : public ::testing::Test {
 protected:
  void TearDown() override { ListingsCloseFile(); }
};

struct ShareCase {
  const char* what;
  DWORD access;  // of the handle the test holds while the library opens
  DWORD share;
  bool opens;
};

// The library reads and shares reading only: it opens beside readers that
// share reading, and not beside any writer, nor beside a handle that does not
// share reading.
const ShareCase kShareCases[] = {
    {"writer sharing read", GENERIC_WRITE, FILE_SHARE_READ, false},
    {"writer sharing read and write", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    {"reader-writer sharing all", GENERIC_READ | GENERIC_WRITE,
     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
    {"reader sharing read", GENERIC_READ, FILE_SHARE_READ, true},
    {"reader sharing read and write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    {"reader sharing nothing", GENERIC_READ, 0, false},
};

TEST_F(FileLayer, OpensOnlyBesideHandlesThatOnlyRead) {
  Win32TempFile file(kRecord);
  ASSERT_TRUE(file.ok());
  for (const ShareCase& c : kShareCases) {
    SCOPED_TRACE(c.what);
    Win32FileHolder holder(file.path(), c.access, c.share);
    ASSERT_TRUE(holder.ok());
    if (c.opens) {
      EXPECT_EQ(ListingsOpenFileA(file.path()), 1) << ListingsGetLastErrorStringA();
      EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
      EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(sizeof kRecord - 1));
    } else {
      EXPECT_EQ(ListingsOpenFileA(file.path()), 0);
      EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file");
    }
  }
}

TEST_F(FileLayer, HoldsNoHandleAfterTheOpen) {
  Win32TempFile file(kRecord);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(ListingsOpenFileA(file.path()), 1);
  Win32FileHolder exclusive(file.path(), GENERIC_READ | GENERIC_WRITE, 0);
  EXPECT_TRUE(exclusive.ok()) << "the library still holds the file, error " << GetLastError();
  // The text stays readable: it was loaded whole.
  ListingsRecord r{};
  r.size = sizeof r;
  EXPECT_EQ(ListingsReadRecordA(&r), 1);
  EXPECT_STREQ(r.column4Text, "News");
}

TEST_F(FileLayer, HoldsNoHandleAfterAFailedOpen) {
  Win32TempFile file(kRecord);
  ASSERT_TRUE(file.ok());
  {
    Win32FileHolder writer(file.path(), GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_EQ(ListingsOpenFileA(file.path()), 0);
  }
  Win32FileHolder exclusive(file.path(), GENERIC_READ | GENERIC_WRITE, 0);
  EXPECT_TRUE(exclusive.ok());
}

struct BytesCase {
  const char* what;
  std::string bytes;
};

// Text-mode reading would turn CR LF into LF, stop at ^Z, or translate bytes;
// the library must see the file exactly as stored.
const BytesCase kBytesCases[] = {
    {"CR LF line ends", std::string(kRecord) + kRecord},
    {"lone CR and LF", "a\rb\nc\r\r\n\n"},
    {"Ctrl-Z inside", "1/2/2001\t930\t30\tA\032B\tC\tD\tE\r\n"},
    {"bytes above 127", "\xef\xbb\xbf\xe9\xff\x80\r\n"},
    {"empty", ""},
};

TEST_F(FileLayer, LoadsTheBytesAsStored) {
  for (const BytesCase& c : kBytesCases) {
    SCOPED_TRACE(c.what);
    Win32TempFile file(c.bytes);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(ListingsOpenFileA(file.path()), 1) << ListingsGetLastErrorStringA();
    EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(c.bytes.size()));
    ListingsRecord r{};
    r.size = sizeof r;
    for (int i = 0; i < 10 && (ListingsReadRecordA(&r) || ListingsGetLastErrorStringA()[0]); ++i) {
    }
    EXPECT_EQ(ListingsGetCurrentPosition(), ListingsGetMaxSize());
  }
}

// The seventh field of a CR LF line ends at the CR; the LF then stands as an
// empty first field of nothing, so the next line starts the next record. With
// CR LF turned into LF the first record would end at the LF instead, and the
// size would be one byte per line short.
TEST_F(FileLayer, SixFieldCrLfLineKeepsItsLineEnd) {
  Win32TempFile file("1/2/2001\t930\t30\tA\tB\tC\r\n2/2/2001\t930\t30\tE\tF\tG\tH\r\n");
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(ListingsOpenFileA(file.path()), 1);
  ListingsRecord r{};
  r.size = sizeof r;
  ASSERT_EQ(ListingsReadRecordA(&r), 1) << ListingsGetLastErrorStringA();
  EXPECT_STREQ(r.column6Text, "C");
  EXPECT_STREQ(r.column7Text, "");
  ASSERT_EQ(ListingsReadRecordA(&r), 1) << ListingsGetLastErrorStringA();
  EXPECT_EQ(r.start.wDay, 2);
  EXPECT_STREQ(r.column4Text, "E");
  EXPECT_STREQ(r.column7Text, "H");
}

struct RefusedCase {
  const char* what;
  std::string path;
};

TEST_F(FileLayer, RefusesWhatIsNotAnExistingFile) {
  char temp[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  const RefusedCase cases[] = {
      {"directory", temp},
      {"missing file", std::string(temp) + "listings-no-such-file.tsv"},
      {"missing directory", std::string(temp) + "listings-no-such-dir\\a.tsv"},
      {"console device", "CONIN$"},
      {"null device", "NUL"},
      {"empty path", ""},
  };
  Win32TempFile loaded(kRecord);
  ASSERT_TRUE(loaded.ok());
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ListingsOpenFileA(loaded.path()), 1);
    EXPECT_EQ(ListingsOpenFileA(c.path.c_str()), 0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file");
    EXPECT_EQ(ListingsGetCurrentPosition(), 0);
    // The open failed before measuring: the earlier size stays.
    EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(sizeof kRecord - 1));
  }
}

// A file of 2 GiB or more cannot be described by the 32-bit size. The files
// are sparse: only their length is set, no data is written.
struct LargeCase {
  const char* what;
  std::int64_t length;
};

const LargeCase kLargeCases[] = {
    {"2 GiB", std::int64_t{1} << 31},
    {"4 GiB plus 10 bytes", (std::int64_t{1} << 32) + 10},
};

TEST_F(FileLayer, RefusesFilesOfTwoGibibytesOrMore) {
  for (const LargeCase& c : kLargeCases) {
    SCOPED_TRACE(c.what);
    Win32TempFile file("");
    ASSERT_TRUE(file.ok());
    {
      HANDLE h = CreateFileA(file.path(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      DWORD ignored = 0;
      DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
      LARGE_INTEGER end;
      end.QuadPart = c.length;
      bool sized = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
      CloseHandle(h);
      ASSERT_TRUE(sized) << "error " << GetLastError();
    }
    EXPECT_EQ(ListingsOpenFileA(file.path()), 0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't read file");
    EXPECT_EQ(ListingsGetMaxSize(), -1);
    EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  }
}

}  // namespace
