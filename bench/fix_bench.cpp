// `listings fix` against the library's own full read of the same file, each
// in a fresh process: wall time (the fastest of several runs) and peak
// resident memory, on the generated benchmark file (nothing to repair) and
// on a copy of it with the trailing empty columns' TABs stripped from every
// line that has them and a blank CR LF line in every hundred (a repair on
// most lines). fix writes to standard output (/dev/null) and, flushed to
// disk, to a file with -o. Its peak memory, the higher of the two, must stay
// within 2.2 x the file + 32 MiB; the run fails otherwise.
//   listings_fix_bench [--data_dir=DIR] [--mb=N] [--runs=N] [--tool=PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "listings.h"
#include "child_measure.h"
#include "listings_generator.h"

extern char** environ;

namespace {

using listings_bench::FullRead;
using listings_bench::Measure;
using listings_bench::Run;

template <typename Start>
Run Fastest(int runs, Start start) {
  Run best{0, 0, -1};
  for (int i = 0; i < runs; ++i) {
    Run run = Measure(start);
    if (i == 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

pid_t SpawnTool(const std::string& tool, std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The benchmark file as an editor and a spreadsheet leave it: trailing TABs
// stripped and a blank CR LF line in every hundred.
bool WriteDamagedCopy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::string line;
  for (std::size_t n = 1; std::getline(in, line); ++n) {
    while (!line.empty() && line.back() == '\t') line.pop_back();
    out << line << '\n';
    if (n % 100 == 0) out << "\r\n";
  }
  return static_cast<bool>(out);
}

std::string Flag(int argc, char** argv, const char* name, const char* fallback) {
  std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = Flag(argc, argv, "data_dir", "/tmp/listings-bench");
  const std::uint64_t mb = std::strtoull(Flag(argc, argv, "mb", "200").c_str(), nullptr, 10);
  const int runs = std::atoi(Flag(argc, argv, "runs", "5").c_str());
  const std::string tool = Flag(argc, argv, "tool", LISTINGS_TOOL);
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0 || runs < 1) return 1;

  const std::string label = "lf-" + std::to_string(mb) + "MB";
  const std::string plain = dir + "/" + label + ".tsv";
  const std::string damaged = dir + "/" + label + "-stripped.tsv";
  const std::string result = dir + "/" + label + "-fixed.tsv";
  listings_bench::GeneratedFile generated;
  if (!listings_bench::GenerateListingsFile(plain, mb * 1000 * 1000, false, 20010201u,
                                            &generated) ||
      !WriteDamagedCopy(plain, damaged)) {
    std::fprintf(stderr, "cannot write the files in %s\n", dir.c_str());
    return 1;
  }

  std::printf("fix against the library's full read (fastest of %d runs, fresh processes)\n", runs);
  std::printf("%-22s %9s %9s %7s %9s %7s %12s %9s %10s\n", "file", "library", "fix", "ratio",
              "fix -o", "ratio", "library RSS", "fix RSS", "RSS limit");
  int status = 0;
  for (const std::string& path : {plain, damaged}) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return 1;
    const double limit_mb = 2.2 * static_cast<double>(info.st_size) / (1024.0 * 1024.0) + 32;
    Run library = Fastest(runs, [&] {
      pid_t pid = fork();
      if (pid == 0) _exit(FullRead(path.c_str()));
      return pid;
    });
    Run to_stdout = Fastest(runs, [&] { return SpawnTool(tool, {"fix", "-q", path}); });
    Run to_file = Fastest(runs, [&] { return SpawnTool(tool, {"fix", "-q", "-o", result, path}); });
    std::remove(result.c_str());
    if (library.status != 0 || to_stdout.status < 0 || to_stdout.status > 1 ||
        to_file.status != to_stdout.status) {
      std::fprintf(stderr, "%s: library exit %d, fix exit %d and %d\n", path.c_str(),
                   library.status, to_stdout.status, to_file.status);
      status = 1;
    }
    std::string name = path.substr(path.rfind('/') + 1);
    const double peak_mb = std::max(to_stdout.peak_mb, to_file.peak_mb);
    std::printf("%-22s %8.3fs %8.3fs %6.2fx %8.3fs %6.2fx %8.0f MiB %5.0f MiB %6.0f MiB\n",
                name.c_str(), library.seconds, to_stdout.seconds,
                to_stdout.seconds / library.seconds, to_file.seconds,
                to_file.seconds / library.seconds, library.peak_mb, peak_mb, limit_mb);
    if (peak_mb > limit_mb) {
      std::fprintf(stderr, "%s: fix's peak of %.0f MiB is over the limit of %.0f MiB\n",
                   name.c_str(), peak_mb, limit_mb);
      status = 1;
    }
  }
  return status;
}
