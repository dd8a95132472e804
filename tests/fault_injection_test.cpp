// Every step of a load made to fail in turn: for N = 1, 2, ... the N-th
// system call or allocation the library makes fails, until a load passes
// with none failing. After each failure the result, error text, sizes and
// positions must be the documented ones, nothing may leak, and the next load
// must work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "listings.h"
#include "posix_seam.h"
#include "scratch_dir.h"

namespace {

using listings_test::ScratchDir;
using seam::Op;

const std::string kEarlierFile = "1/2/2001\t930\t30\tA\tB\t\t\n";
const std::string kFile =
    "4/3/2019\t0600\t45\tBBC One\tBreakfast\tSigned\t\n"
    "4/3/2019\t0645\t60\tBBC One\tHomes Under the Hammer\t\t[HD]\n";

// Reads the first record of kFile, as loaded, and checks it.
void ExpectFirstRecordOfFile() {
  ListingsRecord record{};
  record.size = sizeof record;
  ASSERT_EQ(ListingsReadRecordA(&record), 1) << ListingsGetLastErrorStringA();
  EXPECT_STREQ(record.column5Text, "Breakfast");
  EXPECT_EQ(record.start.wHour, 6);
  EXPECT_EQ(record.lineNumber, 1);
}

// How a load ends when the given call fails. `statsBefore` tells the stat in
// the open (is it a regular file?) from the stat that measures the size.
struct Outcome {
  int result;
  const char* error;
  std::int32_t size;
};
Outcome Expected(Op op, int statsBefore, std::int32_t earlierSize) {
  std::int32_t measured = static_cast<std::int32_t>(kFile.size());
  switch (op) {
    case Op::kOpen:
      return {0, "Couldn't open file", earlierSize};
    case Op::kStat:
      return statsBefore == 0 ? Outcome{0, "Couldn't open file", earlierSize}
                              : Outcome{0, "Couldn't read file", -1};
    case Op::kAllocate:
    case Op::kRead:
      return {0, "Couldn't read file", measured};
    case Op::kClose:  // the file is in memory already; a failing close does not matter
    case Op::kRelease:
      return {1, "", measured};
  }
  return {};
}

struct LoopMode {
  const char* name;
  bool persistent;        // every call after the N-th fails too
  std::size_t readChunk;  // bytes per read, 0 for all at once
};

const LoopMode kLoopModes[] = {
    {"N-th call fails", false, 0},
    {"N-th and later calls fail", true, 0},
    {"N-th call fails, reads of 16 bytes", false, 16},
    {"N-th and later fail, reads of 16 bytes", true, 16},
};

TEST(FaultInjection, EachStepOfALoadFailsInTurn) {
  ScratchDir dir;
  std::string earlier = dir.Write("earlier.tsv", kEarlierFile);
  std::string path = dir.Write("listings.tsv", kFile);
  const std::int32_t earlierSize = static_cast<std::int32_t>(kEarlierFile.size());

  for (const LoopMode& mode : kLoopModes) {
    SCOPED_TRACE(mode.name);
    seam::Seam s;
    s.LimitReadChunk(mode.readChunk);
    std::set<Op> failedOps;
    int n = 1;
    for (;; ++n) {
      ASSERT_LT(n, 100) << "the load never passed";
      SCOPED_TRACE("failing call " + std::to_string(n));
      ASSERT_EQ(ListingsOpenFileA(earlier.c_str()), 1);

      s.ResetCounters();
      s.FailAt(n, mode.persistent);
      int result = ListingsOpenFileA(path.c_str());
      std::string error = ListingsGetLastErrorStringA();
      bool failed = s.failed();
      Op op = s.failedOp();
      const std::vector<Op>& trace = s.counters().trace;
      int statsBefore = 0;  // among the n - 1 failable calls before the failing one
      int callsSeen = 0;
      for (Op traced : trace) {
        if (traced == Op::kRelease) continue;
        if (++callsSeen == n) break;
        if (traced == Op::kStat) ++statsBefore;
      }
      s.FailAt(0);

      if (!failed) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, "");
        ExpectFirstRecordOfFile();
        ListingsCloseFile();
        EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
        break;
      }
      failedOps.insert(op);
      SCOPED_TRACE(std::string("failing op: ") + seam::OpName(op));
      Outcome want = Expected(op, statsBefore, earlierSize);
      EXPECT_EQ(result, want.result);
      EXPECT_EQ(error, want.error);  // through the fallback when the copy failed too
      EXPECT_EQ(ListingsGetMaxSize(), want.size);
      if (want.result == 0) {
        EXPECT_EQ(ListingsGetCurrentPosition(), 0);
        EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()),
                  "");  // the earlier file is released too
        ListingsRecord record{};
        EXPECT_EQ(ListingsReadRecordA(&record), 0);
        EXPECT_STREQ(ListingsGetLastErrorStringA(), "File wasn't open");
      } else {
        ExpectFirstRecordOfFile();
      }

      // The next load works and starts from line 1.
      ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1);
      ExpectFirstRecordOfFile();
      ListingsCloseFile();
      EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
      EXPECT_TRUE(s.counters().liveBlocks.empty());
    }
    for (Op op : {Op::kOpen, Op::kStat, Op::kAllocate, Op::kRead, Op::kClose})
      EXPECT_EQ(failedOps.count(op), 1u) << seam::OpName(op) << " was never made to fail";
  }
}

// The position in a clean load's trace of the first call of kind `op`.
int FirstCallOf(Op op, const std::string& path) {
  seam::Seam s;
  EXPECT_EQ(ListingsOpenFileA(path.c_str()), 1);
  ListingsCloseFile();
  int n = 0;
  for (Op traced : s.counters().trace) {
    if (traced == Op::kRelease) continue;
    ++n;
    if (traced == op) return n;
  }
  return 0;
}

TEST(FaultInjection, InterruptedCallsAreRepeated) {
  ScratchDir dir;
  std::string path = dir.Write("listings.tsv", kFile);
  for (Op op : {Op::kOpen, Op::kRead}) {
    SCOPED_TRACE(seam::OpName(op));
    int n = FirstCallOf(op, path);
    ASSERT_GT(n, 0);
    seam::Seam s;
    s.LimitReadChunk(5);
    s.FailAt(n, false, EINTR);
    EXPECT_EQ(ListingsOpenFileA(path.c_str()), 1);
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(kFile.size()));
    ExpectFirstRecordOfFile();
    ListingsCloseFile();
    EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
  }
}

TEST(FaultInjection, ShortReadsAddUpToTheWholeFile) {
  ScratchDir dir;
  std::string path = dir.Write("listings.tsv", kFile);
  seam::Seam s;
  s.LimitReadChunk(1);
  ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1);
  int reads = 0;
  for (Op op : s.counters().trace) reads += op == Op::kRead;
  EXPECT_EQ(reads, static_cast<int>(kFile.size()));
  ExpectFirstRecordOfFile();
  ListingsRecord record{};
  record.size = sizeof record;
  ASSERT_EQ(ListingsReadRecordA(&record), 1);
  EXPECT_STREQ(record.column7Text, "[HD]");
  EXPECT_EQ(ListingsGetCurrentPosition(), static_cast<std::int32_t>(kFile.size()));
  ListingsCloseFile();
}

TEST(FaultInjection, FileEndingBeforeItsMeasuredSizeIsAReadFailure) {
  ScratchDir dir;
  std::string path = dir.Write("listings.tsv", kFile);
  seam::Seam s;
  int reads = 0;
  // The file delivers 10 bytes, then reports its end.
  s.beforeRead = [&reads](int, void* dst, std::size_t count, ssize_t* result) {
    if (reads++ > 0) {
      *result = 0;
      return true;
    }
    std::memcpy(dst, kFile.data(), count < 10 ? count : 10);
    *result = count < 10 ? static_cast<ssize_t>(count) : 10;
    return true;
  };
  EXPECT_EQ(ListingsOpenFileA(path.c_str()), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't read file");
  EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(kFile.size()));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
}

// What the stat calls report, changed after the real call: file types that
// are refused, and sizes at the edges of what fileSize can express, with no
// disk space needed. (HugeFile, in file_loader_test.cpp, refuses real sparse
// files of 2 GiB and more on what ships, on both platforms.)
struct StatCase {
  const char* name;
  int whichStat;   // 1: the stat in the open, 2: the stat for the size
  mode_t type;     // file type to report, 0 to keep
  long long size;  // size to report, -2 to keep
  int result;
  const char* error;
  std::int32_t fileSize;  // -2: unchanged from before the open
};

const StatCase kStatCases[] = {
    {"directory", 1, S_IFDIR, -2, 0, "Couldn't open file", -2},
    {"FIFO", 1, S_IFIFO, -2, 0, "Couldn't open file", -2},
    {"character device", 1, S_IFCHR, -2, 0, "Couldn't open file", -2},
    {"socket", 1, S_IFSOCK, -2, 0, "Couldn't open file", -2},
    {"negative size", 2, 0, -1, 0, "Couldn't read file", -1},
    {"2 GiB", 2, 0, 0x80000000LL, 0, "Couldn't read file", -1},
    {"4 GiB less one byte", 2, 0, 0xFFFFFFFFLL, 0, "Couldn't read file", -1},
    {"4 GiB and 5 bytes, whose low 32 bits are small", 2, 0, 0x100000005LL, 0, "Couldn't read file",
     -1},
    {"larger than the file", 2, 0, 1000, 0, "Couldn't read file", 1000},
    {"smaller than the file", 2, 0, 8, 1, "", 8},
};

TEST(FaultInjection, WhatTheStatReports) {
  ScratchDir dir;
  std::string path = dir.Write("listings.tsv", kFile);
  for (const StatCase& c : kStatCases) {
    SCOPED_TRACE(c.name);
    seam::Seam s;
    // A known size before the open, to see whether the open changes it.
    ASSERT_EQ(ListingsOpenFileA(dir.Write("seven.tsv", "1234567").c_str()), 1);
    s.ResetCounters();  // counts the open under test alone
    int stats = 0;
    s.afterStat = [&](int, struct stat* info, int*) {
      if (++stats != c.whichStat) return;
      if (c.type != 0) info->st_mode = (info->st_mode & ~S_IFMT) | c.type;
      if (c.size != -2) info->st_size = static_cast<off_t>(c.size);
    };
    EXPECT_EQ(ListingsOpenFileA(path.c_str()), c.result);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), c.error);
    EXPECT_EQ(ListingsGetMaxSize(), c.fileSize == -2 ? 7 : c.fileSize);
    // A size that cannot be expressed allocates nothing but the error copy
    // and reads nothing.
    if (c.fileSize == -1) {
      EXPECT_LT(s.counters().largestAllocation, 64u);
      for (Op op : s.counters().trace) EXPECT_NE(op, Op::kRead);
    }
    ListingsCloseFile();
    EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
  }
}

TEST(FaultInjection, FileTruncatedBetweenMeasuringAndReading) {
  ScratchDir dir;
  std::string path = dir.Write("listings.tsv", kFile);
  seam::Seam s;
  int stats = 0;
  s.afterStat = [&](int, struct stat*, int*) {
    if (++stats == 2) {
      ASSERT_EQ(::truncate(path.c_str(), 20), 0);
    }
  };
  EXPECT_EQ(ListingsOpenFileA(path.c_str()), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't read file");
  EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(kFile.size()));
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
}

TEST(FaultInjection, FileReplacedBetweenOpenAndReadLoadsTheOpenedOne) {
  ScratchDir dir;
  std::string path = dir.Write("listings.tsv", kFile);
  std::string other = dir.Write("other.tsv", kEarlierFile);
  seam::Seam s;
  int stats = 0;
  s.afterStat = [&](int, struct stat*, int*) {
    if (++stats == 2) {
      ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    }
  };
  ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1);
  EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(kFile.size()));
  ExpectFirstRecordOfFile();
  ListingsCloseFile();
  EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
}

// A text of at least `bytes`, each line's title its number, so that a byte
// out of place anywhere shows in the records.
std::string NumberedText(std::size_t bytes) {
  std::string text;
  for (int line = 1; text.size() < bytes; ++line)
    text += "4/3/2019\t0600\t45\tBBC One\t" + std::to_string(line) + "\tSigned\t\n";
  return text;
}

// Large files are read in many pieces, each into pages readied just before
// it: every byte must land where a single read would put it, and a failure
// in any piece must fail the load as one read's would.
TEST(FaultInjection, LargeFileReadInPieces) {
  const std::string text = NumberedText(std::size_t{40} << 20);  // above the pieces' threshold
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  struct Case {
    const char* name;
    std::size_t readChunk;  // bytes per read at most, 0 for no limit
    int failingRead;        // the read that fails (EIO or EINTR), 0 for none
    int error;
    std::size_t endsAfter;  // the file reports its end after this many bytes, 0: never early
    int result;
  };
  const Case cases[] = {
      {"whole", 0, 0, 0, 0, 1},
      {"reads of 1,000,003 bytes at most", 1000003, 0, 0, 0, 1},
      {"the 37th read interrupted", 0, 37, EINTR, 0, 1},
      {"the 37th read fails", 0, 37, EIO, 0, 0},
      {"the last read fails", 0, -1, EIO, 0, 0},
      {"the file ends in the middle of a piece", 0, 0, 0, (std::size_t{23} << 20) + 12345, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seam::Seam s;
    s.ServeFromMemory(text);
    s.LimitReadChunk(c.readChunk);
    // The reads a clean load makes, for the case of the last one failing.
    int reads = 0;
    s.beforeRead = [&reads](int, void*, std::size_t, ssize_t*) {
      ++reads;
      return false;
    };
    ASSERT_EQ(ListingsOpenFileA(seam::kMemoryPath), 1);
    ListingsCloseFile();
    const int failing = c.failingRead == -1 ? reads : c.failingRead;
    ASSERT_GT(reads, 37);
    s.ServeFromMemory(text);
    reads = 0;
    std::size_t delivered = 0;
    s.beforeRead = [&](int, void* dst, std::size_t count, ssize_t* result) {
      if (++reads == failing) {
        errno = c.error;
        *result = -1;
        return true;
      }
      if (c.endsAfter == 0) return false;
      // A file that ends early is served here.
      std::size_t left = c.endsAfter - delivered;
      if (count > left) count = left;
      std::memcpy(dst, text.data() + delivered, count);
      delivered += count;
      *result = static_cast<ssize_t>(count);
      return true;
    };
    int result = ListingsOpenFileA(seam::kMemoryPath);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(text.size()));
    if (result == 1) {
      ListingsRecord record{};
      record.size = sizeof record;
      std::size_t read = 0;
      while (ListingsReadRecordA(&record) == 1) {
        ++read;
        ASSERT_EQ(std::string(record.column5Text), std::to_string(read));
        ASSERT_STREQ(record.column6Text, "Signed");
      }
      EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
      EXPECT_EQ(read, lines);
      EXPECT_EQ(ListingsGetCurrentPosition(), static_cast<std::int32_t>(text.size()));
    } else {
      EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't read file");
      EXPECT_EQ(ListingsGetCurrentPosition(), 0);
    }
    ListingsCloseFile();
    EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
  }
}

TEST(FaultInjection, ErrorCopyThatCannotBeAllocatedStillShows) {
  ScratchDir dir;
  std::string path = dir.Write("bad.tsv",
                               "1/13/2001\t930\t30\tA\tB\t\t\n"
                               "1/2/1999\t930\t30\tA\tB\t\t\n"
                               "1/2/2001\t930\t0\tA\tB\t\t\n");
  seam::Seam s;
  ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1);
  ListingsRecord record{};
  record.size = sizeof record;

  s.FailAt(1, true);  // every allocation from here on
  EXPECT_EQ(ListingsReadRecordA(&record), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Invalid month on line 1");
  EXPECT_EQ(ListingsReadRecordA(&record), 0);  // replaces the fallback's text
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Invalid year on line 2");

  s.FailAt(0);  // a heap copy again, after the fallback
  EXPECT_EQ(ListingsReadRecordA(&record), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Zero duration for a programme on line 3");
  EXPECT_EQ(s.counters().liveBlocks.count(ListingsGetLastErrorStringA()), 1u);

  s.FailAt(1, true);  // the open's own message, too
  EXPECT_EQ(ListingsOpenFileA(dir.PathOf("missing.tsv").c_str()), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file");
  EXPECT_EQ(ListingsReadRecordA(&record), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "File wasn't open");
  s.FailAt(0);
  EXPECT_EQ(ListingsCloseFile(), 1);  // clears the fallback without releasing it
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
  EXPECT_TRUE(s.counters().liveBlocks.empty());
}

}  // namespace
