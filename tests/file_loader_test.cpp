// ListingsOpenFileA, ListingsCloseFile, the two queries and the error text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "listings.h"
#include "loader_fixture.h"

namespace {

using listings_test::LoaderTest;
using listings_test::ReadOne;

const std::string kFirst = "1/2/2001\t930\t30\tA\tB\tC\tD\n";    // 24 bytes
const std::string kSecond = "2/2/2001\t1000\t45\tE\tF\tG\tH\n";  // 25 bytes

class OpenTest : public LoaderTest {};

TEST_F(OpenTest, LoadsAFile) {
  std::string path = MakeFile(kFirst + kSecond);
  EXPECT_EQ(ListingsOpenFileA(path.c_str()), 1);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  EXPECT_EQ(ListingsGetMaxSize(), 49);
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
}

TEST_F(OpenTest, EmptyFile) {
  std::string path = MakeFile("");
  EXPECT_EQ(ListingsOpenFileA(path.c_str()), 1);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  EXPECT_EQ(ListingsGetMaxSize(), 0);
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(ReadOne(), "end");
}

TEST_F(OpenTest, MissingFileDropsTheEarlierOneButKeepsItsSize) {
  OpenText(kFirst);
  ASSERT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
  std::string missing = (dir_ / "missing.tsv").string();
  EXPECT_EQ(ListingsOpenFileA(missing.c_str()), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't open file");
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(ListingsGetMaxSize(), 24);
  EXPECT_EQ(ReadOne(), "error: File wasn't open");
  EXPECT_FALSE(std::filesystem::exists(missing)) << "the open must not create the file";
}

TEST_F(OpenTest, ReopenStartsAfreshOnTheNewFile) {
  OpenText(kFirst + kSecond);
  ASSERT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
  ASSERT_EQ(ReadOne(), "2/2/2001 10:0 45 E|F|G|H #2");
  OpenText(kSecond);
  EXPECT_EQ(ListingsGetMaxSize(), 25);
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(ReadOne(), "2/2/2001 10:0 45 E|F|G|H #1");
  EXPECT_EQ(ReadOne(), "end");
}

TEST_F(OpenTest, ReopenOfTheSameFileReadsItAgain) {
  // The text was cut in place; a second open must read the file, not the cut copy.
  std::string path = MakeFile(kFirst);
  ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1);
  ASSERT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
  ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1);
  EXPECT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
}

TEST_F(OpenTest, CloseReleasesTheFileAndKeepsItsSize) {
  OpenText(kFirst + kSecond);
  ASSERT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
  EXPECT_EQ(ListingsCloseFile(), 1);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(ListingsGetMaxSize(), 49);
  EXPECT_EQ(ReadOne(), "error: File wasn't open");
  EXPECT_EQ(ListingsCloseFile(), 1) << "closing twice is harmless";
}

TEST_F(OpenTest, BytesAreNotConverted) {
  // No byte-order-mark handling: the mark stays part of the first date piece.
  OpenText("\xEF\xBB\xBF" + kFirst);
  EXPECT_EQ(ReadOne(), "error: Invalid day on line 1");
  // 8-bit text reaches the host unchanged.
  OpenText("1/2/2001\t930\t30\tCaf\xE9\t\xC3\xA9t\xC3\xA9\t\x80\t\xFF\n");
  EXPECT_EQ(ReadOne(), "1/2/2001 9:30 30 Caf\xE9|\xC3\xA9t\xC3\xA9|\x80|\xFF #1");
}

TEST_F(OpenTest, NulInsideTheFileEndsTheText) {
  std::string text = kFirst + std::string(1, '\0') + kSecond;
  OpenText(text);
  EXPECT_EQ(ListingsGetMaxSize(), 50) << "the size counts every byte";
  EXPECT_EQ(ReadOne(), "1/2/2001 9:30 30 A|B|C|D #1");
  EXPECT_EQ(ReadOne(), "end");
  EXPECT_EQ(ListingsGetCurrentPosition(), 24) << "stops on the NUL";
  EXPECT_EQ(ReadOne(), "end");
  EXPECT_EQ(ListingsGetCurrentPosition(), 24);
}

// ---------------------------------------------------------------------------
// The position after each read call.

struct PositionCase {
  const char* name;
  std::string text;
  std::vector<std::int32_t> positions;  // after each call, the last one at the end
};
void PrintTo(const PositionCase& c, std::ostream* out) {
  *out << c.name;
}

class Position : public LoaderTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(Position, AfterEachRead) {
  const PositionCase& c = GetParam();
  OpenText(c.text);
  std::vector<std::int32_t> positions;
  for (std::size_t i = 0; i < c.positions.size(); ++i) {
    ReadOne();
    positions.push_back(ListingsGetCurrentPosition());
  }
  EXPECT_EQ(positions, c.positions);
  EXPECT_EQ(ReadOne(), "end");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, Position, ::testing::Values(
    PositionCase{"Lf", kFirst + kSecond, {24, 49, 49}},
    PositionCase{"NoFinalLineBreak", kFirst + "2/2/2001\t1000\t45\tE\tF\tG\tH", {24, 48, 48}},
    // The seventh field takes the CR; the next call skips the LF.
    PositionCase{"CrLf", "1/2/2001\t930\t30\tA\tB\tC\tD\r\n2/2/2001\t930\t30\tA\tB\tC\tD\r\n",
                 {24, 49, 50}},
    // A refused record moves on just as far as an accepted one.
    PositionCase{"Refused", "1/13/2001\t930\t30\tA\tB\tC\tD\n" + kSecond, {25, 50, 50}}
),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// The error text belongs to the last open, close or read call; the queries
// leave it alone.

TEST_F(OpenTest, QueriesLeaveTheErrorText) {
  OpenText("1/13/2001\t930\t30\tA\tB\tC\tD\n");
  ASSERT_EQ(ReadOne(), "error: Invalid month on line 1");
  const char* message = ListingsGetLastErrorStringA();
  ListingsGetMaxSize();
  ListingsGetCurrentPosition();
  EXPECT_EQ(ListingsGetLastErrorStringA(), message);
  EXPECT_STREQ(message, "Invalid month on line 1");
}

TEST_F(OpenTest, OpenCloseAndReadClearTheErrorText) {
  const std::string bad = "1/13/2001\t930\t30\tA\tB\tC\tD\n";
  OpenText(bad + kFirst);
  ASSERT_EQ(ReadOne(), "error: Invalid month on line 1");
  ListingsRecord r = listings_test::SentinelRecord();
  EXPECT_EQ(ListingsReadRecordA(&r), 1);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "") << "a successful read";

  OpenText(bad);
  ASSERT_EQ(ReadOne(), "error: Invalid month on line 1");
  OpenText(kFirst);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "") << "a successful open";

  OpenText(bad);
  ASSERT_EQ(ReadOne(), "error: Invalid month on line 1");
  EXPECT_EQ(ListingsCloseFile(), 1);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "") << "a close";

  std::string missing = (dir_ / "missing.tsv").string();
  ASSERT_EQ(ListingsOpenFileA(missing.c_str()), 0);
  EXPECT_EQ(ListingsCloseFile(), 1);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "") << "a close with no file loaded";
}

// ---------------------------------------------------------------------------
// A file of 2 GiB or more cannot be expressed in the 32-bit size: it is
// refused before anything is allocated or read. Sparse files keep this cheap;
// the test is skipped where one cannot be made. This is the real file on the
// shipped code of both platforms; FaultInjection.WhatTheStatReports tries
// the sizes at the edges and sees that nothing is allocated or read.

class HugeFile : public LoaderTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(HugeFile, IsRefusedWithSizeMinusOne) {
  std::filesystem::path path = MakeFile(kFirst, "huge.tsv");
  std::error_code error;
  std::filesystem::resize_file(path, GetParam(), error);
  if (error || std::filesystem::file_size(path, error) != GetParam())
    GTEST_SKIP() << "cannot make a sparse file here: " << error.message();

  OpenText(kFirst);  // a loaded file, which the refused open releases
  EXPECT_EQ(ListingsOpenFileA(path.string().c_str()), 0);
  EXPECT_STREQ(ListingsGetLastErrorStringA(), "Couldn't read file");
  EXPECT_EQ(ListingsGetMaxSize(), -1);
  EXPECT_EQ(ListingsGetCurrentPosition(), 0);
  EXPECT_EQ(ReadOne(), "error: File wasn't open");

  // An open that fails before measuring keeps -1; the next file replaces it.
  EXPECT_EQ(ListingsOpenFileA((dir_ / "missing.tsv").string().c_str()), 0);
  EXPECT_EQ(ListingsGetMaxSize(), -1);
  OpenText(kFirst);
  EXPECT_EQ(ListingsGetMaxSize(), 24);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, HugeFile, ::testing::Values(
    std::uint64_t{1} << 31,
    (std::uint64_t{1} << 32) + 24  // whose low 32 bits alone would look small
));
// clang-format on

}  // namespace
