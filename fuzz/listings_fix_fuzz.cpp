// Fuzz target of `listings fix`: whatever the bytes, fix succeeds (its own
// check makes it exit 2 when a record would be lost), the host reads from
// its result every good record it reads from the input, unchanged but for
// what fix reports it repaired on purpose, and fix of its result changes
// nothing. The first byte picks the settings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output.h"
#include "fix_command.h"
#include "fix_repair.h"
#include "fuzz_work_dir.h"
#include "host_reading.h"
#include "workbook.h"

namespace {

#define CHECK(condition, detail)                                                                \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n%s\n", __FILE__, __LINE__, #condition, \
                   (detail).c_str());                                                           \
      std::abort();                                                                             \
    }                                                                                           \
  } while (0)

bool g_entered = false;

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct Run {
  int status;
  std::string out, err;
};

std::string ToCp1252(const std::string& text) {
  std::string out;
  char32_t missing;
  return listings_cli::Utf8ToCp1252(text, &out, &missing) ? out : text;
}

Run Fix(const std::string& path, const listings_cli::FixSettings& settings,
        listings_cli::SourceFormat from = listings_cli::SourceFormat::kAuto) {
  listings_cli::FixOptions options;
  options.file = path;
  options.settings = settings;
  options.from = from;
  options.verbose = true;  // every report, for the lines repaired on purpose
  Run run;
  listings_cli::Output out(&run.out), err(&run.err);
  run.status = listings_cli::FixFile(options, out, err);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_entered) {
    // fix's messages name the files: relative names, the same in every run.
    fuzz_work_dir::Enter(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", "listings-fix-fuzz");
    g_entered = true;
  }
  if (size > 0x10000) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  unsigned pick = size > 0 ? data[0] : 0;
  listings_cli::FixSettings settings;
  settings.to_cp1252 = (pick & 1) != 0;
  settings.line_ends = (pick & 6) == 2   ? listings_cli::LineEndChoice::kCrLf
                       : (pick & 6) == 4 ? listings_cli::LineEndChoice::kLf
                                         : listings_cli::LineEndChoice::kKeep;
  settings.date_order = (pick & 24) == 8    ? listings_cli::DateOrder::kMdy
                        : (pick & 24) == 16 ? listings_cli::DateOrder::kYmd
                                            : listings_cli::DateOrder::kDmy;

  const std::string path = "in.tsv", again = "again.tsv";
  if (!WriteFile(path, input)) return 0;
  // Bit 5: --from csv (the result is TAB-separated, so fix of it takes none).
  Run once =
      Fix(path, settings,
          (pick & 32) != 0 ? listings_cli::SourceFormat::kCsv : listings_cli::SourceFormat::kAuto);
  // A conversion of the file's format that would lose a record the host
  // reads from its bytes as they are is refused, with nothing written.
  if (once.status == 2 &&
      once.err.find(": error: not fixed: the host reads a good record") != std::string::npos) {
    CHECK(once.out.empty(), once.err);
    return 0;
  }
  // A file that begins as a workbook does (a zip archive, an OLE compound
  // file) is read as one: its records are its sheet's, not its bytes', and
  // one that is no workbook is refused with nothing written.
  if (listings_cli::WorkbookKindOf(input) != listings_cli::WorkbookKind::kNone) {
    CHECK(once.status != 2 ||
              (once.out.empty() &&
               once.err.find(": error: Couldn't read workbook: ") != std::string::npos),
          once.err);
    return 0;
  }
  CHECK(once.status == 0 || once.status == 1, once.err);
  if (!WriteFile(again, once.out)) return 0;
  listings_test::PurposefulRepairs repairs;
  if (settings.to_cp1252) repairs.to_cp1252 = ToCp1252;
  repairs.dates = settings.date_order != listings_cli::DateOrder::kDmy;
  repairs.repaired_lines = listings_test::RepairedLines(once.err);
  const std::string lost = listings_test::LostHostRecord(
      listings_test::HostReads(path, input), listings_test::HostReads(again, once.out), repairs);
  CHECK(lost.empty(), "a good record lost: " + lost + "\n" + once.err);
  // A result that begins as a workbook does (its first field, which no
  // host reads as a date, converted to those bytes) is read as one.
  if (listings_cli::WorkbookKindOf(once.out) != listings_cli::WorkbookKind::kNone) return 0;
  // A date that --date-order could not read is left as it is; the plain fix
  // that follows reads it day first, as it is told to, and may repair it.
  if (repairs.dates &&
      listings_test::LeftADateInTheOrderGiven(
          once.err, settings.date_order == listings_cli::DateOrder::kMdy ? "month/day/year"
                                                                         : "year/month/day"))
    return 0;
  // The dates are day/month/year now, as the order given said: the fix after
  // is told so, and finds no order of its own in them (a monthly run read
  // month/day/year is a daily one read day/month/year).
  settings.date_order = listings_cli::DateOrder::kDmy;
  settings.date_order_given = repairs.dates;
  Run twice = Fix(again, settings);
  CHECK(twice.status == once.status, twice.err);
  CHECK(twice.out == once.out, twice.err);
  CHECK(twice.err.find("again.tsv: 0 fixed, ") != std::string::npos, twice.err);
  return 0;
}
