// The GoogleTest side of the test support: a fixture that gives every test a
// scratch directory and leaves no file loaded, and a one-line account of a
// read call through the exported functions.
#ifndef LISTINGS_TESTS_LOADER_FIXTURE_H
#define LISTINGS_TESTS_LOADER_FIXTURE_H

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "listings.h"
#include "random.h"
#include "scratch_dir.h"
#include "sentinel_record.h"
#include "text_escape.h"

namespace listings_test {

// Path of a file in tests/fixtures.
std::string Fixture(const char* name);

// Describes the outcome of one read call in one line, for tables of expected
// reads: "1/2/2001 9:30 30 A|B|C|D #1", "error: <message>" or "end".
std::string ReadOne();

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` to a fresh file in the scratch directory; returns its path.
  std::string MakeFile(const std::string& bytes, const char* name = nullptr);
  // Writes `bytes` to a fresh file and opens it; the test fails if it cannot.
  void OpenText(const std::string& bytes);

  std::filesystem::path dir_;

 private:
  std::unique_ptr<ScratchDir> scratch_;
  int files_ = 0;
};

}  // namespace listings_test

#endif
