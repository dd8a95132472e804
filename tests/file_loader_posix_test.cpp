// Paths that exist but are not regular files, and files that cannot be read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "listings.h"
#include "loader_fixture.h"

namespace {

using listings_test::LoaderTest;
using listings_test::ReadOne;

class PosixOpenTest : public LoaderTest {
 protected:
  // Opens `path`, which must be refused as "Couldn't open file" without
  // touching the size of the file loaded before.
  void ExpectRefused(const std::string& path) {
    OpenText("1/2/2001\t930\t30\tA\tB\tC\tD\n");
    EXPECT_EQ(ListingsOpenFileA(path.c_str()), 0) << path;
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file") << path;
    EXPECT_EQ(ListingsGetMaxSize(), 24) << path;
    EXPECT_EQ(ListingsGetCurrentPosition(), 0) << path;
    EXPECT_EQ(ReadOne(), "error: File wasn't open") << path;
  }
};

TEST_F(PosixOpenTest, DirectoryIsRefused) {
  ExpectRefused(dir_.string());
}

TEST_F(PosixOpenTest, FifoIsRefusedWithoutWaitingForAWriter) {
  std::string path = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ExpectRefused(path);
}

TEST_F(PosixOpenTest, DeviceIsRefused) {
  ExpectRefused("/dev/null");
}

// Root reads any file, so as root the open runs as "nobody" for the while.
class NobodyForAWhile {
 public:
  NobodyForAWhile() : active_(::geteuid() == 0 && ::seteuid(kNobody) == 0) {}
  ~NobodyForAWhile() {
    if (active_) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }
  bool unprivileged() const { return active_ || ::geteuid() != 0; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool active_;
};

TEST_F(PosixOpenTest, UnreadableFileIsRefused) {
  std::string path = MakeFile("1/2/2001\t930\t30\tA\tB\tC\tD\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  OpenText("1/2/2001\t930\t30\tA\tB\tC\tD\n");
  std::int32_t result;
  {
    NobodyForAWhile nobody;
    if (!nobody.unprivileged()) {
      GTEST_SKIP() << "cannot drop root privileges here";
    }
    result = ListingsOpenFileA(path.c_str());
  }
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file");
  EXPECT_EQ(ListingsGetMaxSize(), 24);
}

TEST_F(PosixOpenTest, SymlinkToAFileLoads) {
  std::string target = MakeFile("1/2/2001\t930\t30\tA\tB\tC\tD\n");
  std::string link = (dir_ / "link.tsv").string();
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(ListingsOpenFileA(link.c_str()), 1);
  EXPECT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
}

}  // namespace
