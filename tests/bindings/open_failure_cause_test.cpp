// The Python module's reason for a file the library could not open, on each
// platform the module builds for (under Wine for Windows): the errno that
// makes its ListingsError a FileNotFoundError, PermissionError or
// IsADirectoryError, asked only after the library said "Couldn't open file",
// as the module asks it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "listings.h"
#include "open_failure_cause.h"
#include "scratch_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "win32_file_holder.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kRecord[] = "4/3/2019\t0600\t30\tBBC One\tBreakfast\t\t\r\n";

// The cause the module gives for `path`, or -1 when the library opens it.
int CauseOfFailedOpen(const std::string& path) {
  if (ListingsOpenFileA(path.c_str())) {
    ListingsCloseFile();
    return -1;
  }
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file") << path;
  return OpenFailureCause(path.c_str());
}

struct Case {
  const char* what;
  std::string path;
  int cause;  // errno, 0 for none known, -1 when the open succeeds
};

TEST(OpenFailureCause, NamesTheCauseOfEachFailedOpen) {
  listings_test::ScratchDir dir("open-failure-cause");
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.Write("guide.tsv", kRecord);
  ASSERT_FALSE(file.empty());
  const Case cases[] = {
      {"a readable file", file, -1},
      {"a missing file", dir.PathOf("no such file.tsv"), ENOENT},
      {"a missing directory", dir.PathOf("no such folder") + "/guide.tsv", ENOENT},
      {"a directory", dir.path(), EISDIR},
#ifdef _WIN32
      // Windows has no ENOTDIR for a path through a file: it finds no file.
      {"a path through a file", file + "\\guide.tsv", ENOENT},
#else
      {"a path through a file", file + "/guide.tsv", ENOTDIR},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(CauseOfFailedOpen(c.path), c.cause) << c.what;
}

#ifdef _WIN32
TEST(OpenFailureCause, NamesAFileAnotherProgramHoldsAsPermission) {
  listings_test::ScratchDir dir("open-failure-cause");
  const std::string file = dir.Write("guide.tsv", kRecord);
  ASSERT_FALSE(file.empty());
  {
    // Not shared at all: PermissionError.
    Win32FileHolder holder(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(holder.ok());
    EXPECT_EQ(CauseOfFailedOpen(file), EACCES);
  }
  {
    // Written by another program that lets others read and write: the
    // library does not read beside a writer, and nothing else refuses, so
    // no cause is named (the module raises the plain ListingsError).
    Win32FileHolder holder(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.ok());
    EXPECT_EQ(CauseOfFailedOpen(file), 0);
  }
  EXPECT_EQ(CauseOfFailedOpen(file), -1) << "the file is free again";
}
#else
TEST(OpenFailureCause, NamesAnUnreadableFileAsPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  listings_test::ScratchDir dir("open-failure-cause");
  const std::string file = dir.Write("guide.tsv", kRecord);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  EXPECT_EQ(CauseOfFailedOpen(file), EACCES);
}
#endif

}  // namespace
