// Measures a full read through the library against the floor of loading the
// same file (one buffer, one read, one memchr pass), and reports the ratio,
// the peak memory of a full read and its allocations.
//
//   listings_bench [--listings_data_dir=DIR] [--listings_large_mb=N]
//                  [--listings_fresh_buffers=1] [benchmark flags]
//
// By default glibc keeps a freed 1 MB buffer in its heap and hands it out
// again, already in memory, to the next load of the same file. With
// --listings_fresh_buffers=1 every buffer of 128 KiB or more is mapped
// afresh, as the first load in a host's process is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "listings.h"
#include "listings_generator.h"
#include "tool_run.h"

// Allocation counting: the benchmark links with -Wl,--wrap for these, so
// every call made by the library's static objects and by this file passes
// here (the benchmark framework's own, in its shared library, does not).
static std::uint64_t g_allocations = 0;
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __wrap_malloc(std::size_t size) {
  ++g_allocations;
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  ++g_allocations;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) {
  ++g_allocations;
  return __real_realloc(block, size);
}
}

namespace {

struct ReadResult {
  std::uint64_t records = 0;
  std::uint64_t errors = 0;
  bool opened = false;
};

// What a host does: open, read every record (going on after a bad one),
// close.
ReadResult FullRead(const char* path) {
  ReadResult result;
  result.opened = ListingsOpenFileA(path) == 1;
  if (!result.opened) return result;
  ListingsRecord record{};
  record.size = sizeof record;
  for (;;) {
    if (ListingsReadRecordA(&record) == 1) {
      ++result.records;
    } else if (ListingsGetLastErrorStringA()[0] != '\0') {
      ++result.errors;
    } else {
      break;
    }
    benchmark::DoNotOptimize(record);
  }
  ListingsCloseFile();
  return result;
}

// The least any reader can do: one buffer of the file's size plus one, one
// read, one pass over the bytes (counting line feeds).
std::uint64_t FloorRead(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return 0;
  }
  std::size_t size = static_cast<std::size_t>(info.st_size);
  char* buffer = static_cast<char*>(std::malloc(size + 1));
  std::uint64_t lines = 0;
  if (buffer != nullptr) {
    std::size_t done = 0;
    while (done < size) {
      ssize_t got = ::read(fd, buffer + done, size - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    buffer[done] = '\0';
    const char* p = buffer;
    const char* end = buffer + done;
    while ((p = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
  }
  ::close(fd);
  return lines;
}

// The high-water mark of this process's resident memory, in bytes.
std::uint64_t PeakResident() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) break;
  std::fclose(status);
  return kib * 1024;
}

// Runs in a fresh process (so the high-water mark starts low): one read of
// `path`, printing the growth of the peak and the allocations it made.
int ChildMeasure(const std::string& mode, const char* path) {
#ifdef LISTINGS_TOOL
  // The tool's export, spawned from this small process: the peak resident
  // memory the kernel reports for it is the tool's own.
  if (mode == "xmltv") {
    listings_bench::ToolRun run;
    if (!listings_bench::RunTool(LISTINGS_TOOL, {"show", "--format", "xmltv", path}, &run) ||
        run.status != 0)
      return 1;
    std::printf("%llu 0 0\n", static_cast<unsigned long long>(run.peakResident));
    return 0;
  }
#endif
  std::uint64_t before = PeakResident();
  std::uint64_t allocationsBefore = g_allocations;
  std::uint64_t records = mode == "floor" ? FloorRead(path) : FullRead(path).records;
  std::uint64_t allocations = g_allocations - allocationsBefore;
  std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(PeakResident() - before),
              static_cast<unsigned long long>(allocations),
              static_cast<unsigned long long>(records));
  return 0;
}

struct ChildFigures {
  std::uint64_t peakGrowth = 0;
  std::uint64_t allocations = 0;
  std::uint64_t records = 0;
  bool ok = false;
};

std::string g_self;

ChildFigures MeasureInChild(const std::string& mode, const std::string& path) {
  ChildFigures figures;
  std::string command = "'" + g_self + "' --listings_child=" + mode + " '" + path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return figures;
  unsigned long long peak = 0, allocations = 0, records = 0;
  figures.ok = std::fscanf(pipe, "%llu %llu %llu", &peak, &allocations, &records) == 3;
  figures.ok = ::pclose(pipe) == 0 && figures.ok;
  figures.peakGrowth = peak;
  figures.allocations = allocations;
  figures.records = records;
  return figures;
}

// Keeps the fastest and the median time of every benchmark, by name and
// statistic ("min", "median"), for the summary. On a busy machine the
// fastest repetition is the one least disturbed.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate) continue;
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      seconds_[run.run_name.function_name + "|" + run.aggregate_name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool Has(const std::string& name) const {
    return seconds_.count(name + "|min") != 0 && seconds_.count(name + "|median") != 0;
  }
  double Seconds(const std::string& name, const char* statistic) const {
    return seconds_.at(name + "|" + statistic);
  }

 private:
  std::map<std::string, double> seconds_;
};

struct BenchFile {
  std::string label;
  std::string path;
  listings_bench::GeneratedFile generated;
};

constexpr int kRepetitions = 7;

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

std::string TakeFlag(int& argc, char** argv, const char* name, const std::string& fallback) {
  std::string prefix = std::string("--") + name + "=";
  std::string value = fallback;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
      value = argv[i] + prefix.size();
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::string child = TakeFlag(argc, argv, "listings_child", "");
  if (!child.empty()) return argc == 2 ? ChildMeasure(child, argv[1]) : 2;

  std::string dataDir = TakeFlag(argc, argv, "listings_data_dir", "/tmp/listings-bench");
  std::uint64_t largeMb =
      std::strtoull(TakeFlag(argc, argv, "listings_large_mb", "200").c_str(), nullptr, 10);
  bool freshBuffers = TakeFlag(argc, argv, "listings_fresh_buffers", "0") == "1";
  if (freshBuffers) mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  char self[4096];
  ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) return 1;
  g_self.assign(self, static_cast<std::size_t>(selfLength));

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  std::string mkdir = "mkdir -p '" + dataDir + "'";
  if (std::system(mkdir.c_str()) != 0) return 1;
  std::vector<BenchFile> files;
  const std::uint64_t kMb = 1000 * 1000;
  for (std::uint64_t mb : {std::uint64_t{1}, largeMb}) {
    for (bool crlf : {false, true}) {
      BenchFile file;
      file.label = std::string(crlf ? "crlf-" : "lf-") + std::to_string(mb) + "MB";
      file.path = dataDir + "/" + file.label + ".tsv";
      if (!listings_bench::GenerateListingsFile(file.path, mb * kMb, crlf, 20010201u,
                                                &file.generated)) {
        std::fprintf(stderr, "cannot write %s\n", file.path.c_str());
        return 1;
      }
      files.push_back(file);
    }
  }

  for (const BenchFile& file : files) {
    double bytes = static_cast<double>(file.generated.bytes);
    benchmark::RegisterBenchmark(
        ("Floor/" + file.label).c_str(),
        [file, bytes](benchmark::State& state) {
          std::uint64_t lines = 0;
          for (auto _ : state) lines = FloorRead(file.path.c_str());
          state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
          state.counters["lines/s"] = benchmark::Counter(
              static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Fastest)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(
        ("FullRead/" + file.label).c_str(),
        [file, bytes](benchmark::State& state) {
          ReadResult result;
          for (auto _ : state) result = FullRead(file.path.c_str());
          if (!result.opened) state.SkipWithError("open failed");
          state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
          state.counters["records/s"] = benchmark::Counter(
              static_cast<double>(result.records), benchmark::Counter::kIsIterationInvariantRate);
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Fastest)
        ->ReportAggregatesOnly(true);
  }

#ifdef LISTINGS_TOOL
  // The tool's XMLTV export of each file, a whole process per run.
  for (const BenchFile& file : files) {
    benchmark::RegisterBenchmark(
        ("ToolXmltv/" + file.label).c_str(),
        [file](benchmark::State& state) {
          listings_bench::ToolRun run;
          for (auto _ : state) {
            if (!listings_bench::RunTool(LISTINGS_TOOL, {"show", "--format", "xmltv", file.path},
                                         &run) ||
                run.status != 0)
              state.SkipWithError("the tool failed");
          }
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Fastest)
        ->ReportAggregatesOnly(true);
  }
#endif

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf(
      "\nSummary: fastest of %d repetitions%s (ratio also of the medians); peak =\n"
      "growth of resident memory over one full read in a fresh process\n",
      kRepetitions, freshBuffers ? ", every buffer freshly mapped" : "");
  std::printf("%-12s %10s %9s %9s %6s %7s %9s %11s %12s %11s %6s\n", "file", "bytes", "floor ms",
              "full ms", "ratio", "median", "full MB/s", "records/s", "peak growth", "peak - size",
              "allocs");
  for (const BenchFile& file : files) {
    std::string floorName = "Floor/" + file.label, fullName = "FullRead/" + file.label;
    if (!reporter.Has(floorName) || !reporter.Has(fullName)) continue;
    double floorSeconds = reporter.Seconds(floorName, "min");
    double fullSeconds = reporter.Seconds(fullName, "min");
    double medianRatio =
        reporter.Seconds(fullName, "median") / reporter.Seconds(floorName, "median");
    ChildFigures full = MeasureInChild("full", file.path);
    double bytes = static_cast<double>(file.generated.bytes);
    std::printf(
        "%-12s %10llu %9.3f %9.3f %6.3f %7.3f %9.1f %11.0f %12llu %11lld %6llu%s\n",
        file.label.c_str(), static_cast<unsigned long long>(file.generated.bytes),
        floorSeconds * 1e3, fullSeconds * 1e3, fullSeconds / floorSeconds, medianRatio,
        bytes / fullSeconds / 1e6, static_cast<double>(full.records) / fullSeconds,
        static_cast<unsigned long long>(full.peakGrowth),
        static_cast<long long>(full.peakGrowth) - static_cast<long long>(file.generated.bytes),
        static_cast<unsigned long long>(full.allocations),
        full.ok ? "" : "  (child measurement failed)");
  }
#ifdef LISTINGS_TOOL
  std::printf(
      "\nThe tool: `listings show --format xmltv FILE > /dev/null`, a whole process, fastest\n"
      "of %d runs, against the library's full read; peak = the process's peak resident memory\n",
      kRepetitions);
  std::printf("%-12s %10s %9s %9s %6s %12s %11s\n", "file", "bytes", "full ms", "xmltv ms", "ratio",
              "peak", "peak - size");
  for (const BenchFile& file : files) {
    std::string fullName = "FullRead/" + file.label, toolName = "ToolXmltv/" + file.label;
    if (!reporter.Has(fullName) || !reporter.Has(toolName)) continue;
    double fullSeconds = reporter.Seconds(fullName, "min");
    double toolSeconds = reporter.Seconds(toolName, "min");
    ChildFigures tool = MeasureInChild("xmltv", file.path);
    std::printf(
        "%-12s %10llu %9.3f %9.3f %6.2f %12llu %11lld%s\n", file.label.c_str(),
        static_cast<unsigned long long>(file.generated.bytes), fullSeconds * 1e3, toolSeconds * 1e3,
        toolSeconds / fullSeconds, static_cast<unsigned long long>(tool.peakGrowth),
        static_cast<long long>(tool.peakGrowth) - static_cast<long long>(file.generated.bytes),
        tool.ok ? "" : "  (measurement failed)");
  }
#endif
  return 0;
}
