// show's output formats against the library's own full read of the same
// file, each in a fresh process, the fastest of several runs: TSV, JSON
// Lines, the XMLTV export with and without --timezone, on the generated
// benchmark file. With --tool_before=PATH the same runs of another build of
// the tool (the tree before a change) are printed beside them.
//   listings_show_bench [--data_dir=DIR] [--mb=N] [--runs=N] [--tool_before=PATH]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "child_measure.h"
#include "listings_generator.h"
#include "tool_run.h"

namespace {

double LibrarySeconds(const std::string& path, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    listings_bench::Run run = listings_bench::Measure([&] {
      pid_t pid = fork();
      if (pid == 0) _exit(listings_bench::FullRead(path.c_str()));
      return pid;
    });
    if (run.status == 0 && run.seconds < best) best = run.seconds;
  }
  return best;
}

// The fastest of `runs`, and the peak of that run; 0 when the tool fails.
listings_bench::ToolRun Fastest(const std::string& tool, const std::vector<std::string>& args,
                                int runs) {
  listings_bench::ToolRun best;
  best.seconds = 0;
  for (int i = 0; i < runs; ++i) {
    listings_bench::ToolRun run;
    if (!listings_bench::RunTool(tool, args, &run) || run.status != 0) return {};
    if (best.seconds == 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = listings_bench::FlagValue(argc, argv, "data_dir", "/tmp/listings-bench");
  const std::uint64_t mb =
      std::strtoull(listings_bench::FlagValue(argc, argv, "mb", "200").c_str(), nullptr, 10);
  const int runs = std::atoi(listings_bench::FlagValue(argc, argv, "runs", "5").c_str());
  const std::string tool = listings_bench::FlagValue(argc, argv, "tool", LISTINGS_TOOL);
  const std::string before = listings_bench::FlagValue(argc, argv, "tool_before", "");
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0 || runs < 1) return 1;
  const std::string path = dir + "/lf-" + std::to_string(mb) + "MB.tsv";
  listings_bench::GeneratedFile generated;
  if (!listings_bench::GenerateListingsFile(path, mb * 1000 * 1000, false, 20010201u,
                                            &generated)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const double library = LibrarySeconds(path, runs);
  std::printf("show against the library's full read of %s (%.3f s; fastest of %d runs)%s\n",
              path.c_str(), library, runs, before.empty() ? "" : "; before = --tool_before");
  std::printf("%-28s %9s %7s %10s %9s %7s %7s\n", "show", "time", "ratio", "peak", "before",
              "ratio", "goal");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* goal;
  };
  const std::vector<Row> rows = {
      {"--format tsv", {"show", "--format", "tsv", path}, "<= 3x"},
      {"--format jsonl", {"show", "--format", "jsonl", path}, "<= 4x"},
      {"--format xmltv", {"show", "--format", "xmltv", path}, "<= 4x"},
      {"--format xmltv --timezone", {"show", "--format", "xmltv", "--timezone", "Europe/London", path},
       "<= 1.15x xmltv"},
  };
  int status = 0;
  for (const Row& row : rows) {
    const listings_bench::ToolRun now = Fastest(tool, row.args, runs);
    const listings_bench::ToolRun then =
        before.empty() ? listings_bench::ToolRun{} : Fastest(before, row.args, runs);
    if (now.seconds == 0) status = 1;
    std::printf("%-28s %8.3fs %6.2fx %6.0f MiB %8.3fs %6.2fx %s\n", row.name, now.seconds,
                now.seconds / library, static_cast<double>(now.peakResident) / 1048576.0,
                then.seconds, then.seconds / library, row.goal);
  }
  return status;
}
