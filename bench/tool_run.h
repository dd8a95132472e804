// Runs the listings command-line tool as a child process, for the benchmark:
// its wall time and its peak resident memory.
#ifndef LISTINGS_BENCH_TOOL_RUN_H
#define LISTINGS_BENCH_TOOL_RUN_H

#include <cstdint>
#include <string>
#include <vector>

namespace listings_bench {

struct ToolRun {
  double seconds = 0;
  std::uint64_t peakResident = 0;  // bytes
  int status = -1;                 // exit status, -1 when it did not exit
};

// Runs `tool` with `args`, its standard output to /dev/null; false when it
// cannot be started.
bool RunTool(const std::string& tool, const std::vector<std::string>& args, ToolRun* run);

}  // namespace listings_bench

#endif
