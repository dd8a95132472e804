// listings fix: the repairs and refusals line by line, the record check, the
// writing that loses nothing, and idempotence.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fix_check.h"
#include "fix_command.h"
#include "fix_file_writer.h"
#include "host_reading.h"
#include "file_format.h"
#include "random.h"
#include "scratch_dir.h"

namespace {

using listings_cli::FixFile;
using listings_cli::FixOptions;
using listings_test::Random;
using listings_test::ScratchDir;

// Binary mode keeps CR LF as it is on platforms that translate text files. A file that cannot be
// opened reads as an empty string, so a comparison with real content still fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Status 0 is expected where all faults were repaired and 2 where fix gave up without a result. A
// line that is reported but not fixed must not lead to 2.
struct FixRun {
  int status;
  std::string out, err;
};

// Runs fix on `options` with standard output and error caught.
// Bytes shown with their control characters escaped, for failure messages.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed; they would then
    // print with leading f digits and cut short in the buffer.
    auto b = static_cast<unsigned char>(c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    out += b < 0x20 || b >= 0x7F ? hex : std::string(1, c);
  }
  return out;
}

// Both Output objects write into strings of the returned FixRun instead of the process's own
// streams. The `ops` argument lets a test put failing or interfering file calls under the whole
// command.
FixRun RunOn(FixOptions options, const listings_cli::FileOps& ops = listings_cli::RealFileOps()) {
  FixRun run;
  listings_cli::Output out(&run.out), err(&run.err);
  run.status = FixFile(options, out, err, ops);
  return run;
}

// One generated line: mostly listings lines, with the faults fix repairs
// and the ones it refuses, in every line-end style.
std::string RandomLine(Random& random) {
  static const char* const kDates[] = {"1/2/2001", "4/3/2019", "12/13/2019", "31/2/2001",
                                       "1/1/2024", "x",        "2019/03/04", "3/4/2019",
                                       "0/1/2001", "1/2",      "13/12/2019", " 5/5/2005 "};
  static const char* const kTimes[] = {"0930",  "9:30", "12:30", "930", "21",
                                       "25:70", "",     "1200",  "abc", " 0600 "};
  static const char* const kDurations[] = {"30", "0", "-5", "abc", "60", "45min", ""};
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
  // LF and CR LF stand twice, so each comes in two of six draws. The empty end joins the line to
  // the next one generated, which gives lines with too many fields.
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n", "\r\n", ""};
  std::string line;
  // Three of ten draws give special lines: blank, up to two NUL bytes, or one to ten text fields
  // without date and time. The other seven give a listings line.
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
      // Gives 5, 6 or 7 fields, the counts that fix accepts or can complete. The first three are
      // date, time and duration, so the loop below starts at 3.
      std::size_t fields = 7 - random.Below(3);
      line = std::string(random.Pick(kDates)) + "\t" + random.Pick(kTimes) + "\t" +
             random.Pick(kDurations);
      for (std::size_t i = 3; i < fields; ++i) {
        const char* text = random.Pick(kTexts);
        // As a C string this entry would end at its NUL. It is recognised by its first two bytes
        // and rebuilt with an explicit length of 3; "BBC One" has a second B there and passes
        // unchanged.
        line += "\t" + (text[0] == 'B' && text[1] == '\0' ? std::string("B\0C", 3) : text);
      }
    }
  }
  return line + random.Pick(kEnds);
}

std::string RandomListing(Random& random) {
  // One listing in eight starts with the UTF-8 byte-order mark. With no lines drawn, the text may
  // be the mark alone or empty, so both reach fix as inputs.
  std::string text = random.OneIn(8) ? "\xEF\xBB\xBF" : "";
  std::size_t lines = random.Below(14);
  for (std::size_t i = 0; i < lines; ++i) text += RandomLine(random);
  // Sometimes a few bytes changed anywhere, as a fuzzer would.
  for (std::size_t flips = random.OneIn(3) ? random.Below(4) : 0; flips > 0 && !text.empty();
       --flips) {
    // The bytes that cut lines and fields or shape dates and times. A changed byte can split a
    // line, join two, or leave half of a CR LF pair.
    static const char kBytes[] = {'\t', '\r', '\n', '\0', '/', ':', ' ', '7'};
    text[random.Below(static_cast<std::uint32_t>(text.size()))] = kBytes[random.Below(8)];
  }
  return text;
}

// A plain second way to cut lines, against which SplitLines is compared. `end` is the index of the
// first line-end byte, so begin to end is the text without its line end.
std::vector<listings_cli::FixLine> LinesByteByByte(const std::string& bytes) {
  using listings_cli::LineEnd;
  std::vector<listings_cli::FixLine> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      lines.push_back({begin, i, LineEnd::kLf});
    } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      // `i++` records the CR as the end of the text and then steps over the LF. For "a\r\nb" the
      // first line is 0 to 1, i becomes 2, and the next line begins at 3.
      lines.push_back({begin, i++, LineEnd::kCrLf});
    } else if (bytes[i] == '\r') {
      lines.push_back({begin, i, LineEnd::kCr});
    } else {
      continue;
    }
    begin = i + 1;
  }
  if (begin < bytes.size() || lines.empty()) lines.push_back({begin, bytes.size(), LineEnd::kNone});
  return lines;
}

// A text as --to-cp1252 writes it: in Windows-1252 where it converts.
std::string ToCp1252(const std::string& text) {
  std::string out;
  char32_t missing;
  return listings_cli::Utf8ToCp1252(text, &out, &missing) ? out : text;
}

// fix keeps every record it must (else it exits 2 naming a fault), and fix
// of its own result changes nothing: run plainly, and run again with
// `settings` (but the date order: the dates are day/month/year by then).
void ExpectSafeAndIdempotent(const ScratchDir& dir, const std::string& input,
                             const listings_cli::FixSettings& settings, const std::string& what) {
  // The line cutting, a line end at a time, against a byte at a time.
  std::vector<listings_cli::FixLine> lines = listings_cli::SplitLines(input);
  const listings_cli::LineTable packed(input);
  const std::vector<listings_cli::FixLine> expected = LinesByteByByte(input);
  ASSERT_EQ(lines.size(), expected.size()) << what;
  ASSERT_EQ(packed.size(), expected.size()) << what;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].begin, expected[i].begin) << what << " line " << i;
    ASSERT_EQ(lines[i].end, expected[i].end) << what << " line " << i;
    ASSERT_EQ(lines[i].ending, expected[i].ending) << what << " line " << i;
    ASSERT_EQ(packed[i].begin, expected[i].begin) << what << " line " << i;
    ASSERT_EQ(packed[i].end, expected[i].end) << what << " line " << i;
    ASSERT_EQ(packed[i].ending, expected[i].ending) << what << " line " << i;
  }
  std::string path = dir.Write("in.tsv", input);
  FixOptions first;
  first.file = path;
  first.settings = settings;
  first.verbose = true;  // every report, for the lines repaired on purpose
  FixRun once = RunOn(first);
  // Lines that need nothing, passed without a look, come out as they do
  // repaired one by one.
  FixOptions every_line = first;
  every_line.settings.pass_plain_lines = false;
  const FixRun looked = RunOn(every_line);
  ASSERT_EQ(looked.status, once.status) << what << "\ninput: " << Escaped(input);
  ASSERT_EQ(Escaped(looked.out), Escaped(once.out)) << what << "\ninput: " << Escaped(input);
  ASSERT_EQ(looked.err, once.err) << what << "\ninput: " << Escaped(input);
  // A conversion of the file's format that would lose a record the host
  // reads from its bytes as they are is refused, with nothing written.
  if (once.status == 2 &&
      once.err.find(": error: not fixed: the host reads a good record") != std::string::npos) {
    EXPECT_EQ(once.out, "") << what;
    return;
  }
  ASSERT_NE(once.status, 2) << what << "\ninput: " << Escaped(input) << "\n" << once.err;
  std::string again_path = dir.Write("again.tsv", once.out);
  // The safety rule, as the host sees it: every good record read before is
  // read after, but for what fix changes on purpose.
  listings_test::PurposefulRepairs repairs;
  if (settings.to_cp1252) repairs.to_cp1252 = ToCp1252;
  repairs.dates = settings.date_order != listings_cli::DateOrder::kDmy;
  repairs.repaired_lines = listings_test::RepairedLines(once.err);
  const std::string lost =
      listings_test::LostHostRecord(listings_test::HostReads(path, input),
                                    listings_test::HostReads(again_path, once.out), repairs);
  ASSERT_EQ(lost, "") << what << ": a good record lost\ninput: " << Escaped(input) << "\n"
                      << once.err;
  if (repairs.dates &&
      listings_test::LeftADateInTheOrderGiven(
          once.err, settings.date_order == listings_cli::DateOrder::kMdy ? "month/day/year"
                                                                         : "year/month/day"))
    return;
  // After an order given, the dates are day/month/year, and the fix after
  // is told so (it finds no order of its own in them).
  listings_cli::FixSettings plain, same = settings;
  same.date_order = listings_cli::DateOrder::kDmy;
  plain.date_order_given = same.date_order_given = repairs.dates;
  for (const listings_cli::FixSettings& again : {plain, same}) {
    FixOptions second = first;
    second.file = again_path;
    second.settings = again;
    FixRun twice = RunOn(second);
    const char* how = &again == &same ? " (again with the same settings)" : " (plain fix)";
    ASSERT_EQ(twice.status, once.status) << what << how << "\ninput: " << Escaped(input);
    EXPECT_EQ(Escaped(twice.out), Escaped(once.out))
        << what << how << ": not idempotent\ninput: " << Escaped(input) << "\n"
        << twice.err;
    EXPECT_NE(twice.err.find("again.tsv: 0 fixed, "), std::string::npos)
        << what << how << "\ninput: " << Escaped(input) << "\n"
        << twice.err;
  }
}

// The property tests take the lines fix repaired on purpose from its
// reports; a value that quotes a report's words is not one.
TEST(FixProperty, RepairedLinesAreTheReportsOwn) {
  struct Case {
    const char* reports;
    std::vector<std::size_t> lines;
  };
  const Case cases[] = {
      {"in.tsv:3: fixed: time \"930\" (HMM) written 0930\n", {3}},
      {"in.tsv: fixed: comma-separated lines converted to TAB-separated\n"
       "in.tsv:12: fixed: x\nin.tsv:7: not fixed: y\n",
       {12}},
      {"in.tsv:10: not fixed: duration \"30999999999999999999999999:99999999999999999999: "
       "fixed: 9\" is read as -1\n",
       {}},
      {"in.tsv:2: fixed: duration \"1:2: fixed: 3\" written 62\nin.tsv:4: fixed: z", {2, 4}},
      {"C:\\users\\me\\Temp\\in.tsv:2: fixed: time \"9:30\" written 0930\n"
       "C:\\users\\me\\Temp\\in.tsv:6: not fixed: column 5 (text) is empty\n",
       {2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listings_test::RepairedLines(c.reports), c.lines) << c.reports;
}

TEST(FixProperty, RandomListingsKeepTheirRecordsAndFixOnce) {
  ScratchDir dir;
  Random random(20261223u);
  for (int i = 0; i < 3000; ++i) {
    std::string input = RandomListing(random);
    listings_cli::FixSettings settings;
    // The draws are independent, so conversion, date order and line ends occur together. A
    // year/month/day draw replaces a month/day/year one made just before it.
    if (random.OneIn(4)) settings.to_cp1252 = true;
    if (random.OneIn(4)) settings.date_order = listings_cli::DateOrder::kMdy;
    if (random.OneIn(8)) settings.date_order = listings_cli::DateOrder::kYmd;
    if (random.OneIn(4)) settings.line_ends = listings_cli::LineEndChoice::kCrLf;
    ExpectSafeAndIdempotent(dir, input, settings, "case " + std::to_string(i));
    // Stops at the first failing listing, so that one fault is not repeated for thousands of
    // cases.
    if (HasFatalFailure()) return;
  }
}

// A named line end is written on every line fix may rewrite; lines held
// back keep theirs, and a plain fix of the result must not take them for the
// file's style.
TEST(FixProperty, PlainFixOfAResultWithNamedLineEndsChangesNothing) {
  ScratchDir dir;
  Random random(20261225u);
  for (int i = 0; i < 1000; ++i) {
    std::string input = RandomListing(random);
    // The same listing is run with both named line ends, so a fault in one style is not hidden by
    // a lucky input.
    for (auto ends : {listings_cli::LineEndChoice::kCrLf, listings_cli::LineEndChoice::kLf}) {
      listings_cli::FixSettings settings;
      settings.line_ends = ends;
      ExpectSafeAndIdempotent(
          dir, input, settings,
          "case " + std::to_string(i) +
              (ends == listings_cli::LineEndChoice::kLf ? " (LF)" : " (CR LF)"));
      if (HasFatalFailure()) return;
    }
  }
}

// Files that are mostly lines needing nothing, in one line-end style, with
// now and then a line of any kind: the runs of lines passed without a look
// around whatever a line breaks or repairs.
TEST(FixProperty, MostlyCleanListingsKeepTheirRecordsAndFixOnce) {
  ScratchDir dir;
  Random random(20270103u);
  static const char* const kClean[] = {
      "1/2/2001\t0930\t30\tBBC One\tNews\t\t",    "29/2/2004\t2359\t5\tITV\tLate\tS\t[HD]",
      "31/12/2020\t0000\t-5\tC4\t\t\t",           "4/3/2019\t0645\t60\tBBC One\tHomes\tSigned\t",
      "30/2/2004\t0930\t30\tBBC One\tNo day\t\t", "1/2/2001\t9:30\t30\tBBC One\tNews\t\t"};
  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  for (int i = 0; i < 600; ++i) {
    const char* end = random.Pick(kEnds);
    const std::size_t lines = 1 + random.Below(40);
    std::string input;
    for (std::size_t k = 0; k < lines; ++k) {
      // The last two are no clean lines: a day that does not exist, a time
      // to rewrite.
      input += random.OneIn(12) ? RandomLine(random)
                                : std::string(kClean[random.Below(random.OneIn(6) ? 6 : 4)]) + end;
    }
    if (random.OneIn(4)) input.pop_back();  // the last line end cut short
    listings_cli::FixSettings settings;
    if (random.OneIn(8)) settings.line_ends = listings_cli::LineEndChoice::kCrLf;
    if (random.OneIn(8)) settings.line_ends = listings_cli::LineEndChoice::kLf;
    ExpectSafeAndIdempotent(dir, input, settings, "case " + std::to_string(i));
    if (HasFatalFailure()) return;
  }
}

TEST(FixProperty, FuzzCorpusKeepsItsRecordsAndFixesOnce) {
  ScratchDir dir;
  // LISTINGS_CORPUS is a macro that has to name a directory when the test is built. Its files go
  // through fix three times: with the defaults, with Windows-1252 and LF, and with CR LF. The file
  // name in the message tells which one failed.
  for (const auto& entry : std::filesystem::directory_iterator(LISTINGS_CORPUS)) {
    std::string input = ReadFile(entry.path().string());
    ExpectSafeAndIdempotent(dir, input, listings_cli::FixSettings(),
                            entry.path().filename().string());
    listings_cli::FixSettings all;
    all.to_cp1252 = true;
    all.line_ends = listings_cli::LineEndChoice::kLf;
    ExpectSafeAndIdempotent(dir, input, all, entry.path().filename().string() + " (cp1252, LF)");
    listings_cli::FixSettings crlf;
    crlf.line_ends = listings_cli::LineEndChoice::kCrLf;
    ExpectSafeAndIdempotent(dir, input, crlf, entry.path().filename().string() + " (CR LF)");
  }
}

// The bytes of a UTF-16 byte-order mark and what follows them, as a fuzzer
// and a generator of structured files found them: the host's records kept
// (or a conversion refused), fix once.
TEST(FixProperty, ByteOrderMarksAndWhatFollowsThem) {
  ScratchDir dir;
  const std::string records =
      "4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n4/3/2019\t0645\t60\tBBC One\tNews\t\t\n";
  std::string utf16;
  for (char c : records) utf16 += std::string(1, c) + '\0';
  const std::string cases[] = {
      std::string("\xFF\xFE\xFE\x00\xFF", 5),
      std::string("\xFE\xFF\x00\xFE\xFF", 5),
      std::string("\xFF\xFE\xFE\x00\xFF\x00", 6),
      "\xFF\xFE\t\t\t\t\t\t\n" + records,
      "\xFE\xFF\t\t\t\t\t\t\r\n" + records,
      "\xFF\xFE" + records,
      "\xFF\xFE" + utf16,
      "\xFF\xFE" + utf16 + records,
      records + utf16 + utf16 + utf16,
  };
  for (const std::string& input : cases) {
    ExpectSafeAndIdempotent(dir, input, listings_cli::FixSettings(), Escaped(input));
    listings_cli::FixSettings cp1252;
    cp1252.to_cp1252 = true;
    ExpectSafeAndIdempotent(dir, input, cp1252, Escaped(input) + " (cp1252)");
    if (HasFatalFailure()) return;
  }
}

// Blank lines before the text, which fix drops, hide nothing behind them
// from the format's recognition, however many there are (the prefix it
// looks at is far shorter than some of these).
TEST(FixProperty, BlankLinesBeforeTheTextHideItsFormat) {
  ScratchDir dir;
  const std::string csv = "4/3/2019,0600,45,BBC One,\"Breakfast, live\",Signed,\r\n";
  std::string utf16;
  for (char c : std::string("4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\r\n"))
    utf16 += std::string(1, c) + '\0';
  const std::string cases[] = {
      std::string(91, '\r') + std::string(11, '\n') + ",,,,",
      std::string(100, '\n') + csv + csv,
      std::string(70000, '\n') + csv + csv,
      [] {
        std::string lines;
        for (int k = 0; k < 40000; ++k) lines += "\r\n";
        return lines;
      }() +
          csv,
      std::string(70000, '\n') + "\xFF\xFE" + utf16 + utf16,
  };
  for (const std::string& input : cases) {
    ExpectSafeAndIdempotent(dir, input, listings_cli::FixSettings(),
                            Escaped(input.substr(input.size() - 40)));
    if (HasFatalFailure()) return;
  }
}

// Dates fix writes in the host's form (from a month name, a year-first date,
// a day number) never decide the order of a date it left, nor does the
// repair of a date of a form whose order is open change what that form says:
// fix of the result changes nothing, for each way of writing a date.
TEST(FixProperty, DatesFixWritesDecideNoOrderTheNextTime) {
  ScratchDir dir;
  auto lines = [](std::initializer_list<const char*> dates) {
    std::string text;
    for (const char* d : dates) text += std::string(d) + "\t0930\t30\tA\tB\t\t\n";
    return text;
  };
  const std::string cases[] = {
      // Open two-digit years beside what becomes a day/month/year run.
      lines({"4/3/19", "03-04-19", "14-Mar-19"}),
      lines({"4/3/19", "2019/03/13", "2019/03/14"}),
      lines({"4/3/19", "43537", "43538"}),
      lines({"04-03-2019", "3/4/2019", "13 March 2019"}),
      // A two-digit year's form whose order is open: none of it rewritten.
      lines({"03/02/19", "03/03/19", "03/04/19", "13/03/19"}),
      // Year first, swapped: the one that reads one way only tells nothing.
      lines({"2019/04/03", "2019/03/13", "2019/05/03", "2019/06/03"}),
      // The host's form month/day/year, found with what fix would write.
      lines({"3/4/2019", "March 5, 2019", "3/6/2019", "3/7/2019"}),
      lines({"3/4/2019", "3/5/2019", "3/6/2019", "Mar 7, 2019", "4/3/19"}),
      // A date whose NUL bytes and byte-order mark fix removes counts as
      // fix reads it: the next run reads it so.
      lines({"4/3/19"}) + std::string("1\0\0"
                                      "4/03/19\t0930\t30\tA\tB\t\t\n",
                                      22),
      "\xEF\xBB\xBF"
      "14/03/19\t0930\t30\tA\tB\t\t\n" +
          lines({"4/3/19"}),
  };
  for (const std::string& input : cases) {
    ExpectSafeAndIdempotent(dir, input, listings_cli::FixSettings(), Escaped(input));
    if (HasFatalFailure()) return;
  }
}

// Times written with a point: those fix rewrites never decide the reading of
// one it left.
TEST(FixProperty, TimesWithAPointFixOnce) {
  ScratchDir dir;
  auto lines = [](std::initializer_list<const char*> times) {
    std::string text;
    for (const char* t : times) text += std::string("4/3/2019\t") + t + "\t30\tA\tB\t\t\n";
    return text;
  };
  const std::string cases[] = {
      lines({"0.25", "9.30", "0.5"}),
      lines({"0.25", "0.395833333", "9.30"}),
      lines({"0.25", "0.5"}),
      lines({"0.25", "9.30"}),
      lines({"0.25"}),
      "43528\t0.25\t30\tA\tB\t\t\n4/3/2019\t9.30\t30\tA\tB\t\t\n",
  };
  for (const std::string& input : cases) {
    ExpectSafeAndIdempotent(dir, input, listings_cli::FixSettings(), Escaped(input));
    if (HasFatalFailure()) return;
  }
}

// --- One line at a time: each repair and each refusal, with its report.

// Settings by name: "" the defaults, else "crlf", "lf", "cp1252", "mdy", "ymd".
listings_cli::FixSettings SettingsNamed(const std::string& name) {
  // A name that is not in the list changes nothing, so a misspelt one in a table row would test
  // the defaults.
  listings_cli::FixSettings s;
  if (name == "crlf") s.line_ends = listings_cli::LineEndChoice::kCrLf;
  if (name == "lf") s.line_ends = listings_cli::LineEndChoice::kLf;
  if (name == "cp1252") s.to_cp1252 = true;
  if (name == "mdy") s.date_order = listings_cli::DateOrder::kMdy;
  if (name == "ymd") s.date_order = listings_cli::DateOrder::kYmd;
  return s;
}

TEST(FixLineRepair, EachRepairAndRefusal) {
  using namespace std::string_literals;  // for a NUL inside a line
  const struct {
    // A std::string with the s suffix keeps a NUL inside the line. That literal is split after \0,
    // since \000 would be read as one octal escape. Its report counts 21 bytes: the 20 characters
    // after the NUL and the line end.
    std::string line;
    const char* settings;
    std::string repaired;
    // Several reports are joined by a line feed in the order fix prints them. A report on a line
    // starts with ":1:", one on the whole file with ": fixed", as for line ends. An empty string
    // demands that nothing but the summary is printed.
    const char* report;  // the reports but the summary, without the file name
  } kCases[] = {
      // clang-format off
      {"4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", "", "4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", ""},
      {"4/3/2019\t0600\t45\tBBC One\tNews\n", "", "4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: fixed: empty columns 6 and 7 restored"},
      {"4/3/2019\t0600\t45\tBBC One\tNews\tSigned\n", "", "4/3/2019\t0600\t45\tBBC One\tNews\tSigned\t\n", ":1: fixed: empty column 7 restored"},
      {"4/3/2019\t9:30\t45\tBBC One\tNews\t\t\n", "", "4/3/2019\t0930\t45\tBBC One\tNews\t\t\n", ":1: fixed: time \"9:30\" written 0930"},
      {"4/3/2019\t23:59\t45\tBBC One\tNews\t\t\n", "", "4/3/2019\t2359\t45\tBBC One\tNews\t\t\n", ":1: fixed: time \"23:59\" written 2359"},
      {"4/3/2019\t25:70\t45\tBBC One\tNews\t\t\n", "", "4/3/2019\t25:70\t45\tBBC One\tNews\t\t\n", ":1: not fixed: time \"25:70\" is not a time of day"},
      {"\xEF\xBB\xBF" "4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", "", "4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: fixed: UTF-8 byte-order mark removed"},
      {"4/3/2019\t06\0" "00\t45\tBBC One\tNews\t\t\n"s, "", "4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: fixed: NUL byte removed; the host now reads the 21 bytes after it"},
      {"\n", "", "", ":1: fixed: blank line removed"},
      {"4/3/2019\t0600\t45\tBBC One\tCaf\xC3\xA9\t\t\n", "cp1252", "4/3/2019\t0600\t45\tBBC One\tCaf\xE9\t\t\n", ":1: fixed: UTF-8 text converted to Windows-1252"},
      {"4/3/2019\t0600\t45\tBBC One\t\xCE\xA9mega\t\t\n", "cp1252", "4/3/2019\t0600\t45\tBBC One\t\xCE\xA9mega\t\t\n", ":1: not fixed: U+03A9 has no byte in Windows-1252; the line stays in UTF-8"},
      {"4/3/2019\t0600\t45\tBBC One\tCaf\xE9\t\t\n", "cp1252", "4/3/2019\t0600\t45\tBBC One\tCaf\xE9\t\t\n", ""},
      {"12/13/2019\t0600\t45\tBBC One\tNews\t\t\n", "mdy", "13/12/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: fixed: date \"12/13/2019\" (month/day/year) written 13/12/2019"},
      {"2019/03/04\t0600\t45\tBBC One\tNews\t\t\n", "ymd", "04/03/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: fixed: date \"2019/03/04\" (year/month/day) written 04/03/2019"},
      {"13/12/2019\t0600\t45\tBBC One\tNews\t\t\n", "mdy", "13/12/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: not fixed: month 13 in \"13/12/2019\" (month/day/year)"},
      {"2/30/2019\t0600\t45\tBBC One\tNews\t\t\n", "mdy", "2/30/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: not fixed: date \"2/30/2019\" (month/day/year) does not exist"},
      {"12/13/2019\t0600\t45\tBBC One\tNews\t\t\n", "", "12/13/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: not fixed: month 13 in \"12/13/2019\"; dates are day/month/year (--date-order names another order)"},
      {"1/1/2024\t0600\t45\tBBC One\tNews\t\t\n", "", "1/1/2024\t0600\t45\tBBC One\tNews\t\t\n", ":1: not fixed: year 2024 in \"1/1/2024\" is outside 2001 to 2020, the years the host accepts"},
      {"32/1/2019\t0600\t45\tBBC One\tNews\t\t\n", "", "32/1/2019\t0600\t45\tBBC One\tNews\t\t\n", ":1: not fixed: day 32 in \"32/1/2019\" is outside 1 to 31"},
      {"31/2/2001\t0600\t45\tBBC One\tNews\t\t\n", "", "31/2/2001\t0600\t45\tBBC One\tNews\t\t\n", ":1: not fixed: date \"31/2/2001\" does not exist"},
      {"x\t0600\t45\tBBC One\tNews\t\t\n", "", "x\t0600\t45\tBBC One\tNews\t\t\n", ":1: not fixed: date \"x\" is not day/month/year"},
      {"4/3/2019\t0600\t0\tBBC One\tNews\t\t\n", "", "4/3/2019\t0600\t0\tBBC One\tNews\t\t\n", ":1: not fixed: duration \"0\" is read as zero"},
      {"4/3/2019\t21\t45\tBBC One\tNews\t\t\n", "", "4/3/2019\t21\t45\tBBC One\tNews\t\t\n", ":1: not fixed: time \"21\" is shorter than three characters"},
      {"4/3/2019\t0600\t45\t\tNews\t\t\n", "", "4/3/2019\t0600\t45\t\tNews\t\t\n", ":1: not fixed: column 4 (text) is empty"},
      {"4/3/2019\t0600\t45\n", "", "4/3/2019\t0600\t45\n", ":1: not fixed: line has 3 fields; only a line of 5 or 6 can be completed to 7"},
      {"4/3/2019\t0600\t45\tBBC One\tNews\t\t\t\n", "", "4/3/2019\t0600\t45\tBBC One\tNews\t\t\t\n", ":1: not fixed: line has 8 fields; only a line of 5 or 6 can be completed to 7"},
      {"4/3/2019\t0600\t45\tBBC One\tNews\t\t\r\n", "lf", "4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", ": fixed: 1 line end written LF"},
      {"4/3/2019\t0600\t45\tBBC One\tNews\t\t\n", "crlf", "4/3/2019\t0600\t45\tBBC One\tNews\t\t\r\n", ": fixed: 1 line end written CR LF"},
      {"4/3/2019\t9:30\t45\tBBC One\tNews\n", "", "4/3/2019\t0930\t45\tBBC One\tNews\t\t\n", ":1: fixed: empty columns 6 and 7 restored\n:1: fixed: time \"9:30\" written 0930"},
      {"4/3/2019\t0600\t45\tBBC\x1b[2J\tNews\t\t\n", "", "4/3/2019\t0600\t45\tBBC\x1b[2J\tNews\t\t\n", ""},
      // clang-format on
  };
  ScratchDir dir;
  for (const auto& c : kCases) {
    SCOPED_TRACE(Escaped(c.line) + " [" + c.settings + "]");
    FixOptions o;
    o.file = dir.Write("in.tsv", c.line);
    o.settings = SettingsNamed(c.settings);
    FixRun run = RunOn(o);
    // Rows with a refused line may end with a status other than 0, so just the hard failure is
    // ruled out here.
    EXPECT_NE(run.status, 2) << run.err;
    EXPECT_EQ(Escaped(run.out), Escaped(c.repaired));
    // The reports, each without the path before it, and not the summary.
    std::string reports, rest = run.err;
    // Takes one line at a time from the front of `rest` and erases it with its line feed. The
    // `continue` below still runs the erase, as it is part of the loop header.
    for (std::size_t at; (at = rest.find('\n')) != std::string::npos; rest.erase(0, at + 1)) {
      std::string report = rest.substr(0, at);
      if (report.compare(0, o.file.size(), o.file) == 0) report.erase(0, o.file.size());
      // The summary reads like "1 fixed, 0 not fixed". Reports have a colon after "fixed", so the
      // comma tells them apart; a new report text holding " fixed, " would be dropped here.
      if (report.find(" fixed, ") != std::string::npos) continue;
      reports += (reports.empty() ? "" : "\n") + report;
    }
    EXPECT_EQ(reports, c.report);
  }
}

// --- Writing: the in-place matrix. Whatever fails, the input keeps every byte.

const char kStripped[] =
    "4/3/2019\t0600\t45\tBBC One\tBreakfast\n"
    "4/3/2019\t0645\t60\tBBC One\tHomes Under the Hammer\tSigned\n";
// The first line has 5 fields and gains two TABs, the second has 6 and gains one. That makes one
// repair a line, the "2 fixed" in the summaries.
const char kRepaired[] =
    "4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n"
    "4/3/2019\t0645\t60\tBBC One\tHomes Under the Hammer\tSigned\t\n";

// Counts hidden names too, so a leftover temporary file shows up whatever it is called. exists()
// follows symbolic links, so a link whose target is not there adds nothing.
std::size_t FilesIn(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.exists();
  return n;
}

FixOptions InPlace(const std::string& path) {
  FixOptions o;
  o.file = path;
  o.in_place = true;
  return o;
}

// A line's time and duration judged at a glance where they are digits
// alone, as the field cut judges them, for every shape of the two cells.
TEST(FixLineRepair, PlainLineAtAGlanceIsTheFieldCutsVerdict) {
  static const char* const kTimes[] = {"0930", "930", "12:30", " 0930", "0930 ", "",
                                       "09",   "1",   "+930",  "0930x", "00000"};
  static const char* const kDurations[] = {"30", "-5", "+5", "-", "", " 30", "30 ", "3a", "+-5"};
  static const char* const kTails[] = {"\tBBC One\tNews\t\t", "", "\t", "\tx"};
  for (const char* time : kTimes) {
    for (const char* duration : kDurations) {
      for (const char* tail : kTails) {
        for (bool has_duration : {true, false}) {
          const std::string line = std::string("4/3/2019\t") + time +
                                   (has_duration ? std::string("\t") + duration + tail : "");
          const bool by_cut =
              listings_cli::TimeAndDurationPlain(line, listings_cli::CutLeadingFields(line, 3));
          EXPECT_EQ(listings_cli::IsPlain(line, 4, 3, 2019), by_cut) << Escaped(line);
          EXPECT_FALSE(listings_cli::IsPlain(line, 30, 2, 2019)) << Escaped(line);
        }
      }
    }
  }
}

TEST(FixInPlace, ReplacesTheFileAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  std::string path = dir.Write("in.tsv", kStripped);
  FixRun run = RunOn(InPlace(path));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(path), kRepaired);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
  // In place, the repaired text goes to the file and the summary to standard output. Without a
  // target file the text itself takes standard output, and the reports are read from standard
  // error.
  EXPECT_NE(run.out.find("in.tsv: 2 fixed, 0 not fixed"), std::string::npos) << run.out;
}

TEST(FixInPlace, BackupKeepsTheOriginalBesideIt) {
  ScratchDir dir;
  std::string path = dir.Write("in.tsv", kStripped);
  FixOptions o = InPlace(path);
  o.backup = ".orig";
  FixRun run = RunOn(o);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(path), kRepaired);
  EXPECT_EQ(ReadFile(path + ".orig"), kStripped);
  // The result and its backup, with no temporary file beside them.
  EXPECT_EQ(FilesIn(dir.path()), 2u);
}

TEST(FixInPlace, NothingToRepairLeavesTheFileAloneWithoutBackup) {
  ScratchDir dir;
  std::string path = dir.Write("in.tsv", kRepaired);
  FixOptions o = InPlace(path);
  o.backup = ".orig";
  FixRun run = RunOn(o);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(path), kRepaired);
  // A backup was asked for, but none is made: the file is not replaced when there is nothing to
  // repair.
  EXPECT_EQ(FilesIn(dir.path()), 1u);
  EXPECT_NE(run.out.find("in.tsv: 0 fixed, 0 not fixed; the result reads 2 records, 0 errors"),
            std::string::npos)
      << run.out;
}

TEST(FixInPlace, OutputFileIsWrittenAndTheInputUntouched) {
  ScratchDir dir;
  std::string path = dir.Write("in.tsv", kStripped);
  FixOptions o;
  o.file = path;
  o.output = dir.PathOf("out.tsv");
  FixRun run = RunOn(o);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(o.output), kRepaired);
  EXPECT_EQ(ReadFile(path), kStripped);
  EXPECT_EQ(FilesIn(dir.path()), 2u);
}

// A file of many megabytes, whose pages fix gives back behind its reading
// and its repair: a repair anywhere, nothing to repair, the backup and the
// diff, which read the input again.
TEST(FixInPlace, LargeFileKeepsItsRepairsAndItsBackupWherePagesWereGiven) {
  const std::string good = "1/2/2001\t0930\t30\tChannel One\tThe Evening News\tx\ty\n";
  // The line is 50 bytes long, so 10 MiB give 209715 lines.
  const std::size_t lines = (10u << 20) / good.size();  // past two steps of 4 MiB
  // 4194304 / 50 is 83886, and one more gives index 83887. That line begins at byte 4194350, 46
  // bytes past the first 4 MiB.
  const std::size_t after_step = (4u << 20) / good.size() + 1;
  struct Case {
    std::size_t line;    // where the damage goes (lines: none)
    std::string damage;  // what replaces the line there
    std::string report;  // its report
  } cases[] = {
      {lines, "", ""},
      {0, "1/2/2001\t9:30\t30\tChannel One\tThe Evening News\tx\ty\n",
       "time \"9:30\" written 0930"},
      {after_step, "\n", "blank line removed"},
      {lines - 1, "1/2/2001\t9:30\t30\tChannel One\tThe Evening News\tx\ty\n",
       "time \"9:30\" written 0930"},
      {lines - 1, "\n", "blank line removed"},
  };
  for (const Case& c : cases) {
    std::string original, repaired;
    for (std::size_t i = 0; i < lines; ++i) {
      original += i == c.line ? c.damage : good;
      // A damaged time is repaired to the good line, so it counts as good here. A blank line is
      // removed, so the expected text is one line shorter.
      if (i != c.line || c.damage != "\n") repaired += good;
    }
    SCOPED_TRACE("damage at line " + std::to_string(c.line));
    ScratchDir dir;
    std::string path = dir.Write("in.tsv", original);
    FixOptions diff;
    diff.file = path;
    diff.diff = true;
    diff.quiet = true;
    FixRun shown = RunOn(diff);
    EXPECT_EQ(shown.status, 0) << shown.err;
    if (c.report.empty()) {
      EXPECT_EQ(shown.out, "");
    } else {
      // The diff holds the damaged line's bytes, its line end among them.
      const std::string shown_line = "\n-" + c.damage;
      // The line feed before the minus sign ties the match to the start of a diff line. The
      // message is cut to 300 bytes, as the output could be long.
      EXPECT_NE(shown.out.find(shown_line), std::string::npos) << shown.out.substr(0, 300);
    }
    FixOptions o = InPlace(path);
    o.backup = ".orig";
    FixRun run = RunOn(o);
    EXPECT_EQ(run.status, 0) << run.err;
    // EXPECT_TRUE on the comparison instead of EXPECT_EQ, which would print both texts of 10 MB
    // when they differ.
    EXPECT_TRUE(ReadFile(path) == repaired);
    if (c.report.empty()) {
      EXPECT_EQ(FilesIn(dir.path()), 1u);  // nothing replaced, no backup
      EXPECT_NE(run.out.find("in.tsv: 0 fixed"), std::string::npos) << run.out;
    } else {
      EXPECT_TRUE(ReadFile(path + ".orig") == original);
      // Reports count lines from 1, while the case holds an index from 0: damage at index 0 is
      // reported as ":1:".
      EXPECT_NE(run.out.find(":" + std::to_string(c.line + 1) + ": fixed: " + c.report + "\n"),
                std::string::npos)
          << run.out;
    }
  }
}

// File calls that fail at one step, as a full disk or a failing device does.
int g_fail_step = 0;  // 1 open, 2 write, 3 sync, 4 close, 5 rename
int FailingOpenUnnamed(const char* dir) {
  if (g_fail_step == 1) return errno = EACCES, -1;
  return listings_cli::RealFileOps().open_unnamed(dir);
}
int FailingOpen(const char* path, int mode) {
  if (g_fail_step == 1) return errno = EACCES, -1;
  return listings_cli::RealFileOps().open_new(path, mode);
}
long FailingWrite(int fd, const void* data, std::size_t size) {
  // Half of the first write lands, then the disk is full.
  if (g_fail_step == 2) {
    static bool first = true;
    if (first && size > 1) {
      first = false;
      return listings_cli::RealFileOps().write(fd, data, size / 2);
    }
    first = true;
    return errno = ENOSPC, -1;
  }
  return listings_cli::RealFileOps().write(fd, data, size);
}
int FailingSync(int fd) {
  if (g_fail_step == 3) return errno = EIO, -1;
  return listings_cli::RealFileOps().sync(fd);
}
int FailingClose(int fd) {
  int result = listings_cli::RealFileOps().close(fd);
  if (g_fail_step == 4) return errno = ENOSPC, -1;
  return result;
}
int FailingRename(const char* from, const char* to) {
  if (g_fail_step == 5) return errno = EXDEV, -1;
  return listings_cli::RealFileOps().rename(from, to);
}
int RealRemove(const char* path) {
  return listings_cli::RealFileOps().remove(path);
}
const listings_cli::FileOps kFailingOps = {FailingOpenUnnamed,
                                           FailingOpen,
                                           listings_cli::RealFileOps().open_existing,
                                           FailingWrite,
                                           FailingSync,
                                           FailingClose,
                                           listings_cli::RealFileOps().link,
                                           FailingRename,
                                           RealRemove,
                                           listings_cli::RealFileOps().set_mode,
                                           listings_cli::RealFileOps().set_owner,
                                           listings_cli::RealFileOps().copy};

TEST(FixInPlace, EveryFailingStepLeavesTheInputByteIdentical) {
  const struct {
    int step;
    int error;
  } kSteps[] = {{1, EACCES}, {2, ENOSPC}, {3, EIO}, {4, ENOSPC}, {5, EXDEV}};
  for (bool backup : {false, true}) {
    for (const auto& step : kSteps) {
      ScratchDir dir;
      std::string path = dir.Write("in.tsv", kStripped);
      FixOptions o = InPlace(path);
      if (backup) o.backup = ".orig";
      g_fail_step = step.step;
      FixRun run = RunOn(o, kFailingOps);
      g_fail_step = 0;
      SCOPED_TRACE("step " + std::to_string(step.step) + (backup ? " with --backup" : ""));
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(ReadFile(path), kStripped);
      EXPECT_NE(run.err.find(std::strerror(step.error)), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("is unchanged"), std::string::npos) << run.err;
      // Neither the temporary file nor a half-made backup is left.
      EXPECT_EQ(FilesIn(dir.path()), 1u);
    }
  }
}

// The kernel's copy of the input's bytes (a result that is the input, a
// backup): a kilobyte a call, a system without it, a full disk after the
// first call, and a file that ends early (the rest comes from the map).
// Where the input is no map of its file, it is written.
int g_copy_kind = 0;  // 0 real, 1 a kilobyte a call, 2 none, 3 full disk, 4 ends early
long TestCopy(int from, std::uint64_t* offset, int to, std::size_t size) {
  static bool first = true;
  switch (g_copy_kind) {
    case 1:
      return listings_cli::RealFileOps().copy(from, offset, to, std::min<std::size_t>(size, 1024));
    case 2:
      return errno = ENOSYS, -1;
    case 3:
    case 4:
      if (first) {
        first = false;
        return listings_cli::RealFileOps().copy(from, offset, to, size / 2);
      }
      first = true;
      if (g_copy_kind == 4) return 0;
      return errno = ENOSPC, -1;
    default:
      return listings_cli::RealFileOps().copy(from, offset, to, size);
  }
}

TEST(FixInPlace, InputsBytesAreCopiedFromItsFileOrWritten) {
  std::string clean;
  for (int i = 0; i < 200; ++i) clean += kRepaired;
  listings_cli::FileOps ops = listings_cli::RealFileOps();
  ops.copy = TestCopy;
  for (int kind = 0; kind <= 4; ++kind) {
    SCOPED_TRACE("copy kind " + std::to_string(kind));
    for (bool backup : {false, true}) {
      ScratchDir dir;
      // A clean file to -o, or a repair in place with the original kept.
      const std::string path = dir.Write("in.tsv", backup ? kStripped : clean);
      FixOptions o = InPlace(path);
      if (backup) {
        o.backup = ".orig";
      } else {
        o.in_place = false;
        o.output = dir.PathOf("out.tsv");
      }
      g_copy_kind = kind;
      const FixRun run = RunOn(o, ops);
      g_copy_kind = 0;
#if defined(__linux__)
      constexpr bool kCopied = true;
#else
      constexpr bool kCopied = false;  // no map, no copy: written
#endif
      if (kind == 3 && kCopied) {
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(path), backup ? kStripped : clean);
        EXPECT_EQ(FilesIn(dir.path()), 1u);  // nothing written, nothing left
        continue;
      }
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(ReadFile(backup ? path + ".orig" : o.output) == (backup ? kStripped : clean));
      EXPECT_EQ(ReadFile(path), backup ? kRepaired : clean);
      EXPECT_EQ(FilesIn(dir.path()), 2u);
    }
  }
}

#if !defined(_WIN32)
// A real full disk: a small tmpfs, where mounting one is allowed (root).
TEST(FixInPlace, FullFileSystemLeavesTheInputByteIdentical) {
  ScratchDir dir;
  std::string mount_point = dir.PathOf("small");
  std::filesystem::create_directory(mount_point);
  std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + mount_point + "' 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a small file system here";
  std::string input(40 * 1024, '\0');
  input.clear();
  while (input.size() < 40 * 1024) input += kStripped;
  std::string path = mount_point + "/in.tsv";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  FixRun run = RunOn(InPlace(path));
  std::string after = ReadFile(path);
  std::size_t files = FilesIn(mount_point);
  std::string umount = "umount '" + mount_point + "'";
  EXPECT_EQ(std::system(umount.c_str()), 0);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_TRUE(after == input);
  EXPECT_EQ(files, 1u);
}

// A directory the user may not write to; root, who may, runs it as nobody.
TEST(FixInPlace, ReadOnlyDirectoryLeavesTheInputByteIdentical) {
  ScratchDir dir;
  std::string sub = dir.PathOf("ro");
  std::filesystem::create_directory(sub);
  std::string path = sub + "/in.tsv";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kStripped, f);
    std::fclose(f);
  }
  ::chmod(path.c_str(), 0644);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(sub.c_str(), 0555);
  // The child's FixRun lives in its own memory, so its status and messages come back through this
  // pipe.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Permission bits do not stop root, so the child gives up its rights first. It cannot get them
    // back, which is why this runs in a child. If the change fails it exits with 100, which the
    // parent's check reports.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(100);
    FixRun run = RunOn(InPlace(path));
    std::string report = std::to_string(run.status) + "\n" + run.err;
    (void)!::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char chunk[512];
  ssize_t got;
  // Reads until end of file, which comes only once all write ends are closed. The parent has
  // closed its own above; otherwise this loop would wait for ever.
  while ((got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0)
    report.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(sub.c_str(), 0755);
  // The directory got its write permission back before this line, so that it is restored even when
  // the ASSERT leaves the test.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // The first line of the report is the status, so "2\n" at its start means that fix ended with 2.
  EXPECT_EQ(report.substr(0, 2), "2\n") << report;
  EXPECT_NE(report.find("Permission denied"), std::string::npos) << report;
  EXPECT_EQ(ReadFile(path), kStripped);
  EXPECT_EQ(FilesIn(sub), 1u);
}

// --- Targets that are not plain files: written through, links kept.

struct stat StatOf(const std::string& path, bool follow = true) {
  struct stat info;
  // If the call fails, the mode stays 0. The S_IS tests on it are then false and mode comparisons
  // fail, instead of reading leftover memory.
  std::memset(&info, 0, sizeof info);
  (void)(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info));
  return info;
}

std::string LinkOf(const std::string& path) {
  char buffer[4096];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  // readlink writes no terminating NUL, so the length must come from its return value. A path that
  // is not a symbolic link gives an empty string.
  return n < 0 ? "" : std::string(buffer, static_cast<std::size_t>(n));
}

TEST(FixTarget, OutputThroughSymbolicLinksReplacesTheFileAndKeepsTheLinks) {
  const struct {
    const char* what;
    // The text is relative and is resolved from the directory that holds the link, not from the
    // working directory of the test.
    const char* link;  // the link's text, in dir/
    const char* file;  // where the result must land, in dir/
    bool file_exists;
  } kCases[] = {
      {"link to a file", "data/out.tsv", "data/out.tsv", true},
      {"link to a file not yet there", "data/new.tsv", "data/new.tsv", false},
      {"link to a link", "second", "data/out.tsv", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::filesystem::create_directory(dir.PathOf("data"));
    std::string input = dir.Write("in.tsv", kStripped);
    if (c.file_exists) {
      dir.Write("data/out.tsv", "old");
      ::chmod(dir.PathOf("data/out.tsv").c_str(), 0604);
    }
    // Made in all cases but used just by "link to a link", which goes from link to second to
    // data/out.tsv. Where data/out.tsv was not written, it points at nothing.
    ASSERT_EQ(::symlink("data/out.tsv", dir.PathOf("second").c_str()), 0);
    ASSERT_EQ(::symlink(c.link, dir.PathOf("link").c_str()), 0);
    FixOptions o;
    o.file = input;
    o.output = dir.PathOf("link");
    FixRun run = RunOn(o);
    EXPECT_EQ(run.status, 0) << run.err;
    // If the result had been renamed onto the given path, a plain file would stand here and LinkOf
    // would return an empty string.
    EXPECT_EQ(LinkOf(dir.PathOf("link")), c.link);
    EXPECT_EQ(ReadFile(dir.PathOf(c.file)), kRepaired);
    if (c.file_exists) {
      // 0604 was set on the old file above, so this shows that the replacement took over its mode.
      EXPECT_EQ(StatOf(dir.PathOf(c.file)).st_mode & 07777, 0604u);
    }
    EXPECT_EQ(FilesIn(dir.PathOf("data")), 1u);
  }
}

TEST(FixTarget, InPlaceOnASymbolicLinkRewritesItsFileAndKeepsTheLink) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.PathOf("data"));
  std::string file = dir.Write("data/in.tsv", kStripped);
  ASSERT_EQ(::symlink("data/in.tsv", dir.PathOf("link.tsv").c_str()), 0);
  FixOptions o = InPlace(dir.PathOf("link.tsv"));
  o.backup = ".orig";
  FixRun run = RunOn(o);
  EXPECT_EQ(run.status, 0) << run.err;
  // `false` asks for lstat, which looks at the link itself; stat would describe the file behind
  // it.
  EXPECT_TRUE(S_ISLNK(StatOf(dir.PathOf("link.tsv"), false).st_mode));
  EXPECT_EQ(LinkOf(dir.PathOf("link.tsv")), "data/in.tsv");
  EXPECT_EQ(ReadFile(file), kRepaired);
  // The backup takes its name from the path the user gave, so it stands beside the link. The
  // directory of the real file gets no extra entry.
  EXPECT_EQ(ReadFile(dir.PathOf("link.tsv.orig")), kStripped);
  EXPECT_EQ(FilesIn(dir.PathOf("data")), 1u);
}

TEST(FixTarget, OutputToAFifoIsWrittenThrough) {
  ScratchDir dir;
  std::string input = dir.Write("in.tsv", kStripped);
  std::string fifo = dir.PathOf("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Opening a FIFO for writing waits until someone opens it for reading, so a child has to read
  // while fix writes. It passes the bytes on through the pipe.
  pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {  // cat FIFO
    ::close(fds[0]);
    int in = ::open(fifo.c_str(), O_RDONLY);
    char chunk[512];
    ssize_t n;
    while (in >= 0 && (n = ::read(in, chunk, sizeof chunk)) > 0)
      (void)!::write(fds[1], chunk, static_cast<std::size_t>(n));
    ::_exit(0);
  }
  ::close(fds[1]);
  FixOptions o;
  o.file = input;
  o.output = fifo;
  FixRun run = RunOn(o);
  char chunk[512];
  ssize_t n;
  // The pipe is drained after fix is done. That works because the 93 bytes of the result fit in
  // the pipe's buffer; a much larger result could block the child, and then fix itself.
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
    got.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(reader, nullptr, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(got, kRepaired);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo, false).st_mode));
  // The input and the FIFO: no temporary file was made beside a target that has to be written
  // through.
  EXPECT_EQ(FilesIn(dir.path()), 2u);
}

// Run as root this once replaced the system's /dev/null with a file.
TEST(FixTarget, OutputToADeviceLeavesTheDevice) {
  // Looked at with lstat before and after, so that a replaced node is noticed. The device number
  // and the inode must both stay the same, as another device node in its place would also pass
  // S_ISCHR.
  struct stat before = StatOf("/dev/null", false);
  if (!S_ISCHR(before.st_mode)) GTEST_SKIP() << "/dev/null is not a character device here";
  ScratchDir dir;
  FixOptions o;
  o.file = dir.Write("in.tsv", kStripped);
  o.output = "/dev/null";
  FixRun run = RunOn(o);
  struct stat after = StatOf("/dev/null", false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(FixTarget, InPlaceRefusesAFileThatIsNotRegular) {
  ScratchDir dir;
  FixRun run = RunOn(InPlace("/dev/null"));
  // Renaming a result onto this path would turn the device into a plain file, so in-place work
  // refuses it. Naming it as the output is allowed, as the test above shows.
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null", false).st_mode));
}

// --- Mode and owner: the result and the backup are the original's.

TEST(FixTarget, ResultAndBackupKeepTheOriginalsMode) {
  // The modes differ in group, other and execute bits, so a fixed mode for the result or the
  // backup would fail at least three of the four.
  for (unsigned mode : {0600u, 0640u, 0604u, 0755u}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    std::string path = dir.Write("in.tsv", kStripped);
    ::chmod(path.c_str(), mode);
    FixOptions o = InPlace(path);
    o.backup = ".orig";
    FixRun run = RunOn(o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(path), kRepaired);
    EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
    EXPECT_EQ(StatOf(path + ".orig").st_mode & 07777, mode);
  }
}

TEST(FixTarget, NewOutputGetsANewFilesMode) {
  ScratchDir dir;
  // With this mask a new file gets 0666 less 027, which is 0640. The input is set to 0600, so a
  // mode copied from it would be noticed. The mask holds for the whole process and is put back
  // right after the run.
  mode_t mask = ::umask(027);
  FixOptions o;
  o.file = dir.Write("in.tsv", kStripped);
  ::chmod(o.file.c_str(), 0600);
  o.output = dir.PathOf("out.tsv");
  FixRun run = RunOn(o);
  ::umask(mask);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StatOf(o.output).st_mode & 07777, 0640u);
}

TEST(FixTarget, InPlaceAsRootKeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  ScratchDir dir;
  std::string path = dir.Write("in.tsv", kStripped);
  // Two different numbers, so that owner and group cannot be mixed up unnoticed. They need not
  // belong to an account on the system.
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  ::chmod(path.c_str(), 0640);
  FixOptions o = InPlace(path);
  o.backup = ".orig";
  FixRun run = RunOn(o);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& file : {path, path + ".orig"}) {
    SCOPED_TRACE(file);
    struct stat info = StatOf(file);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

// Links someone else could have planted (in /tmp, say): a backup replaces a
// link at its path, never writes through it; a link of another user, or in a
// directory of another user, is not followed, and nothing is written.
TEST(FixTarget, LinksOfOtherUsersAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
  const struct {
    const char* what;
    bool in_place, backup, link_of_other, dir_of_other;
  } kCases[] = {
      {"backup path a link", true, true, false, false},
      {"backup path a link of another user", true, true, true, false},
      {"-o a link of another user", false, false, true, false},
      {"-o a link in a directory of another user", false, false, false, true},
      {"--in-place on a link of another user", true, false, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string victim = dir.Write("victim.tsv", "precious\n");
    ::chmod(victim.c_str(), 0600);
    std::filesystem::create_directory(dir.PathOf("shared"));
    ::chmod(dir.PathOf("shared").c_str(), 01777);
    const std::string input = dir.Write("shared/in.tsv", kStripped);
    const std::string link = c.backup     ? input + ".bak"
                             : c.in_place ? input
                                          : dir.PathOf("shared/out");
    if (c.in_place && !c.backup) {
      ASSERT_EQ(::rename(input.c_str(), victim.c_str()), 0);
    }
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    if (c.link_of_other) {
      ASSERT_EQ(::lchown(link.c_str(), 4321, 4321), 0);
    }
    if (c.dir_of_other) {
      ASSERT_EQ(::chown(dir.PathOf("shared").c_str(), 4321, 4321), 0);
    }
    const std::string victim_before = ReadFile(victim);
    FixOptions o;
    o.file = c.in_place && !c.backup ? link : input;
    o.in_place = c.in_place;
    if (c.backup) o.backup = ".bak";
    if (!c.in_place) o.output = link;
    FixRun run = RunOn(o);
    EXPECT_EQ(ReadFile(victim), victim_before);
    EXPECT_EQ(StatOf(victim).st_uid, 0u);
    if (c.backup) {
      // The link is replaced by the backup, a file of its own.
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(S_ISREG(StatOf(link, false).st_mode));
      EXPECT_EQ(ReadFile(link), kStripped);
      EXPECT_EQ(ReadFile(input), kRepaired);
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("which fix does not follow"), std::string::npos) << run.err;
      EXPECT_TRUE(S_ISLNK(StatOf(link, false).st_mode));
    }
  }
}

// --- A file written to while fix runs: nothing is replaced, nothing lost.

std::string g_append_to;  // the input a write of the result appends to
// The late line is added during the first write of the result, when fix has already read the
// input. Clearing the path makes it happen once, so the expected file holds one extra line.
long AppendingWrite(int fd, const void* data, std::size_t size) {
  if (!g_append_to.empty()) {
    if (std::FILE* f = std::fopen(g_append_to.c_str(), "ab")) {
      std::fputs("5/3/2019\t0600\t45\tBBC One\tLate addition\t\t\n", f);
      std::fclose(f);
    }
    g_append_to.clear();
  }
  return listings_cli::RealFileOps().write(fd, data, size);
}

TEST(FixInPlace, FileChangedWhileFixRunsIsLeftWithTheChange) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with --backup" : "without a backup");
    ScratchDir dir;
    std::string path = dir.Write("in.tsv", kStripped);
    listings_cli::FileOps ops = listings_cli::RealFileOps();
    ops.write = AppendingWrite;
    g_append_to = path;
    FixOptions o = InPlace(path);
    if (backup) o.backup = ".orig";
    FixRun run = RunOn(o, ops);
    g_append_to.clear();
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("in.tsv: error: the file changed while fix ran; nothing written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(path),
              std::string(kStripped) + "5/3/2019\t0600\t45\tBBC One\tLate addition\t\t\n");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
  }
}
#endif

#if defined(__linux__)
// A program that opens the input for writing while fix replaces it: its
// open waits on fix's lease, which fix sees.
std::string g_open_for_writing;  // the input, which a program opens at the next call hooked
pid_t g_writer = -1;
void StartWriter() {
  if (g_open_for_writing.empty()) return;
  const std::string path = g_open_for_writing;
  g_open_for_writing.clear();
  g_writer = ::fork();
  if (g_writer == 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const char line[] = "5/3/2019\t0600\t45\tBBC One\tLate addition\t\t\n";
    ::_exit(fd >= 0 && ::write(fd, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1);
  }
  // Its open waits on the lease once /proc/locks shows it breaking it.
  for (int tries = 0;
       tries < 1000 && ReadFile("/proc/locks").find(" BREAKER ") == std::string::npos; ++tries)
    ::usleep(10 * 1000);
}
// Hooks that start the program: at the second write or copy (the backup's;
// the result's comes before the lease), or as the result is renamed over it.
int g_writes = 0;
std::string g_input;
long SecondWriteStartsAWriter(int fd, const void* data, std::size_t size) {
  if (++g_writes == 2) g_open_for_writing = g_input;
  StartWriter();
  return listings_cli::RealFileOps().write(fd, data, size);
}
long SecondCopyStartsAWriter(int from, std::uint64_t* offset, int to, std::size_t size) {
  if (++g_writes == 2) g_open_for_writing = g_input;
  StartWriter();
  return listings_cli::RealFileOps().copy(from, offset, to, size);
}
int RenameStartsAWriter(const char* from, const char* to) {
  if (g_input == to) g_open_for_writing = g_input;
  StartWriter();
  return listings_cli::RealFileOps().rename(from, to);
}

// Whether files in `dir` take leases (not every file system has them).
bool LeasesIn(const ScratchDir& dir) {
  int fd = ::open(dir.Write("lease", "").c_str(), O_RDONLY);
  bool leased = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) ::close(fd);
  ::unlink(dir.PathOf("lease").c_str());
  return leased;
}

// While the backup is written: nothing is replaced, the program's bytes land
// in the file. Within the rename itself (the one system call left): the file
// holds the result, and fix says the program's change went to the file it
// replaced.
TEST(FixInPlace, ProgramOpeningTheFileWhileItIsReplacedIsSeen) {
  if (!LeasesIn(ScratchDir())) GTEST_SKIP() << "no leases on this file system";
  for (bool within_rename : {false, true}) {
    SCOPED_TRACE(within_rename ? "within the rename" : "while the backup is written");
    ScratchDir dir;
    std::string path = dir.Write("in.tsv", kStripped);
    listings_cli::FileOps ops = listings_cli::RealFileOps();
    if (within_rename) {
      ops.rename = RenameStartsAWriter;
    } else {
      ops.write = SecondWriteStartsAWriter;
      ops.copy = SecondCopyStartsAWriter;  // the backup is the input's bytes
    }
    g_input = path;
    g_writes = 0;
    g_writer = -1;
    FixOptions o = InPlace(path);
    if (!within_rename) o.backup = ".orig";
    FixRun run = RunOn(o, ops);
    g_input.clear();
    int status = -1;
    ASSERT_GT(g_writer, 0);
    ::waitpid(g_writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(run.status, 2);
    if (within_rename) {
      EXPECT_NE(run.err.find("in.tsv: error: another program opened the file for writing as fix "
                             "replaced it"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(ReadFile(path), kRepaired);
    } else {
      EXPECT_NE(run.err.find("in.tsv: error: the file changed while fix ran; nothing written"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(ReadFile(path),
                std::string(kStripped) + "5/3/2019\t0600\t45\tBBC One\tLate addition\t\t\n");
    }
    EXPECT_EQ(FilesIn(dir.path()), 1u);
  }
}

// A program that has the file open for writing when fix would replace it.
TEST(FixInPlace, FileOpenForWritingElsewhereIsNotReplaced) {
  ScratchDir dir;
  std::string path = dir.Write("in.tsv", kStripped);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  FixRun run = RunOn(InPlace(path));
  ::close(fd);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("is open for writing in another program; nothing written"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(path), kStripped);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}
#endif

// --- The record check itself: a result that loses a record is refused.

// A kept record gives back the values of any good record: every date the
// library accepts, any hour and duration, minutes of a negative time.
TEST(FixCheck, KeptRecordGivesBackAGoodRecordsValues) {
  struct Case {
    // Hour and minute are unsigned 16-bit values, so a negative minute wraps round: -99 is stored
    // as 65536 - 99 = 65437. The packed form has to give back such values too, not just 0 to 59.
    std::uint16_t day, month, year, hour, minute;
    std::int32_t duration;
  } cases[] = {
      {1, 1, 2001, 0, 0, 1},
      {31, 12, 2020, 23, 59, -1},
      {29, 2, 2004, 65535, 65437, INT32_MIN},  // -99 minutes, from a time of -9999
      {30, 11, 2012, 21474, 99, INT32_MAX},
  };
  for (const Case& c : cases) {
    listings_cli::RecordValues v;
    v.day = c.day, v.month = c.month, v.year = c.year, v.hour = c.hour, v.minute = c.minute;
    v.duration = c.duration;
    v.texts = 0x0123456789ABCDEFull;
    const listings_cli::RecordValues back = listings_cli::KeptRecord(v).values();
    EXPECT_EQ(back.day, c.day);
    EXPECT_EQ(back.month, c.month);
    EXPECT_EQ(back.year, c.year);
    EXPECT_EQ(back.hour, c.hour);
    EXPECT_EQ(back.minute, c.minute);
    EXPECT_EQ(back.duration, c.duration);
    // The low 16 bits, CDEF, come back as zero. Two digests that differ in those bits alone are
    // therefore the same once kept, so comparisons must use the shortened value.
    EXPECT_EQ(back.texts, 0x0123456789AB0000ull);  // the digest's 48 high bits
  }
}

// The check compares texts by their digest (its 48 high bits kept): a byte
// changed anywhere in a text of any length, or moved to another column,
// changes it.
TEST(FixCheck, TextsDigestTellsEveryChangedByte) {
  const auto kept = [](const std::string(&t)[4]) {
    return listings_cli::TextsDigest(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str()) >> 16;
  };
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string text(n, 'a');
    for (std::size_t column = 0; column < 4; ++column) {
      std::string texts[4] = {"Channel", "Title", "", "[S]"};
      texts[column] = text;
      const std::uint64_t digest = kept(texts);
      for (std::size_t at = 0; at < n; ++at) {
        std::string changed[4] = {texts[0], texts[1], texts[2], texts[3]};
        changed[column][at] = 'b';
        EXPECT_NE(kept(changed), digest) << n << " " << column << " " << at;
      }
      // Texts one after another in memory, as the library leaves them, are
      // digested where they lie: the same digest.
      std::string together;
      std::size_t at[4];
      for (std::size_t k = 0; k < 4; ++k) {
        at[k] = together.size();
        together += texts[k] + '\0';
      }
      const char* d = together.data();
      EXPECT_EQ(listings_cli::TextsDigest(d + at[0], d + at[1], d + at[2], d + at[3]) >> 16, digest)
          << n << " " << column;
      std::string longer[4] = {texts[0], texts[1], texts[2], texts[3]};
      longer[column] += 'a';
      EXPECT_NE(kept(longer), digest) << n << " " << column;
      // The last byte moved to the next column.
      if (column < 3 && n > 0) {
        std::string moved[4] = {texts[0], texts[1], texts[2], texts[3]};
        moved[column].pop_back();
        moved[column + 1].insert(0, 1, 'a');
        EXPECT_NE(kept(moved), digest) << n << " " << column;
      }
    }
  }
}

// Texts left for later are digested from the library's copy where its
// field cut has them: spaces around a text, empty texts, every line end.
TEST(FixCheck, TextsDigestedLaterAreTheTextsDigestedAsRead) {
  ScratchDir dir;
  const std::string input =
      "4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n"
      "4/3/2019\t0645\t60\t  BBC One \t x \t \t   \n"
      "4/3/2019\t0700\t30\tA\t B\t\tSigned\r\n"
      "4/3/2019\t0730\t30\tCaf\xE9\tA\tB\tC\r"
      "4/3/2019\t0800\t30\tITV\tNews  at  Eight\tS\t[HD]\n"
      "4/3/2019\t9:00\t30\tITV\tNot plain\tS\t[HD]\n"
      "4/3/2019\t1000\t30\tITV\tAfter it\tS\t[HD]\n";
  const std::string path = dir.Write("in.tsv", input);
  const listings_cli::LineTable lines(input);
  std::string error;
  listings_cli::InputReading as_read, later;
  ASSERT_TRUE(listings_cli::ReadThroughLibrary(path, input, lines, false, &as_read, &error));
  listings_cli::ListingsFile file;
  ASSERT_TRUE(file.Open(path, input, listings_cli::FixReading(), &error)) << error;
  ASSERT_TRUE(
      listings_cli::ReadThroughLibrary(file, input, lines, false, &later, &error, nullptr, true));
  EXPECT_EQ(later.texts_later, 5u);  // up to the line not plain
  listings_cli::ResolveTexts(input, lines, &later);
  ASSERT_EQ(later.kept.size(), as_read.kept.size());
  ASSERT_EQ(later.kept.size(), 7u);
  for (std::size_t k = 0; k < later.kept.size(); ++k) {
    const listings_cli::RecordValues a = as_read.kept[k].values(), b = later.kept[k].values();
    EXPECT_EQ(a.texts, b.texts) << "record " << k;
    EXPECT_EQ(a.hour * 100 + a.minute, b.hour * 100 + b.minute) << "record " << k;
  }
  EXPECT_EQ(later.plain, as_read.plain);
}

TEST(FixCheck, ResultThatChangesAWholeLineRecordIsRefused) {
  ScratchDir dir;
  const std::string input =
      "4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n"
      "4/3/2019\t0645\t60\tBBC One\tNews\t\t\n"
      "4/3/2019\t0700\t30\tBBC One\tWeather\t\t\n";
  std::string path = dir.Write("in.tsv", input);
  const listings_cli::LineTable lines(input);
  const struct {
    std::string result;
    std::size_t line;
    const char* what;
  } kCases[] = {
      {input, 0, ""},
      {"4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n4/3/2019\t0645\t60\tBBC One\tNewz\t\t\n"
       "4/3/2019\t0700\t30\tBBC One\tWeather\t\t\n",
       2, "its texts would change"},
      {"4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n4/3/2019\t0645\t61\tBBC One\tNews\t\t\n"
       "4/3/2019\t0700\t30\tBBC One\tWeather\t\t\n",
       2, "its duration would change"},
      {"4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n4/3/2019\t0645\t60\tBBC One\tNews\t\n"
       "4/3/2019\t0700\t30\tBBC One\tWeather\t\t\n",
       2, "its record is no longer read from its line"},
  };
  for (const auto& c : kCases) {
    listings_cli::InputReading reading;
    std::string error;
    ASSERT_TRUE(listings_cli::ReadThroughLibrary(path, input, lines, false, &reading, &error));
    listings_cli::RepairedText result;
    result.text = c.result;
    // Line i of the result is line i of the input.
    for (const listings_cli::FixLine& l : listings_cli::SplitLines(c.result))
      result.line_start.push_back(l.begin);
    result.line_start.push_back(c.result.size());
    std::string out_path = dir.Write("out.tsv", c.result);
    listings_cli::CheckOutcome outcome;
    ASSERT_TRUE(listings_cli::CheckResult(out_path, result, reading, &outcome, &error));
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome.kept, c.line == 0);
    EXPECT_EQ(outcome.broken_line, c.line);
    EXPECT_EQ(outcome.what, c.what);
  }
}

// --- The safety rule against what the host reads from the bytes as they are.

std::string Utf16LittleEndian(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, c) + '\0';
  return out;
}

// A Windows-1252 file may begin with the bytes of a UTF-16 byte-order mark
// ("ÿþ", "þÿ"): it is not converted, and keeps every programme.
TEST(FixSafety, WindowsTextBeginningLikeAByteOrderMarkKeepsItsProgrammes) {
  const std::string two = std::string(kRepaired);
  for (const std::string& first :
       {std::string("\xFF\xFE\t\t\t\t\t\t\n"), std::string("\xFE\xFF\t\t\t\t\t\t\n"),
        std::string("\xFF\xFE\tx\t\t\t\t\t\r\n"),
        std::string("\xFF\xFE\t0600\t45\tBBC One\tx\t\t\n")}) {
    SCOPED_TRACE(Escaped(first));
    ScratchDir dir;
    const std::string path = dir.Write("in.tsv", first + two);
    const std::vector<listings_test::HostRecord> before =
        listings_test::HostReads(path, first + two);
    ASSERT_EQ(before.size(), 2u);
    FixRun run = RunOn(InPlace(path));
    EXPECT_NE(run.status, 2) << run.err;
    EXPECT_EQ(run.out.find("UTF-16"), std::string::npos) << run.out;
    EXPECT_EQ(
        listings_test::LostHostRecord(before, listings_test::HostReads(path, ReadFile(path)), {}),
        "");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
    // Fixing again changes nothing.
    const std::string once = ReadFile(path);
    FixRun again = RunOn(InPlace(path));
    EXPECT_EQ(again.status, run.status) << again.err;
    EXPECT_EQ(Escaped(ReadFile(path)), Escaped(once));
  }
}

// A programme the host reads before a file's UTF-16 text begins (the host
// stops at the first NUL byte): converting the file as UTF-16 would lose it,
// so fix writes nothing, wherever the result was to go. Its fields are on
// lines of too few TABs to tell the host's text from UTF-16 by themselves
// (the host takes a record's last fields from the next line).
TEST(FixSafety, ConversionThatLosesAHostsRecordIsNotFixedAndWritesNothing) {
  std::string utf16;
  for (int i = 0; i < 40; ++i) utf16 += Utf16LittleEndian(kRepaired);
  const std::string input = std::string("4/3/2019\t0600\n45\tBBC One\nNews\t\t\n") + utf16;
  ASSERT_EQ(listings_cli::RecogniseFormat(input.substr(0, listings_cli::kFormatPrefix), true).utf16,
            listings_cli::Utf16::kLittleEndian);
  struct Case {
    const char* how;
    bool in_place, output, dry_run;
  } cases[] = {
      {"--in-place", true, false, false},
      {"-o", false, true, false},
      {"standard output", false, false, false},
      {"--dry-run", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ScratchDir dir;
    const std::string path = dir.Write("in.tsv", input);
    ASSERT_EQ(listings_test::HostReads(path, input).size(), 1u);
    FixOptions o;
    o.file = path;
    o.in_place = c.in_place;
    o.dry_run = c.dry_run;
    if (c.output) o.output = dir.PathOf("out.tsv");
    FixRun run = RunOn(o);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("in.tsv:1: error: not fixed: the host reads a good record from this "
                           "line"),
              std::string::npos)
        << run.err;
    if (!c.in_place && !c.output && !c.dry_run) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(ReadFile(path), input);
    EXPECT_EQ(FilesIn(dir.path()), 1u);
  }
}

}  // namespace

namespace {

// A comma-separated export with LF line ends, which the host reads a line a
// field: each record it reads there is no programme but the rows it is made
// of, and comes back as those rows, each a record of its own. A record of
// other lines than such rows still stops the conversion.
TEST(FixSafety, ARecordReadALineAFieldComesBackAsTheRowsItIsMadeOf) {
  auto row = [](int day, const char* time) {
    return std::to_string(day) + "/3/2019," + time + ",45,BBC One,News " + std::to_string(day) +
           ",,\n";
  };
  auto rows = [&](int from, int to) {
    std::string out;
    for (int day = from; day <= to; ++day) out += row(day, "0600");
    return out;
  };
  const std::string seven = rows(4, 10);
  struct Case {
    const char* what;
    std::string input;
    int status;
    std::size_t records;  // the result's good records; 0 when nothing is written
    const char* report;
  } cases[] = {
      {"seven rows", seven, 0, 7, "in.tsv:1: fixed: the host reads lines 1 to 7 as one record"},
      {"two records of seven rows", seven + rows(11, 17), 0, 14,
       "in.tsv:8: fixed: the host reads lines 8 to 14 as one record"},
      {"six rows, the record ending the text", rows(4, 9), 0, 6,
       "in.tsv:1: fixed: the host reads lines 1 to 6 as one record"},
      {"six rows, the last without a line end", rows(4, 9).substr(0, rows(4, 9).size() - 1), 0, 6,
       "they are 6 comma-separated rows"},
      // The row with an error is written as it is, and not fixed.
      {"a row with an error", rows(4, 7) + row(8, "21") + rows(9, 10), 1, 6,
       "in.tsv:5: not fixed: time \"21\" is shorter than three characters"},
      // Its sixth field is a blank line, no row.
      {"a blank line among the rows", rows(4, 8) + "\n" + rows(9, 9), 2, 0,
       "in.tsv:1: error: not fixed: the host reads a good record from this line"},
      // Its fields are not whole lines: the CR LF's LF is one of them.
      {"a CR LF among the rows", rows(4, 7) + "8/3/2019,0600,45,BBC One,News,,\r\n" + rows(9, 10),
       2, 0, "in.tsv:1: error: not fixed: the host reads a good record from this line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir.Write("in.tsv", c.input);
    ASSERT_GE(listings_test::HostReads(path, c.input).size(), 1u);
    FixOptions o;
    o.file = path;
    o.output = dir.PathOf("out.tsv");
    FixRun run = RunOn(o);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.report), std::string::npos) << run.out << run.err;
    if (c.records == 0) {
      EXPECT_EQ(FilesIn(dir.path()), 1u);
      continue;
    }
    const std::string out = ReadFile(dir.PathOf("out.tsv"));
    EXPECT_EQ(listings_test::HostReads(dir.PathOf("out.tsv"), out).size(), c.records);
  }
}

}  // namespace
