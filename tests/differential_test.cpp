// The library against the reference reader, call by call: over the fuzz seed
// corpus, the bundled sample and a stream of generated files dense in the
// bytes that matter to the format. Any fast path in the scanner has to agree
// with the plain reading on all of them.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "differential.h"
#include "posix_seam.h"
#include "random.h"
#include "reader_state.h"
#include "reference_reader.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  if (DIR* dir = ::opendir(LISTINGS_CORPUS)) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.')
        files.push_back(std::string(LISTINGS_CORPUS) + "/" + entry->d_name);
    ::closedir(dir);
  }
  files.push_back(LISTINGS_SAMPLE);
  return files;
}

TEST(Differential, CorpusAndSample) {
  std::vector<std::string> files = CorpusFiles();
  ASSERT_GT(files.size(), 10u);
  seam::Seam s;
  listings::ReaderState state{};
  for (const std::string& path : files) {
    std::string bytes = ReadWhole(path);
    s.ServeFromMemory(bytes);
    for (int seed = 0; seed < differential::kRecordSizeCount; ++seed) {
      EXPECT_EQ(differential::Compare(state, seam::kMemoryPath, bytes, static_cast<unsigned>(seed)),
                "")
          << path;
    }
  }
}

// Pieces that generated files are made of: delimiters, near-delimiters and
// the parts of valid and almost-valid records.
const std::vector<std::string> kPieces = {"\t",          "\t",
                                          "\t",          "\r",
                                          "\n",          "\r\n",
                                          " ",           "  ",
                                          "/",           "//",
                                          "0",           "1",
                                          "2",           "9",
                                          "12",          "13",
                                          "31",          "32",
                                          "930",         "0600",
                                          "-930",        "+1",
                                          "-",           "+",
                                          "2000",        "2001",
                                          "2020",        "2021",
                                          "65537",       "4294967296",
                                          "99999999999", "x",
                                          "A",           "B",
                                          "\v",          "\f",
                                          "12:30",       "1/2/2001",
                                          "31/12/2020",  "\t930\t30\tA\tB\t\t\n",
                                          "\t0\t",       std::string(1, '\0')};

std::string Generate(listings_test::Random& random) {
  auto rng = [&random] { return random.Next(); };
  std::string file;
  std::uint32_t count = rng() % 60;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Mostly pieces, sometimes a record-shaped run, rarely a random byte.
    std::uint32_t kind = rng() % 16;
    if (kind == 0) {
      file += static_cast<char>(rng() % 256);
    } else if (kind == 1) {
      file += std::to_string(rng() % 40) + "/" + std::to_string(rng() % 15) + "/" +
              std::to_string(1995 + rng() % 30) + "\t" + std::to_string(rng() % 3000) + "\t" +
              std::to_string(static_cast<int>(rng() % 200) - 20) + "\tC\tT\t\t" +
              (rng() % 2 ? "\r\n" : "\n");
    } else {
      file += kPieces[rng() % kPieces.size()];
    }
  }
  return file;
}

TEST(Differential, GeneratedFiles) {
  listings_test::Random random(20010201u);
  seam::Seam s;
  listings::ReaderState state{};
  for (int i = 0; i < 20000; ++i) {
    std::string bytes = Generate(random);
    s.ResetCounters();  // keeps the call trace from growing over many files
    s.ServeFromMemory(bytes);
    std::string diff =
        differential::Compare(state, seam::kMemoryPath, bytes, static_cast<unsigned>(i));
    ASSERT_EQ(diff, "") << "generated file " << i;
  }
}

// The reference's own number conversion, pinned to the format's examples so
// that an agreement of two wrong readers cannot pass unnoticed.
TEST(Differential, ReferenceNumberConversion) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"2001x", 2001},
      {"  +1 ", 1},
      {"-930", -930},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"12:30", 12},
      {"\v\f7", 7},
      {"+-1", 0},
      {"65537", 65537},
      {"4294967296", 0},
      {"4294967295", -1},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"99999999999", 1215752191},
  };
  for (const auto& c : cases) EXPECT_EQ(reference::Number(c.text), c.value) << c.text;
}

}  // namespace
