// The tool's temporary files: private, unnamed where the system allows it,
// else named for what they are and removed on every path, signals included.
#include "temp_files.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

using listings_cli::FileOps;
using listings_cli::RealFileOps;
using listings_cli::TempFile;
using listings_test::ScratchDir;

// An unnamed file has no directory entry, so an empty list here is the proof that nothing is
// visible. The iterator's order is unspecified, which doesn't matter while the tests expect one
// name at most.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

// The mask drops the file type and keeps the permission bits. The failure value ~0u has bits
// outside the mask, so it can't equal a real mode.
unsigned ModeOf(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : ~0u;
}

// Fails as open does where O_TMPFILE isn't supported, which sends Create to its named fallback.
int NoUnnamedFiles(const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

// The real calls, but a system without unnamed files.
FileOps NamedOnly() {
  FileOps ops = RealFileOps();
  ops.open_unnamed = NoUnnamedFiles;
  return ops;
}

// Reads through a fresh open of the path, independent of the descriptor under test. A file that
// can't be opened reads as empty.
std::string Contents(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[256];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
    std::fclose(f);
  }
  return bytes;
}

TEST(TempFiles, UnnamedFileIsPrivateReadableByPathAndLeavesNothing) {
  ScratchDir dir;
  TempFile file;
  std::string error;
  ASSERT_TRUE(file.Create(dir.path(), "listings-test-", &error)) << error;
  // The file system decides whether unnamed files exist, so their absence is a skip and not a
  // failure.
  if (!file.unnamed()) GTEST_SKIP() << "no O_TMPFILE on this file system";
  EXPECT_EQ(ModeOf(file.fd()), 0600u);
  EXPECT_TRUE(NamesIn(dir.path()).empty());
  ASSERT_TRUE(file.WriteAll("abc", &error)) << error;
  EXPECT_EQ(Contents(file.path()), "abc");  // as the library opens it
  file.Discard();
  EXPECT_TRUE(NamesIn(dir.path()).empty());
}

TEST(TempFiles, CommitNamesTheFileWithItsModeAndLeavesNoOtherName) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    ScratchDir dir;
    const FileOps ops = unnamed ? RealFileOps() : NamedOnly();
    TempFile file(ops);
    // The target already exists, so Commit has to replace it; a plain link() would refuse a name
    // in use.
    std::string error, target = dir.Write("target", "old");
    ASSERT_TRUE(file.Create(dir.path(), ".target.listings-test-", &error)) << error;
    // 0640 differs from the 0600 a file is created with, so the check after Commit shows that the
    // mode was carried over. The chain stops at the first failure, leaving that step's error to
    // print.
    ASSERT_TRUE(file.WriteAll("new", &error) && file.SetMode(0640, &error) && file.Sync(&error))
        << error;
    ASSERT_TRUE(file.Commit(target, &error)) << error;
    EXPECT_EQ(Contents(target), "new");
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Whichever way the file was made, the target is the one name left.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"target"});
  }
}

TEST(TempFiles, NamedFallbackSaysWhatItIsIsPrivateAndIsRemoved) {
  ScratchDir dir;
  const FileOps ops = NamedOnly();
  TempFile file(ops);
  std::string error;
  ASSERT_TRUE(file.Create(dir.path(), "listings-stdin-", &error)) << error;
  EXPECT_FALSE(file.unnamed());
  EXPECT_EQ(ModeOf(file.fd()), 0600u);
  std::vector<std::string> names = NamesIn(dir.path());
  ASSERT_EQ(names.size(), 1u);
  // rfind with position 0 tests for a prefix: it can match at the start and nowhere else.
  EXPECT_EQ(names[0].rfind("listings-stdin-", 0), 0u) << names[0];
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".tmp") << names[0];
  file.Discard();
  EXPECT_TRUE(NamesIn(dir.path()).empty());
}

// A copy of a file's bytes by the kernel: in the file's own file system,
// and into another (/dev/shm, where it is one), where copy_file_range has
// no way and sendfile copies.
TEST(TempFiles, CopyAllCopiesAFilesBytesWithinAndAcrossFileSystems) {
  ScratchDir dir;
  std::string bytes;
  // About 174 kB in all: 31 fixed bytes a line and one to four digits, so the copy is much longer
  // than a single small buffer.
  for (int i = 0; i < 5000; ++i)
    bytes += "4/3/2019\t0600\t45\tBBC One\tNews " + std::to_string(i) + "\n";
  const std::string source_path = dir.Write("in.tsv", bytes);
  const int source = ::open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(source, 0);
  struct stat here, shm;
  // The order matters: shm is read after its stat has succeeded. Equal device numbers mean one
  // file system, where the second copy would prove nothing new.
  const bool across = ::stat(dir.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
                      here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0;
  // An empty string stands for "no second file system" and is passed over in the loop.
  for (const std::string& where : {dir.path(), std::string(across ? "/dev/shm" : "")}) {
    if (where.empty()) continue;
    SCOPED_TRACE(where);
    TempFile file;
    std::string error;
    ASSERT_TRUE(file.Create(where, "listings-test-", &error)) << error;
    ASSERT_TRUE(file.CopyAll(source, bytes, &error)) << error;
    ASSERT_TRUE(file.Sync(&error)) << error;
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both contents in full.
    EXPECT_TRUE(Contents(file.path()) == bytes);
  }
  ::close(source);
  // Skips at the end, after the copy within one file system has been checked.
  if (!across) GTEST_SKIP() << "no second file system to copy into";
}

TEST(TempFiles, FailedCreateSaysWhereAndWhy) {
  ScratchDir dir;
  TempFile file;
  std::string error;
  EXPECT_FALSE(file.Create(dir.PathOf("missing"), "listings-test-", &error));
  EXPECT_NE(error.find("cannot create a temporary file in " + dir.PathOf("missing") +
                       ": No such file or directory"),
            std::string::npos)
      << error;
}

// A named file is removed when the program is ended by a signal; a signal
// the caller ignores stays ignored.
TEST(TempFiles, SignalsRemoveNamedFiles) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    // Each signal gets its own child, since the signal is meant to end the process; the parent
    // then looks at the status and the directory.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const FileOps ops = NamedOnly();
      TempFile file(ops);
      std::string error;
      // _exit runs no destructors, so the child can't tidy up by that route and hide a file the
      // signal left behind. Status 100 means Create failed, 101 that the signal didn't end the
      // child.
      if (!file.Create(dir.path(), "listings-test-", &error)) ::_exit(100);
      ::raise(sig);
      ::_exit(101);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must die of the very signal it raised; a handler that cleaned up and then exited
    // normally would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(NamesIn(dir.path()).empty());
  }
  ScratchDir dir;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set before Create, so the signal is already ignored when the temporary file comes into
    // being.
    std::signal(SIGHUP, SIG_IGN);
    const FileOps ops = NamedOnly();
    TempFile file(ops);
    std::string error;
    if (!file.Create(dir.path(), "listings-test-", &error)) ::_exit(100);
    ::raise(SIGHUP);
    // Reaching this line shows that the signal was ignored, and the count that the file wasn't
    // removed because of it.
    bool kept = NamesIn(dir.path()).size() == 1;
    // Needed because _exit skips the destructor; without it the file would remain and the parent's
    // last check would fail.
    file.Discard();
    ::_exit(kept ? 0 : 102);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 100 means Create failed and 102 that the file was gone after the ignored signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(NamesIn(dir.path()).empty());
}

}  // namespace
#endif
