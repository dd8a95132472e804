// The check command against the library's own full read of the same file:
// wall time (the fastest of several runs) and peak resident memory, each
// in a fresh process, on the generated benchmark file and on a copy of it
// with a warning on every line (every time written H:MM). Then the schedule
// over many files and many channels: the file split into 400 files, 100
// hard links of a 2 MB file, and `--channel-column 5` (every title a
// channel), each beside the one file; with --tool_before=PATH the same runs
// of another build of the tool (the tree before a change) are printed
// beside them.
//   listings_check_bench [--data_dir=DIR] [--mb=N] [--runs=N] [--tool_before=PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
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

// `tool check --no-progress ARGS...`, its output to /dev/null.
Run CheckRunArgs(const std::string& tool, const std::vector<std::string>& args, int runs) {
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    all.push_back(Measure([&] {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>("check"),
                                 const_cast<char*>("--no-progress")};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      pid_t pid = -1;
      if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&actions);
      return pid;
    }));
  }
  return Best(runs, all);
}

Run CheckRun(const std::string& tool, const std::string& path, int runs) {
  return CheckRunArgs(tool, {path}, runs);
}

// `from` cut into `count` files of as many lines each (the last takes the
// rest), named PREFIX-N.tsv; their paths.
std::vector<std::string> WriteSplit(const std::string& from, const std::string& prefix,
                                    std::size_t count, std::size_t lines) {
  std::ifstream in(from, std::ios::binary);
  std::vector<std::string> paths;
  const std::size_t each = lines / count + 1;
  std::string line;
  for (std::size_t f = 0; f < count; ++f) {
    paths.push_back(prefix + "-" + std::to_string(f) + ".tsv");
    std::ofstream out(paths.back(), std::ios::binary);
    for (std::size_t n = 0; n < each && std::getline(in, line); ++n) out << line << '\n';
    if (!out) return {};
  }
  return paths;
}

// The first `bytes` of `from`'s lines as PREFIX.tsv and `count` hard links
// to it, PREFIX-N.tsv; the links' paths.
std::vector<std::string> WriteLinks(const std::string& from, const std::string& prefix,
                                    std::size_t bytes, std::size_t count) {
  std::ifstream in(from, std::ios::binary);
  const std::string first = prefix + ".tsv";
  {
    std::ofstream out(first, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    while (written < bytes && std::getline(in, line)) {
      out << line << '\n';
      written += line.size() + 1;
    }
    if (!out) return {};
  }
  std::vector<std::string> paths;
  for (std::size_t n = 0; n < count; ++n) {
    paths.push_back(prefix + "-" + std::to_string(n) + ".tsv");
    unlink(paths.back().c_str());
    if (link(first.c_str(), paths.back().c_str()) != 0) return {};
  }
  return paths;
}

// The distinct texts of column `column` (from 1).
std::size_t DistinctInColumn(const std::string& path, int column) {
  std::ifstream in(path, std::ios::binary);
  std::unordered_set<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t from = 0;
    for (int c = 1; c < column && from != std::string::npos; ++c) {
      from = line.find('\t', from);
      if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos) continue;
    std::size_t to = line.find_first_of("\t\r", from);
    seen.insert(line.substr(from, to == std::string::npos ? std::string::npos : to - from));
  }
  return seen.size();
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

  const std::string before = listings_bench::FlagValue(argc, argv, "tool_before", "");
  std::printf("check against the library's full read (fastest of %d runs, fresh processes)\n",
              runs);
  std::printf("%-22s %9s %9s %7s %12s %10s %10s\n", "file", "library", "check", "ratio",
              "library RSS", "check RSS", "RSS limit");
  int status = 0;
  // Goals: check of the clean file within 2.5 times the library's read, of
  // the file with a warning on every line within 3.5 times, and check -q of
  // that one within 1.1 times check -q of the clean one.
  double quiet_plain = 0;
  for (const std::string& path : {plain, warned}) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return 1;
    const double file_mb = static_cast<double>(info.st_size) / (1024.0 * 1024.0);
    Run library = LibraryRun(path, runs);
    Run check = CheckRun(tool, path, runs);
    if (library.status != 0 || check.status < 0 || check.status > 1) {
      std::fprintf(stderr, "%s: library exit %d, check exit %d\n", path.c_str(), library.status,
                   check.status);
      status = 1;
    }
    std::string name = path.substr(path.rfind('/') + 1);
    std::printf("%-22s %8.3fs %8.3fs %6.2fx %9.0f MiB %6.0f MiB %6.0f MiB\n", name.c_str(),
                library.seconds, check.seconds, check.seconds / library.seconds, library.peak_mb,
                check.peak_mb, 1.3 * file_mb + 32);
    Run quiet = CheckRunArgs(tool, {"-q", path}, runs);
    if (quiet_plain == 0) quiet_plain = quiet.seconds;
    std::printf("%-22s %9s %8.3fs %6.2fx   (-q; %.2fx check -q of the clean file)\n", "", "",
                quiet.seconds, quiet.seconds / library.seconds, quiet.seconds / quiet_plain);
    if (!before.empty()) {
      Run then = CheckRun(before, path, runs);
      Run then_quiet = CheckRunArgs(before, {"-q", path}, runs);
      std::printf("%-22s %9s %8.3fs %6.2fx   (before; -q %.3fs, %.2fx)\n", "", "", then.seconds,
                  then.seconds / library.seconds, then_quiet.seconds,
                  then_quiet.seconds / library.seconds);
    }
  }

  // Beside the tree before, in turn, so that both see the same load: the
  // medians of `rounds` rounds of the library's read, check and check -q of
  // each tree.
  if (!before.empty()) {
    const int rounds = std::atoi(listings_bench::FlagValue(argc, argv, "rounds", "7").c_str());
    std::printf(
        "\ninterleaved with the tree before: %d rounds, each the library, check and "
        "check -q of both trees in turn; medians, wall s / CPU s (user + system), and the "
        "ratio to the library's\n",
        rounds);
    std::printf("%-22s %-6s %15s %15s %11s %15s %11s\n", "file", "run", "library", "now", "ratio",
                "before", "ratio");
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    for (const std::string& path : {plain, warned}) {
      for (const bool quiet : {false, true}) {
        std::vector<double> lib_wall, lib_cpu, now_wall, now_cpu, then_wall, then_cpu;
        std::vector<std::string> args;
        if (quiet) args.push_back("-q");
        args.push_back(path);
        for (int r = 0; r < rounds && rounds > 0; ++r) {
          const Run library = LibraryRun(path, 1);
          const Run now = CheckRunArgs(tool, args, 1);
          const Run then = CheckRunArgs(before, args, 1);
          if (library.status != 0 || now.status < 0 || now.status > 1) status = 1;
          lib_wall.push_back(library.seconds), lib_cpu.push_back(library.cpu_seconds);
          now_wall.push_back(now.seconds), now_cpu.push_back(now.cpu_seconds);
          then_wall.push_back(then.seconds), then_cpu.push_back(then.cpu_seconds);
        }
        if (rounds < 1) break;
        const double lw = median(lib_wall), lc = median(lib_cpu);
        const double nw = median(now_wall), nc = median(now_cpu);
        const double tw = median(then_wall), tc = median(then_cpu);
        std::printf(
            "%-22s %-6s %6.3f / %6.3f %6.3f / %6.3f %4.2f / %4.2f %6.3f / %6.3f %4.2f / %4.2f\n",
            path.substr(path.rfind('/') + 1).c_str(), quiet ? "-q" : "check", lw, lc, nw, nc,
            nw / lw, nc / lc, tw, tc, tw / lw, tc / lc);
      }
    }
  }

  // The schedule over many files and many channels.
  const std::vector<std::string> split =
      WriteSplit(plain, dir + "/" + label + "-split", 400, generated.lines);
  const std::vector<std::string> links =
      WriteLinks(plain, dir + "/" + label + "-2MB", 2 * 1000 * 1000, 100);
  if (split.empty() || links.empty()) {
    std::fprintf(stderr, "cannot write the split files and links in %s\n", dir.c_str());
    return 1;
  }
  struct stat info;
  if (stat(plain.c_str(), &info) != 0) return 1;
  const double file_mb = static_cast<double>(info.st_size) / (1024.0 * 1024.0);
  const std::size_t channels5 = DistinctInColumn(plain, 5);
  std::printf(
      "\nthe schedule: check of many files and channels against the one file (fastest of "
      "%d runs)%s\n",
      runs, before.empty() ? "" : "; before = --tool_before");
  std::printf("%-34s %9s %7s %10s %9s %7s %10s %7s\n", "run", "check", "ratio", "check RSS",
              "before", "ratio", "before RSS", "goal");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    double goal;
  };
  const std::vector<Row> rows = {
      {"the file", {plain}, 0},
      {"the file as 400 files", split, 1.15},
      {"100 links to a 2 MB file", links, 0},
      {"--channel-column 5", {"--channel-column", "5", plain}, 1.5},
  };
  std::vector<std::string> quiet_links = links;
  quiet_links.insert(quiet_links.begin(), "-q");
  std::vector<Row> all_rows = rows;
  // Its 2.8 million duplicate warnings take the rest of the time: without.
  all_rows.insert(all_rows.begin() + 3, Row{"the same, -q", quiet_links, 1.2});
  double base_now = 0, base_before = 0;
  for (const Row& row : all_rows) {
    Run now = CheckRunArgs(tool, row.args, runs);
    Run then = before.empty() ? Run{} : CheckRunArgs(before, row.args, runs);
    if (base_now == 0) {
      base_now = now.seconds;
      base_before = then.seconds;
    }
    if (now.status < 0 || now.status > 1) status = 1;
    std::printf("%-34s %8.3fs %6.2fx %6.0f MiB %8.3fs %6.2fx %6.0f MiB %7s\n", row.name,
                now.seconds, now.seconds / base_now, now.peak_mb, then.seconds,
                base_before > 0 ? then.seconds / base_before : 0.0, then.peak_mb,
                row.goal > 0 ? ("<= " + std::to_string(row.goal).substr(0, 4) + "x").c_str() : "");
  }
  std::printf(
      "--channel-column 5: %zu distinct channels; peak limit 1.3 x file + 32 MiB + 64 B a "
      "channel = %.0f MiB\n",
      channels5, 1.3 * file_mb + 32 + 64.0 * static_cast<double>(channels5) / 1048576.0);

  // The same rows beside the tree before, in turn: medians of `rounds`
  // rounds, wall and CPU, each tree's ratio to its own run of the one file.
  const int rounds = std::atoi(listings_bench::FlagValue(argc, argv, "rounds", "7").c_str());
  if (!before.empty() && rounds > 0) {
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "\nthe schedule's rows interleaved with the tree before: %d rounds, medians, wall s / "
        "CPU s (user + system), ratios to the one file; load average %.1f at the start\n",
        rounds, load[0]);
    std::printf("%-34s %15s %11s %15s %11s\n", "run", "now", "ratio", "before", "ratio");
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    double base[4] = {0, 0, 0, 0};  // now wall, now CPU, before wall, before CPU
    for (const Row& row : all_rows) {
      std::vector<double> now_wall, now_cpu, then_wall, then_cpu;
      for (int r = 0; r < rounds; ++r) {
        const Run now = CheckRunArgs(tool, row.args, 1);
        const Run then = CheckRunArgs(before, row.args, 1);
        if (now.status < 0 || now.status > 1) status = 1;
        now_wall.push_back(now.seconds), now_cpu.push_back(now.cpu_seconds);
        then_wall.push_back(then.seconds), then_cpu.push_back(then.cpu_seconds);
      }
      const double m[4] = {median(now_wall), median(now_cpu), median(then_wall),
                           median(then_cpu)};
      if (base[0] == 0) std::copy(m, m + 4, base);
      std::printf("%-34s %6.3f / %6.3f %4.2f / %4.2f %6.3f / %6.3f %4.2f / %4.2f\n", row.name,
                  m[0], m[1], m[0] / base[0], m[1] / base[1], m[2], m[3], m[2] / base[2],
                  m[3] / base[3]);
    }
  }
  return status;
}
