// listings fix: the repairs and refusals line by line, the record check, the
// writing that loses nothing, and idempotence.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../scratch_dir.h"
#include "fix_command.h"
#include "fix_file_writer.h"
#include "test_support.h"

namespace {

using listings_cli::FixFile;
using listings_cli::FixOptions;
using listings_test::Random;

// Checks two properties of fix on generated and stored listings: a run does not end with status 2,
// and a second run on the first one's output changes no byte and reports no repair. Input is built
// from tables of good and bad fields or read from the corpus, then written to a scratch file.
// FixFile runs on it with its output caught in strings, and that output becomes the second run's
// input.
std::string ReadFile(const std::string& path) {
  std::string bytes, error;
  listings_cli::ReadWholeFile(path, &bytes, &error);
  return bytes;
}

struct FixRun {
  int status;
  std::string out, err;
};

// Runs fix on `options` with standard output and error caught.
// Bytes shown with their control characters escaped, for failure messages.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // Through unsigned char, byte 0xE9 prints as \xe9; a negative char would widen to ffffffe9 and
    // overrun the test for high bytes.
    auto b = static_cast<unsigned char>(c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    out += b < 0x20 || b >= 0x7F ? hex : std::string(1, c);
  }
  return out;
}

FixRun RunOn(FixOptions options, const listings_cli::FileOps& ops = listings_cli::RealFileOps()) {
  FixRun run;
  listings_cli::Output out(&run.out), err(&run.err);
  run.status = FixFile(options, out, err, ops);
  return run;
}

// One generated line: mostly listings lines, with the faults fix repairs
// and the ones it refuses, in every line-end style.
std::string RandomLine(Random& random) {
  // 3/4/2019 reads in either day or month order, 12/13/2019 and 13/12/2019 in just one, and
  // 31/2/2001 in neither.
  static const char* const kDates[] = {"1/2/2001", "4/3/2019", "12/13/2019", "31/2/2001",
                                       "1/1/2024", "x",        "2019/03/04", "3/4/2019",
                                       "0/1/2001", "1/2",      "13/12/2019", " 5/5/2005 "};
  static const char* const kTimes[] = {"0930",  "9:30", "12:30", "930", "21",
                                       "25:70", "",     "1200",  "abc", " 0600 "};
  static const char* const kDurations[] = {"30", "0", "-5", "abc", "60", "45min", ""};
  // Holds UTF-8 text, a lone 0xE9 that is not valid UTF-8, and an omega that Windows-1252 cannot
  // hold. The euro literal is split because a hex escape would otherwise take the 5 as another
  // digit.
  static const char* const kTexts[] = {"BBC One",
                                       "",
                                       "Caf\xC3\xA9",
                                       "\xCE\xA9mega",
                                       "A",
                                       "Caf\xE9",
                                       " x ",
                                       "\xE2\x82\xAC"
                                       "5",
                                       "B\0C"};
  // An empty end joins this line to the next, or leaves the last line of the listing unended.
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n", "\r\n", ""};
  std::string line;
  switch (random.Below(10)) {
    case 0:
      break;  // blank
    case 1:
      line = std::string(random.Below(3), '\0');
      break;
    case 2: {
      std::size_t n = 1 + random.Below(10);
      for (std::size_t i = 0; i < n; ++i)
        line += (i ? "\t" : "") + std::string(random.Pick(kTexts));
      break;
    }
    default: {
      // Five to seven fields: date, time and duration, then two to four texts.
      std::size_t fields = 7 - random.Below(3);
      line = std::string(random.Pick(kDates)) + "\t" + random.Pick(kTimes) + "\t" +
             random.Pick(kDurations);
      for (std::size_t i = 3; i < fields; ++i) {
        const char* text = random.Pick(kTexts);
        // A char pointer stops at the NUL, so this entry is recognised by its first two bytes and
        // rebuilt with its length of 3. "BBC One" has B second and does not match.
        line += "\t" + (text[0] == 'B' && text[1] == '\0' ? std::string("B\0C", 3) : text);
      }
    }
  }
  return line + random.Pick(kEnds);
}

std::string RandomListing(Random& random) {
  std::string text = random.OneIn(8) ? "\xEF\xBB\xBF" : "";
  std::size_t lines = random.Below(14);
  for (std::size_t i = 0; i < lines; ++i) text += RandomLine(random);
  // Sometimes a few bytes changed anywhere, as a fuzzer would.
  for (std::size_t flips = random.OneIn(3) ? random.Below(4) : 0; flips > 0 && !text.empty();
       --flips) {
    static const char kBytes[] = {'\t', '\r', '\n', '\0', '/', ':', ' ', '7'};
    // Overwrites in place, so the length stays the same, but a tab or line end put here can split
    // a field or record, and the byte order mark can be hit too.
    text[random.Below(static_cast<std::uint32_t>(text.size()))] = kBytes[random.Below(8)];
  }
  return text;
}

// fix keeps every record it must (else it exits 2 naming a fault), and fix
// of its own result changes nothing. `settings` are used for the first run;
// the second runs with the defaults when the first rewrote dates.
void ExpectSafeAndIdempotent(const ScratchDir& dir, const std::string& input,
                             const listings_cli::FixSettings& settings, const std::string& what) {
  std::string path = dir.Write("in.tsv", input);
  FixOptions first;
  first.file = path;
  first.settings = settings;
  FixRun once = RunOn(first);
  ASSERT_NE(once.status, 2) << what << "\ninput: " << Escaped(input) << "\n" << once.err;
  std::string again_path = dir.Write("again.tsv", once.out);
  FixOptions second = first;
  second.file = again_path;
  // The first output already has its dates in day order. Reading it month first again would turn
  // 3/4/2019 back into 4/3/2019. The other settings stay as they were.
  second.settings.date_order = listings_cli::DateOrder::kDmy;
  FixRun twice = RunOn(second);
  ASSERT_EQ(twice.status, once.status) << what << "\ninput: " << Escaped(input);
  EXPECT_EQ(Escaped(twice.out), Escaped(once.out))
      << what << ": not idempotent\ninput: " << Escaped(input) << "\n"
      << twice.err;
  // Catches a repair that is reported even though the bytes came out equal.
  EXPECT_EQ(twice.err.find(": fixed: "), std::string::npos)
      << what << "\ninput: " << Escaped(input) << "\n"
      << twice.err;
}

TEST(FixProperty, RandomListingsKeepTheirRecordsAndFixOnce) {
  ScratchDir dir;
  // The fixed seed makes each case repeatable by its number. Adding or reordering a draw changes
  // the cases that follow.
  Random random(20261223u);
  for (int i = 0; i < 3000; ++i) {
    std::string input = RandomListing(random);
    listings_cli::FixSettings settings;
    if (random.OneIn(4)) settings.to_cp1252 = true;
    if (random.OneIn(4)) settings.date_order = listings_cli::DateOrder::kMdy;
    // Drawn after the month-first choice, so it wins when both come up.
    if (random.OneIn(8)) settings.date_order = listings_cli::DateOrder::kYmd;
    if (random.OneIn(4)) settings.line_ends = listings_cli::LineEndChoice::kCrLf;
    ExpectSafeAndIdempotent(dir, input, settings, "case " + std::to_string(i));
    // A failed ASSERT leaves only the helper, so the loop has to stop itself here.
    if (HasFatalFailure()) return;
  }
}

TEST(FixProperty, FuzzCorpusKeepsItsRecordsAndFixesOnce) {
  ScratchDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(LISTINGS_CORPUS)) {
    std::string input = ReadFile(entry.path().string());
    ExpectSafeAndIdempotent(dir, input, listings_cli::FixSettings(), entry.path().filename());
    listings_cli::FixSettings all;
    // Conversion and forced line ends go together, so their effects on each other are tested on
    // every corpus entry as well as the defaults.
    all.to_cp1252 = true;
    all.line_ends = listings_cli::LineEndChoice::kLf;
    ExpectSafeAndIdempotent(dir, input, all, entry.path().filename().string() + " (cp1252, LF)");
  }
}

}  // namespace
