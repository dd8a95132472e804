// check clears the common clean record with one test and takes its line
// from its cut; without those fast paths every record and line goes
// through every check. Both must print the same, byte for byte, on every
// input: the golden cases' files and generated ones with the edge cases of
// the reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check_options.h"
#include "commands.h"
#include "lint.h"
#include "output.h"
#include "random.h"
#include "scratch_dir.h"

namespace {

using listings_test::Random;

struct CheckRun {
  int status;
  std::string out, err;
};

CheckRun Check(const std::vector<std::string>& files, bool fast, listings_cli::CheckFormat format,
               bool quiet = false) {
  listings_cli::CheckSettings settings;
  settings.files = files;
  settings.fast_paths = fast;
  settings.format = format;
  settings.quiet = quiet;
  settings.max_gap_minutes = 30;
  CheckRun run;
  listings_cli::Output out(&run.out), err(&run.err);
  listings_cli::Io io{out, err, false, false, 0};
  run.status = listings_cli::RunCheck(settings, io);
  return run;
}

void ExpectSameOutput(const std::vector<std::string>& files, const std::string& what) {
  for (const auto format : {listings_cli::CheckFormat::kText, listings_cli::CheckFormat::kJsonl}) {
    const CheckRun slow = Check(files, false, format);
    const CheckRun fast = Check(files, true, format);
    EXPECT_EQ(fast.status, slow.status) << what;
    EXPECT_EQ(fast.out, slow.out) << what;
    EXPECT_EQ(fast.err, slow.err) << what;
  }
  const CheckRun slow = Check(files, false, listings_cli::CheckFormat::kText, true);
  const CheckRun fast = Check(files, true, listings_cli::CheckFormat::kText, true);
  EXPECT_EQ(fast.status, slow.status) << what << " -q";
}

// One line of a listings file: mostly clean records, with every shape of
// value check looks closer at, texts in each encoding, and line ends of
// every kind.
std::string RandomLine(Random& random) {
  static const char* const kDates[] = {"1/2/2001",   "01/02/2001",   "31/2/2001",  "29/2/2004",
                                       "1/2/2001/x", "1//2/2001",    " 5/5/2005 ", "1/2/02001",
                                       "1/13/2001",  "70000/1/2001", "3/4/19",     "x",
                                       "12/1/2010",  "1/12/2010",    "1/2/2001x",  "2001/2/1"};
  static const char* const kTimes[] = {"0930", "0930",  "0930", "930",   "09:30", "2460",
                                       "0960", "12345", "2359", " 0600", "21",    "99999999999"};
  static const char* const kDurations[] = {"30",  "30",   "30", "030", "30min",      "-5",
                                           "1.5", "1:30", "0",  "",    "9999999999", "1234567890"};
  static const char* const kTexts[] = {"BBC One",     "BBC One",   "News",     "",
                                       "Caf\xC3\xA9", "\xE9t\xE9", "\x81\x9D", "\"quoted\"",
                                       "\"half",      " padded ",  "a\x1A",    "\xF0\x9F\x93\xBA"};
  static const char* const kEnds[] = {"\n", "\n", "\n", "\n", "\r\n", "\r", "\n\n", "\r\n\r\n", ""};
  std::string line = std::string(random.Pick(kDates)) + "\t" + random.Pick(kTimes) + "\t" +
                     random.Pick(kDurations) + "\t" + (random.OneIn(3) ? "BBC Two" : "BBC One") +
                     "\t" + random.Pick(kTexts) + "\t" + random.Pick(kTexts) + "\t" +
                     random.Pick(kTexts);
  if (random.OneIn(40)) line += "\textra";
  if (random.OneIn(40)) line.erase(line.rfind('\t'));
  if (random.OneIn(200)) line += std::string(70000, 'y');  // across the view's steps
  return line + random.Pick(kEnds);
}

TEST(CheckFastPaths, GoldenInputsPrintTheSame) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(LISTINGS_CLI_INPUT))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  ASSERT_GT(files.size(), 20u);
  for (const std::string& file : files) ExpectSameOutput({file}, file);
  ExpectSameOutput(files, "all the inputs at once");
}

TEST(CheckFastPaths, GeneratedFilesPrintTheSame) {
  listings_test::ScratchDir dir("check-paths");
  ASSERT_FALSE(dir.path().empty());
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    Random random(seed);
    std::string bytes = seed % 4 == 1 ? "\xEF\xBB\xBF" : "";
    // Mostly clean lines, so that the fast paths are taken often.
    const bool clean = seed % 3 == 0;
    while (bytes.size() < (std::size_t{1} << 18)) {
      if (clean && !random.OneIn(50)) {
        bytes += std::to_string(1 + random.Below(28)) + "/" + std::to_string(1 + random.Below(12)) +
                 "/2005\t" + (random.OneIn(2) ? "0930" : "2100") + "\t30\tBBC One\tNews\t\tS\n";
      } else {
        bytes += RandomLine(random);
      }
    }
    if (seed % 4 == 2) bytes.pop_back();  // no line end at the end
    if (seed % 4 == 3) {                  // the DOS end-of-file byte, in the last record
      if (bytes.back() == '\n') bytes.pop_back();
      bytes += "\x1A";
    }
    if (seed == 8) bytes += std::string(1, '\0') + "after the NUL\n";
    const std::string path = dir.Write("generated-" + std::to_string(seed) + ".tsv", bytes);
    ASSERT_FALSE(path.empty());
    ExpectSameOutput({path}, "seed " + std::to_string(seed));
  }
}

// What fix makes of a value and the time's warning text are kept per
// distinct value in tables of a fixed size: more distinct times and lengths
// than the tables hold, of every length the keys are read in (up to past the
// longest kept), each seen again and again, must print what they print
// worked out line by line.
TEST(CheckFastPaths, ManyDistinctWrittenValuesPrintTheSame) {
  listings_test::ScratchDir dir("check-paths-values");
  ASSERT_FALSE(dir.path().empty());
  Random random(24);
  std::vector<std::string> times, durations;
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; ++m) {
      const std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
      const std::string hh = (h < 10 ? "0" : "") + std::to_string(h);
      times.push_back(std::to_string(h) + ":" + mm);
      times.push_back(hh + ":" + mm);
      times.push_back(hh + "." + mm);
      times.push_back(hh + ":" + mm + ":00");
      durations.push_back(std::to_string(h) + ":" + mm);
    }
  // Longer ones, about the longest a table keeps.
  for (std::size_t width = 1; width <= 30; ++width) {
    times.push_back(std::string(width, '1') + ":30");
    times.push_back("9:" + std::string(width, '0'));
    durations.push_back(std::string(width, '7') + "min");
  }
  std::string bytes;
  for (int k = 0; k < 30000; ++k) {
    bytes +=
        std::to_string(1 + random.Below(28)) + "/" + std::to_string(1 + random.Below(12)) +
        "/2005\t" + times[random.Below(static_cast<std::uint32_t>(times.size()))] + "\t" +
        (random.OneIn(3) ? durations[random.Below(static_cast<std::uint32_t>(durations.size()))]
                         : std::string("30")) +
        "\tBBC One\tNews\t\tS\n";
  }
  const std::string path = dir.Write("distinct-values.tsv", bytes);
  ASSERT_FALSE(path.empty());
  ExpectSameOutput({path}, "many distinct values");
}

// The common record's date is cleared once for a run of records that repeat
// it: runs of one date, among them dates the calendar lacks, dates with
// more pieces, padded ones and ones of every length the plain test takes.
TEST(CheckFastPaths, RunsOfOneDatePrintTheSame) {
  listings_test::ScratchDir dir("check-paths-dates");
  ASSERT_FALSE(dir.path().empty());
  static const char* const kDates[] = {
      "1/2/2001",  "01/02/2001", "29/2/2004",      "29/2/2005",      "31/4/2005",
      "30/4/2005", "1/2/2001/x", " 5/5/2005 ",     "0001/0002/2001", "1/2/02001",
      "1/13/2001", "12/1/2010",  "1/12/2010",      "31/12/2020",     "32/1/2005",
      "1/1/20011", "1/2/2001x",  "0031/0012/2001", "1//2/2001",      "7/7/7"};
  Random random(5);
  std::string bytes;
  for (int run = 0; run < 3000; ++run) {
    const char* date = random.Pick(kDates);
    for (std::uint32_t k = 1 + random.Below(6); k > 0; --k)
      bytes += std::string(date) + "\t" + (random.OneIn(8) ? "9:30" : "0930") +
               "\t30\tBBC One\tNews\t\tS\n";
  }
  const std::string path = dir.Write("date-runs.tsv", bytes);
  ASSERT_FALSE(path.empty());
  ExpectSameOutput({path}, "runs of one date");
}

}  // namespace
