// Files built to hurt a reader: without delimiters, made of delimiters only,
// huge in records, or not files at all. Each must give the documented
// outcome without reading out of bounds, holding anything or taking long.
// Files of 2 GiB or more: FaultInjection.WhatTheStatReports and HugeFile in
// file_loader_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "listings.h"
#include "posix_seam.h"
#include "scratch_dir.h"

namespace {

using listings_test::ScratchDir;

// Reads until the end of the data; returns the number of calls that failed
// with a message, checking that the position never goes back.
int ReadToEnd(int* records) {
  ListingsRecord record{};
  int errors = 0;
  std::int32_t position = ListingsGetCurrentPosition();
  for (;;) {
    record.size = sizeof record;
    int result = ListingsReadRecordA(&record);
    EXPECT_GE(ListingsGetCurrentPosition(), position);
    position = ListingsGetCurrentPosition();
    if (result == 1) {
      ++*records;
    } else if (ListingsGetLastErrorStringA()[0] != '\0') {
      ++errors;
    } else {
      return errors;
    }
  }
}

// Files of one repeated pattern and what reading them must give.
struct PatternCase {
  const char* name;
  std::string bytes;
  int records;
  int errors;
  const char* lastError;  // the last message before the end, "" for none
  std::int32_t endPosition;
};

std::string Repeat(const std::string& unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

const std::string kRecord = "1/2/2001\t930\t30\tA\tB\t\t\n";

TEST(HostileFiles, PatternFiles) {
  const PatternCase cases[] = {
      {"one megabyte of CR", std::string(1 << 20, '\r'), 0, 0, "", 1 << 20},
      {"one megabyte of LF", std::string(1 << 20, '\n'), 0, 0, "", 1 << 20},
      {"one megabyte of CR LF pairs", Repeat("\r\n", 1 << 19), 0, 131072,
       "One or more fields are missing on line 131072", 1 << 20},
      {"a 50 MB line without a TAB", std::string(50 << 20, 'x') + "\n", 0, 1,
       "One or more fields are missing on line 1", (50 << 20) + 1},
      {"70000 TABs only", std::string(70000, '\t'), 0, 10000,
       "One or more fields are missing on line 10000", 70000},
      {"ten TABs only", std::string(10, '\t'), 0, 2, "One or more fields are missing on line 2",
       10},
      {"one megabyte of spaces", std::string(1 << 20, ' '), 0, 1,
       "One or more fields are missing on line 1", 1 << 20},
      {"NUL as the first byte", std::string(1, '\0') + kRecord, 0, 0, "", 0},
      {"NUL after one record", kRecord + std::string(1, '\0') + kRecord, 1, 0, "",
       static_cast<std::int32_t>(kRecord.size())},
      {"100000 records", Repeat(kRecord, 100000), 100000, 0, "",
       static_cast<std::int32_t>(kRecord.size() * 100000)},
  };
  ScratchDir dir;
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("pattern.tsv", c.bytes);
    seam::Seam s;
    ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1);
    EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(c.bytes.size()));
    // One buffer, holding the file and its NUL.
    EXPECT_EQ(s.counters().allocations, 1);
    EXPECT_GE(s.counters().largestAllocation, c.bytes.size() + 1);
    int records = 0;
    int errors = 0;
    std::string lastError;
    ListingsRecord record{};
    for (;;) {
      record.size = sizeof record;
      if (ListingsReadRecordA(&record) == 1) {
        ++records;
      } else if (ListingsGetLastErrorStringA()[0] != '\0') {
        ++errors;
        lastError = ListingsGetLastErrorStringA();
      } else {
        break;
      }
    }
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(lastError, c.lastError);
    EXPECT_EQ(ListingsGetCurrentPosition(), c.endPosition);
    // The end of the data is stable.
    EXPECT_EQ(ListingsReadRecordA(&record), 0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
    EXPECT_EQ(ListingsGetCurrentPosition(), c.endPosition);
    ListingsCloseFile();
    EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
    EXPECT_TRUE(s.counters().liveBlocks.empty());
  }
}

TEST(HostileFiles, ThingsThatAreNotRegularFilesAreNotOpened) {
  ScratchDir dir;
  std::string fifo = dir.PathOf("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string dangling = dir.PathOf("dangling");
  ASSERT_EQ(::symlink(dir.PathOf("nowhere").c_str(), dangling.c_str()), 0);
  const std::string paths[] = {
      dir.path(), fifo, "/dev/null", "/dev/zero", dangling, "", dir.PathOf("missing.tsv")};

  seam::Seam s;
  ASSERT_EQ(ListingsOpenFileA(dir.Write("known.tsv", kRecord).c_str()), 1);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // A FIFO without a writer must neither block the open nor be read.
    EXPECT_EQ(ListingsOpenFileA(path.c_str()), 0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file");
    EXPECT_EQ(ListingsGetMaxSize(), static_cast<std::int32_t>(kRecord.size()));
    EXPECT_EQ(ListingsGetCurrentPosition(), 0);
    EXPECT_EQ(s.WhatIsHeld(ListingsGetLastErrorStringA()), "");
    ListingsRecord record{};
    EXPECT_EQ(ListingsReadRecordA(&record), 0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "File wasn't open");
    ASSERT_EQ(ListingsOpenFileA(dir.PathOf("known.tsv").c_str()), 1);
  }
  EXPECT_EQ(ListingsOpenFileA(nullptr), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file");
  ListingsCloseFile();
}

TEST(HostileFiles, SymlinkToARegularFileOpens) {
  ScratchDir dir;
  std::string target = dir.Write("real.tsv", kRecord);
  std::string link = dir.PathOf("link.tsv");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(ListingsOpenFileA(link.c_str()), 1);
  int records = 0;
  EXPECT_EQ(ReadToEnd(&records), 0);
  EXPECT_EQ(records, 1);
  ListingsCloseFile();
}

}  // namespace
