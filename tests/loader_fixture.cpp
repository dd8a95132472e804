/*
 * Gives each test its own directory and turns each read into one comparable line; OpenText loads a
 * file through the exported functions, and ReadOne then reads from whatever is loaded.
 */
#include "loader_fixture.h"

#include <sstream>

namespace listings_test {

std::string Fixture(const char* name) {
  return std::string(LISTINGS_FIXTURES) + "/" + name;
}

std::string ReadOne() {
  ListingsRecord r = SentinelRecord();
  // A 0 means a failed read or the end of the data; only an empty error text marks the end.
  if (ListingsReadRecordA(&r) == 0) {
    const char* error = ListingsGetLastErrorStringA();
    return error[0] == '\0' ? "end" : std::string("error: ") + error;
  }
  std::ostringstream out;
  // Numbers are not padded: the time 1000 prints as 10:0.
  out << r.start.wDay << '/' << r.start.wMonth << '/' << r.start.wYear << ' ' << r.start.wHour
      << ':' << r.start.wMinute << ' ' << r.duration << ' ' << r.column4Text << '|' << r.column5Text
      << '|' << r.column6Text << '|' << r.column7Text << " #" << r.lineNumber;
  return out.str();
}

void LoaderTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  scratch_ =
      std::make_unique<ScratchDir>(std::string(info->test_suite_name()) + "-" + info->name());
  ASSERT_FALSE(scratch_->path().empty()) << "no scratch directory";
  dir_ = scratch_->dir();
}

void LoaderTest::TearDown() {
  // The loaded file is not owned by the fixture and would otherwise stay loaded for the next test.
  ListingsCloseFile();
  scratch_.reset();
}

std::string LoaderTest::MakeFile(const std::string& bytes, const char* name) {
  // Only unnamed files advance the counter: file1.tsv, then file2.tsv.
  std::string file = scratch_->Write(
      name != nullptr ? std::string(name) : "file" + std::to_string(++files_) + ".tsv", bytes);
  EXPECT_FALSE(file.empty()) << "cannot write a file in " << dir_;
  return file;
}

void LoaderTest::OpenText(const std::string& bytes) {
  std::string path = MakeFile(bytes);
  // A failed ASSERT returns from this function only; the calling test body runs on.
  ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1) << ListingsGetLastErrorStringA();
}

}  // namespace listings_test
