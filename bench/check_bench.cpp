// The check command against the library's own full read of the same file:
// wall time (the fastest of several runs) and peak resident memory, each
// in a fresh process, on the generated benchmark file and on a copy of it
// with a warning on every line (every time written H:MM).
//   listings_check_bench [--data_dir=DIR] [--mb=N] [--runs=N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "listings.h"
#include "bench_support.h"
#include "child_measure.h"
#include "listings_generator.h"

// Prepares the plain file and its warning copy, then measures library reads and check runs on
// each, one child at a time, and prints a table row per file. Both kinds of child go through
// Measure, which starts one, waits for it and returns its figures, and Best reduces the repeated
// runs to one. A failure to start is carried as status -1 through the same path, so main judges it
// together with the exit codes.
extern char** environ;

namespace {

using listings_bench::FullRead;
using listings_bench::Measure;
using listings_bench::Run;

// Needs runs >= 1 and at least that many entries; main rejects smaller counts. A child that could
// not be started has 0 seconds, so it wins here and its status of -1 reaches main.
Run Best(int runs, const std::vector<Run>& all) {
  Run best = all.front();
  for (int i = 1; i < runs; ++i)
    if (all[i].seconds < best.seconds) best = all[i];
  return best;
}

Run LibraryRun(const std::string& path, int runs) {
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    all.push_back(Measure([&] {
      pid_t pid = fork();
      // _exit skips the parent's exit handlers and stdio flush, so table text still buffered at
      // the fork is not printed twice.
      if (pid == 0) _exit(FullRead(path.c_str()));
      return pid;
    }));
  }
  return Best(runs, all);
}

Run CheckRun(const std::string& tool, const std::string& path, int runs) {
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    all.push_back(Measure([&] {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // Only standard output is discarded; the tool's standard error stays that of the benchmark.
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      // The pointers borrow from `tool` and `path`, which outlive the spawn call; the null ends
      // the list.
      std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>("check"),
                                 const_cast<char*>("--no-progress"),
                                 const_cast<char*>(path.c_str()), nullptr};
      pid_t pid = -1;
      // posix_spawn returns an error number, and -1 tells Measure that there is no child to wait
      // for.
      if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&actions);
      return pid;
    }));
  }
  return Best(runs, all);
}

// A copy of `from` whose every time is written H:MM, which the library reads
// as 0:H: check warns on every line.
bool WriteWarningCopy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t tab = line.find('\t');
    // Rewrites only a second column of exactly four characters: 1930 becomes 19:30, one byte
    // longer. Other lines are copied as they are, and the size test keeps the index in range.
    if (tab != std::string::npos && line.size() > tab + 5 && line[tab + 5] == '\t') {
      std::string time = line.substr(tab + 1, 4);
      line.replace(tab + 1, 4, time.substr(0, 2) + ":" + time.substr(2));
    }
    out << line << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = listings_bench::FlagValue(argc, argv, "data_dir", "/tmp/listings-bench");
  const std::uint64_t mb =
      std::strtoull(listings_bench::FlagValue(argc, argv, "mb", "200").c_str(), nullptr, 10);
  const int runs = std::atoi(listings_bench::FlagValue(argc, argv, "runs", "5").c_str());
  const std::string tool = listings_bench::FlagValue(argc, argv, "tool", LISTINGS_TOOL);
  // A --runs value that is not a number becomes 0 in atoi and ends the program here.
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0 || runs < 1) return 1;

  const std::string label = "lf-" + std::to_string(mb) + "MB";
  const std::string plain = dir + "/" + label + ".tsv";
  const std::string warned = dir + "/" + label + "-warnings.tsv";
  listings_bench::GeneratedFile generated;
  if (!listings_bench::GenerateListingsFile(plain, mb * 1000 * 1000, false, 20010201u,
                                            &generated) ||
      !WriteWarningCopy(plain, warned)) {
    std::fprintf(stderr, "cannot write the files in %s\n", dir.c_str());
    return 1;
  }

  std::printf("check against the library's full read (fastest of %d runs, fresh processes)\n",
              runs);
  std::printf("%-22s %9s %9s %7s %12s %10s %10s\n", "file", "library", "check", "ratio",
              "library RSS", "check RSS", "RSS limit");
  int status = 0;
  for (const std::string& path : {plain, warned}) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return 1;
    const double file_mb = static_cast<double>(info.st_size) / (1024.0 * 1024.0);
    Run library = LibraryRun(path, runs);
    Run check = CheckRun(tool, path, runs);
    // check may exit with 0 or 1; higher codes, 128 plus a signal number, or -1 count as failures.
    // The row is still printed, and the next file is still measured.
    if (library.status != 0 || check.status < 0 || check.status > 1) {
      std::fprintf(stderr, "%s: library exit %d, check exit %d\n", path.c_str(), library.status,
                   check.status);
      status = 1;
    }
    std::string name = path.substr(path.rfind('/') + 1);
    // The limit is shown for comparison and does not affect the exit status. A file of 200,000,000
    // bytes is 190.7 MiB, which gives 1.3 x 190.7 + 32, about 280 MiB.
    std::printf("%-22s %8.3fs %8.3fs %6.2fx %9.0f MiB %6.0f MiB %6.0f MiB\n", name.c_str(),
                library.seconds, check.seconds, check.seconds / library.seconds, library.peak_mb,
                check.peak_mb, 1.3 * file_mb + 32);
  }
  return status;
}
