// Measures a full read through the library against the floor of loading the
// same file the way the library's loader does (its open, its allocation, one
// read, one memchr pass), and reports the ratio, the cost of a record beyond
// the load, the peak memory of a full read and its allocations. For the large CR LF file it also times the floor with a plain
// and with a hinted buffer, back to back and each after a pause, which is
// what decides whether the library hints huge pages.
//
//   listings_bench [--listings_data_dir=DIR] [--listings_large_mb=N]
//                  [--listings_fresh_buffers=1] [--listings_pause_s=S]
//                  [--listings_turns=N] [benchmark flags]
//
// By default glibc keeps a freed 1 MB buffer in its heap and hands it out
// again, already in memory, to the next load of the same file. With
// --listings_fresh_buffers=1 every buffer of 128 KiB or more is mapped
// afresh, as the first load in a host's process is. --listings_pause_s=0
// leaves out the loads after a pause (3 seconds by default).
//
// The ratio of a full read to the floor moves with the machine's load when
// the two are timed minutes apart, as Google Benchmark's repetitions are.
// So each file's floor and full read are also timed by turns in the same
// process (--listings_turns, 21 by default; 0 leaves them out): a turn
// times one floor and one full read back to back, the order alternating
// from turn to turn, and the two share whatever load the turn met. The
// goal is judged on the median of the turns' ratios.
//
// Lines starting with "target:" state a figure beside its goal;
// scripts/bench.sh gathers them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "listings.h"
#include "bench_support.h"
#include "listings_generator.h"
#include "platform.h"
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

// Where the floor's buffer comes from: the library's own allocation (with
// whatever hint it gives), or plain malloc with and without a huge-page hint
// of the whole 2 MiB pages inside the block.
enum class FloorBuffer { kLibrary, kPlain, kHinted };

void* AllocateFloorBuffer(FloorBuffer kind, std::size_t bytes) {
  if (kind == FloorBuffer::kLibrary) return listings::PlatformAllocate(bytes);
  void* block = std::malloc(bytes);
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (kind == FloorBuffer::kHinted && block != nullptr && bytes >= 2 * kHugePage) {
    std::size_t misalign = reinterpret_cast<std::uintptr_t>(block) % kHugePage;
    std::size_t first = misalign == 0 ? 0 : kHugePage - misalign;
    std::size_t last = first + (bytes - first) / kHugePage * kHugePage;
    ::madvise(static_cast<char*>(block) + first, last - first, MADV_HUGEPAGE);
  }
#endif
  return block;
}

void ReleaseFloorBuffer(FloorBuffer kind, void* block) {
  if (kind == FloorBuffer::kLibrary)
    listings::PlatformRelease(block);
  else
    std::free(block);
}

// The least any reader can do with the library's loader: its open (with the
// sequential hint), one buffer of the file's size plus one, one read, one
// pass over the bytes (counting line feeds).
std::uint64_t FloorRead(const char* path, FloorBuffer kind = FloorBuffer::kLibrary) {
  listings::PlatformFile file;
  if (!listings::PlatformOpen(path, &file)) return 0;
  std::uint64_t size = 0;
  std::uint64_t lines = 0;
  char* buffer = nullptr;
  if (listings::PlatformFileSize(file, &size) && size <= INT32_MAX)
    buffer = static_cast<char*>(AllocateFloorBuffer(kind, static_cast<std::size_t>(size) + 1));
  if (buffer != nullptr) {
    if (listings::PlatformRead(file, buffer, static_cast<std::uint32_t>(size))) {
      buffer[size] = '\0';
      lines = listings_bench::CountLineFeeds(buffer, static_cast<std::size_t>(size));
    }
    benchmark::DoNotOptimize(buffer);
    ReleaseFloorBuffer(kind, buffer);
  }
  listings::PlatformClose(file);
  return lines;
}

// The core clock, from a chain of dependent additions (one cycle each on
// every x86-64 core), for reporting costs in cycles where no cycle counter
// can be read. Zero elsewhere.
double MeasureClockHz() {
#if defined(__x86_64__) && defined(__GNUC__)
  constexpr int kLoops = 2000000;  // 100 additions each
  double best = 0;
  for (int attempt = 0; attempt < 7; ++attempt) {
    std::uint64_t x = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoops; ++i) asm volatile(".rept 100\n\taddq $1, %0\n\t.endr" : "+r"(x));
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::max(best, 100.0 * kLoops / took.count());
  }
  return best;
#else
  return 0;
#endif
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
constexpr int kPauseRepetitions = 5;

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

// Registers one benchmark of `read` on `file`, timed back to back, or after
// a pause of `pauseSeconds` before every load when that is above zero.
template <typename Read>
void Register(const std::string& name, const BenchFile& file, int pauseSeconds, Read read) {
  double bytes = static_cast<double>(file.generated.bytes);
  auto* bench = benchmark::RegisterBenchmark(
      name.c_str(), [file, bytes, pauseSeconds, read](benchmark::State& state) {
        std::uint64_t count = 0;
        for (auto _ : state) {
          if (pauseSeconds > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(pauseSeconds));
            auto start = std::chrono::steady_clock::now();
            count = read(file.path.c_str());
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            state.SetIterationTime(took.count());
          } else {
            count = read(file.path.c_str());
          }
        }
        if (count == 0) state.SkipWithError("nothing read");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
        state.counters["items/s"] = benchmark::Counter(
            static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
      });
  bench->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", Fastest)
      ->ReportAggregatesOnly(true);
  if (pauseSeconds > 0)
    bench->UseManualTime()->Iterations(1)->Repetitions(kPauseRepetitions);
  else
    bench->UseRealTime()->Repetitions(kRepetitions);
}

// The record calls alone of a full read, in seconds (the open and close
// untimed): the cost of the records, the same on every platform.
double RecordLoopSeconds(const char* path) {
  if (ListingsOpenFileA(path) != 1) return 0;
  ListingsRecord record{};
  record.size = sizeof record;
  auto start = std::chrono::steady_clock::now();
  while (ListingsReadRecordA(&record) == 1 || ListingsGetLastErrorStringA()[0] != '\0')
    benchmark::DoNotOptimize(record);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ListingsCloseFile();
  return took.count();
}

std::uint64_t FullReadRecords(const char* path) {
  ReadResult result = FullRead(path);
  return result.opened ? result.records + result.errors : 0;
}

// A file's floor and full read timed by turns: per turn one of each, back
// to back, the floor first in even turns and second in odd ones.
struct TurnFigures {
  std::vector<double> floorSeconds, fullSeconds, ratios;
};

double Seconds(std::uint64_t (*read)(const char*), const char* path, std::uint64_t* count) {
  auto start = std::chrono::steady_clock::now();
  *count = read(path);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

std::uint64_t LibraryFloor(const char* path) {
  return FloorRead(path, FloorBuffer::kLibrary);
}

bool MeasureByTurns(const BenchFile& file, int turns, TurnFigures* figures) {
  // One untimed turn first: the file in the page cache, the heap settled.
  LibraryFloor(file.path.c_str());
  FullReadRecords(file.path.c_str());
  for (int turn = 0; turn < turns; ++turn) {
    std::uint64_t lines = 0, records = 0;
    double floorSeconds, fullSeconds;
    if (turn % 2 == 0) {
      floorSeconds = Seconds(LibraryFloor, file.path.c_str(), &lines);
      fullSeconds = Seconds(FullReadRecords, file.path.c_str(), &records);
    } else {
      fullSeconds = Seconds(FullReadRecords, file.path.c_str(), &records);
      floorSeconds = Seconds(LibraryFloor, file.path.c_str(), &lines);
    }
    if (lines == 0 || records == 0) return false;
    figures->floorSeconds.push_back(floorSeconds);
    figures->fullSeconds.push_back(fullSeconds);
    figures->ratios.push_back(fullSeconds / floorSeconds);
  }
  return turns > 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One figure beside its goal; `met` says whether it is reached (for the
// huge-page hint, whether the hint is not slower).
void PrintTarget(const char* what, const std::string& figure, const char* goal, bool met) {
  std::printf("target: %-44s %-34s %-24s %s\n", what, figure.c_str(), goal,
              met ? "met" : "NOT MET");
}

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string child = TakeFlag(argc, argv, "listings_child", "");
  if (!child.empty()) return argc == 2 ? ChildMeasure(child, argv[1]) : 2;

  std::string dataDir = TakeFlag(argc, argv, "listings_data_dir", "/tmp/listings-bench");
  std::uint64_t largeMb =
      std::strtoull(TakeFlag(argc, argv, "listings_large_mb", "200").c_str(), nullptr, 10);
  bool freshBuffers = TakeFlag(argc, argv, "listings_fresh_buffers", "0") == "1";
  int pauseSeconds = std::atoi(TakeFlag(argc, argv, "listings_pause_s", "3").c_str());
  int turns = std::atoi(TakeFlag(argc, argv, "listings_turns", "21").c_str());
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
  const BenchFile& small = files[1];  // 1 MB, CR LF
  const BenchFile& large = files[3];  // large, CR LF

  auto floorWith = [](FloorBuffer kind) {
    return [kind](const char* path) { return FloorRead(path, kind); };
  };
  for (const BenchFile& file : files) {
    Register("Floor/" + file.label, file, 0, floorWith(FloorBuffer::kLibrary));
    Register("FullRead/" + file.label, file, 0, FullReadRecords);
  }
  benchmark::RegisterBenchmark(("RecordLoop/" + small.label).c_str(),
                               [small](benchmark::State& state) {
                                 for (auto _ : state)
                                   state.SetIterationTime(RecordLoopSeconds(small.path.c_str()));
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions)
      ->ComputeStatistics("min", Fastest)
      ->ReportAggregatesOnly(true);
  Register("FloorPlain/" + large.label, large, 0, floorWith(FloorBuffer::kPlain));
  Register("FloorHinted/" + large.label, large, 0, floorWith(FloorBuffer::kHinted));
  if (pauseSeconds > 0) {
    std::string after = "AfterPause/";
    Register(after + "FloorPlain/" + large.label, large, pauseSeconds,
             floorWith(FloorBuffer::kPlain));
    Register(after + "FloorHinted/" + large.label, large, pauseSeconds,
             floorWith(FloorBuffer::kHinted));
    Register(after + "Floor/" + large.label, large, pauseSeconds, floorWith(FloorBuffer::kLibrary));
    Register(after + "FullRead/" + large.label, large, pauseSeconds, FullReadRecords);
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
  std::map<std::string, ChildFigures> children;
  for (const BenchFile& file : files) {
    std::string floorName = "Floor/" + file.label, fullName = "FullRead/" + file.label;
    if (!reporter.Has(floorName) || !reporter.Has(fullName)) continue;
    double floorSeconds = reporter.Seconds(floorName, "min");
    double fullSeconds = reporter.Seconds(fullName, "min");
    double medianRatio =
        reporter.Seconds(fullName, "median") / reporter.Seconds(floorName, "median");
    ChildFigures full = MeasureInChild("full", file.path);
    children[file.label] = full;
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

  // The huge-page hint, on the large CR LF file: the floor with a plain and
  // with a hinted buffer, back to back (the fastest load) and after a pause
  // (the median load: each stands for a host's single load after idling, and
  // the fastest would hide the ones the pause slows).
  std::string plain = "FloorPlain/" + large.label, hinted = "FloorHinted/" + large.label;
  if (reporter.Has(plain) && reporter.Has(hinted)) {
    std::printf(
        "\nHuge-page hint, floor of %s (fastest of %d back to back; median of %d, each after "
        "a pause of %d s):\n",
        large.label.c_str(), kRepetitions, kPauseRepetitions, pauseSeconds);
    std::printf("%-14s %10s %10s %10s %10s\n", "load", "plain ms", "hinted ms", "library ms",
                "full ms");
    for (std::string prefix : {std::string(), std::string("AfterPause/")}) {
      if (!reporter.Has(prefix + plain) || !reporter.Has(prefix + hinted)) continue;
      const char* statistic = prefix.empty() ? "min" : "median";
      auto ms = [&](const std::string& name) {
        return reporter.Has(prefix + name) ? reporter.Seconds(prefix + name, statistic) * 1e3 : 0.0;
      };
      std::printf("%-14s %10.2f %10.2f %10.2f %10.2f\n",
                  prefix.empty() ? "back to back" : "after a pause", ms(plain), ms(hinted),
                  ms("Floor/" + large.label), ms("FullRead/" + large.label));
      PrintTarget(
          (std::string("huge-page hint, ") + (prefix.empty() ? "back to back" : "after a pause"))
              .c_str(),
          Format("plain %.1f ms, hinted %.1f ms", ms(plain), ms(hinted)), "keep only if not slower",
          ms(hinted) <= ms(plain));
    }
  }

  std::printf("\n");
  std::string floorSmall = "Floor/" + small.label, fullSmall = "FullRead/" + small.label;
  if (reporter.Has(floorSmall) && reporter.Has(fullSmall)) {
    double floorSeconds = reporter.Seconds(floorSmall, "min");
    double fullSeconds = reporter.Seconds(fullSmall, "min");
    if (freshBuffers) {
      double ratio = fullSeconds / floorSeconds;
      PrintTarget((small.label + " full read / floor, fresh buffers").c_str(),
                  Format("%.3f (%.3f / %.3f ms)", ratio, fullSeconds * 1e3, floorSeconds * 1e3),
                  "<= 1.25", ratio <= 1.25);
    } else {
      double ns = (fullSeconds - floorSeconds) * 1e9 / static_cast<double>(small.generated.lines);
      double hz = MeasureClockHz();
      PrintTarget((small.label + " cost per record beyond the load, x86-64").c_str(),
                  hz > 0 ? Format("%.1f cycles, %.1f ns at %.2f GHz", ns * hz / 1e9, ns, hz / 1e9)
                         : Format("%.1f ns", ns),
                  "<= 85 cycles", hz > 0 && ns * hz / 1e9 <= 85);
    }
  }
  std::string loopSmall = "RecordLoop/" + small.label;
  if (!freshBuffers && reporter.Has(loopSmall)) {
    double ns =
        reporter.Seconds(loopSmall, "min") * 1e9 / static_cast<double>(small.generated.lines);
    std::printf("record-loop-ns: %.2f\n", ns);
    std::printf("%s: the record calls alone, %.1f ns a record\n", small.label.c_str(), ns);
  }
  // The large files' full read against the floor: from the separate runs
  // above (the fastest of each, minutes apart), and by turns.
  std::string floorLarge = "Floor/" + large.label, fullLarge = "FullRead/" + large.label;
  if (!freshBuffers && reporter.Has(floorLarge) && reporter.Has(fullLarge)) {
    double ratio = reporter.Seconds(fullLarge, "min") / reporter.Seconds(floorLarge, "min");
    PrintTarget((large.label + " full read / fair floor, separate runs").c_str(),
                Format("%.3f (%.1f / %.1f ms)", ratio, reporter.Seconds(fullLarge, "min") * 1e3,
                       reporter.Seconds(floorLarge, "min") * 1e3),
                "<= 1.30", ratio <= 1.30);
  }
  if (!freshBuffers && turns > 0) {
    std::printf(
        "\nFloor and full read by turns: %d turns in this process, each a floor and a full\n"
        "read back to back, the order alternating; fastest of each, and the turns' ratios\n"
        "(beside them the ratio of the fastest of the separate runs above)\n",
        turns);
    std::printf("%-12s %9s %9s %8s %8s %8s %8s %9s\n", "file", "floor ms", "full ms", "fastest",
                "median", "lowest", "highest", "separate");
    for (const BenchFile& file : files) {
      TurnFigures figures;
      if (!MeasureByTurns(file, turns, &figures)) {
        std::printf("%-12s  (nothing read)\n", file.label.c_str());
        continue;
      }
      double floorSeconds = Fastest(figures.floorSeconds);
      double fullSeconds = Fastest(figures.fullSeconds);
      double median = Median(figures.ratios);
      std::string floorName = "Floor/" + file.label, fullName = "FullRead/" + file.label;
      std::string separate = "-";
      if (reporter.Has(floorName) && reporter.Has(fullName))
        separate =
            Format("%.3f", reporter.Seconds(fullName, "min") / reporter.Seconds(floorName, "min"));
      std::printf("%-12s %9.3f %9.3f %8.3f %8.3f %8.3f %8.3f %9s\n", file.label.c_str(),
                  floorSeconds * 1e3, fullSeconds * 1e3, fullSeconds / floorSeconds, median,
                  *std::min_element(figures.ratios.begin(), figures.ratios.end()),
                  *std::max_element(figures.ratios.begin(), figures.ratios.end()),
                  separate.c_str());
      if (file.generated.bytes >= large.generated.bytes)
        PrintTarget((file.label + " full read / fair floor, by turns").c_str(),
                    Format("%.3f (median; fastest %.3f)", median, fullSeconds / floorSeconds),
                    "<= 1.30", median <= 1.30);
    }
  }
  if (children.count(large.label) != 0 && children[large.label].ok) {
    const ChildFigures& full = children[large.label];
    double over = static_cast<double>(full.peakGrowth) - static_cast<double>(large.generated.bytes);
    PrintTarget((large.label + " peak memory beyond the file").c_str(),
                Format("%.0f KiB", over / 1024), "<= 2048 KiB", over <= 2.0 * 1024 * 1024);
    PrintTarget((large.label + " allocations in a full read").c_str(),
                Format("%.0f for %.0f records", static_cast<double>(full.allocations),
                       static_cast<double>(full.records)),
                "1 (none per record)", full.allocations <= 1);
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
    if (&file == &large)
      PrintTarget((large.label + " XMLTV export / full read").c_str(),
                  Format("%.2f", toolSeconds / fullSeconds), "at most 5",
                  toolSeconds / fullSeconds <= 5);
  }
#endif
  return 0;
}
