// What the tool benchmarks measure of a child process: its wall time, peak
// resident memory and exit status; and the library's full read that they
// compare the tool with.
#ifndef LISTINGS_BENCH_CHILD_MEASURE_H
#define LISTINGS_BENCH_CHILD_MEASURE_H

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>

#include "listings.h"

namespace listings_bench {

struct Run {
  double seconds;
  double peak_mb;  // peak resident memory, MiB
  int status;
  double cpu_seconds = 0;  // user and system time: steadier than the wall on a busy machine
};

// The library reads the whole file, as a host does; the exit status to give.
inline int FullRead(const char* path) {
  if (!ListingsOpenFileA(path)) return 2;
  ListingsRecord record;
  for (;;) {
    std::memset(&record, 0, sizeof record);
    record.size = sizeof record;
    if (ListingsReadRecordA(&record)) continue;
    if (*ListingsGetLastErrorStringA() == '\0') break;
  }
  ListingsCloseFile();
  return 0;
}

// Runs `start`, which starts a child and returns its pid, and measures the child.
template <typename Start>
Run Measure(Start start) {
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = start();
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return {0, 0, -1};
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const auto time = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          time(usage.ru_utime) + time(usage.ru_stime)};
}

}  // namespace listings_bench

#endif
