// Times full reads through listings.dll against the floor of loading the
// same file as the DLL's loader does (CreateFileA with the sequential hint,
// GetFileSize, one malloc of the size plus one, one ReadFile, one memchr
// pass), and reports the ratio, the cost of a record beyond the load and
// the time of the record calls alone (the open and close untimed). A
// Windows program; scripts/bench-win32.sh runs it under Wine.
//
//   listings_dll_bench [--data-dir=DIR] [--large-mb=N] [--cost-64=NS]
//
// DIR (default: the current directory) receives the generated files, the
// same as the Linux benchmark's. --cost-64 gives the 64-bit DLL's time of
// the record calls per record in ns, for the ratio of the two. Lines
// starting with "target:" state a figure beside its goal.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listings.h"
#include "bench_support.h"
#include "listings_generator.h"

namespace {

constexpr int kRepetitions = 7;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Open, every record (going on after a bad one), close; the number of calls
// that gave a record or an error.
std::uint64_t FullRead(const char* path) {
  if (ListingsOpenFileA(path) != 1) return 0;
  ListingsRecord record;
  std::memset(&record, 0, sizeof record);
  record.size = sizeof record;
  std::uint64_t count = 0;
  while (ListingsReadRecordA(&record) == 1 || ListingsGetLastErrorStringA()[0] != '\0') ++count;
  ListingsCloseFile();
  return count;
}

// The least any reader can do with the DLL's way of loading: the line feeds
// of the file, counted after loading it whole.
std::uint64_t FloorRead(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::uint64_t lines = 0;
  DWORD size = GetFileSize(file, nullptr);
  char* buffer = size != INVALID_FILE_SIZE ? static_cast<char*>(std::malloc(size + 1)) : nullptr;
  DWORD got = 0;
  if (buffer != nullptr && ReadFile(file, buffer, size, &got, nullptr) && got == size) {
    buffer[size] = '\0';
    lines = listings_bench::CountLineFeeds(buffer, static_cast<std::size_t>(size));
  }
  std::free(buffer);
  CloseHandle(file);
  return lines;
}

struct Timing {
  double floorSeconds = 1e30;
  double fullSeconds = 1e30;
  double recordLoopSeconds = 1e30;  // the record calls alone
  std::uint64_t records = 0;
};

// The record calls alone of a full read (the open and close untimed).
double RecordLoopSeconds(const char* path) {
  if (ListingsOpenFileA(path) != 1) return 1e30;
  ListingsRecord record;
  std::memset(&record, 0, sizeof record);
  record.size = sizeof record;
  double start = Now();
  while (ListingsReadRecordA(&record) == 1 || ListingsGetLastErrorStringA()[0] != '\0') {
  }
  double took = Now() - start;
  ListingsCloseFile();
  return took;
}

// The fastest of kRepetitions for each, the floor and the full read taking
// turns; a repetition's time is the mean of `loads` loads.
Timing Measure(const std::string& path, int loads) {
  Timing timing;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    double start = Now();
    for (int i = 0; i < loads; ++i) FloorRead(path.c_str());
    timing.floorSeconds = std::min(timing.floorSeconds, (Now() - start) / loads);
    start = Now();
    for (int i = 0; i < loads; ++i) timing.records = FullRead(path.c_str());
    timing.fullSeconds = std::min(timing.fullSeconds, (Now() - start) / loads);
    double loop = 0;
    for (int i = 0; i < loads; ++i) loop += RecordLoopSeconds(path.c_str());
    timing.recordLoopSeconds = std::min(timing.recordLoopSeconds, loop / loads);
  }
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = listings_bench::FlagValue(argc, argv, "data-dir", ".");
  unsigned long long largeMb =
      std::strtoull(listings_bench::FlagValue(argc, argv, "large-mb", "200").c_str(), nullptr, 10);
  double cost64 = std::atof(listings_bench::FlagValue(argc, argv, "cost-64", "0").c_str());

  std::printf("listings.dll (%d-bit) against a CreateFileA/ReadFile floor; fastest of %d\n",
              static_cast<int>(sizeof(void*) * 8), kRepetitions);
  std::printf("%-12s %10s %9s %9s %6s %9s %11s %15s %15s\n", "file", "bytes", "floor ms", "full ms",
              "ratio", "full MB/s", "records/s", "ns/rec beyond", "ns/rec calls");
  double smallLoop = 0;
  const unsigned long long kMb = 1000 * 1000;
  for (unsigned long long mb : {1ull, largeMb}) {
    for (bool crlf : {false, true}) {
      std::string label = std::string(crlf ? "crlf-" : "lf-") + std::to_string(mb) + "MB";
      std::string path = dir + "/" + label + ".tsv";
      listings_bench::GeneratedFile generated;
      if (!listings_bench::GenerateListingsFile(path, mb * kMb, crlf, 20010201u, &generated)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      Timing timing = Measure(path, mb == 1 ? 100 : 1);
      if (timing.records != generated.lines) {
        std::fprintf(stderr, "%s: %llu records read, %llu lines written\n", path.c_str(),
                     static_cast<unsigned long long>(timing.records),
                     static_cast<unsigned long long>(generated.lines));
        return 1;
      }
      const double lines = static_cast<double>(generated.lines);
      double beyond = (timing.fullSeconds - timing.floorSeconds) * 1e9 / lines;
      double loop = timing.recordLoopSeconds * 1e9 / lines;
      if (mb == 1 && crlf) smallLoop = loop;
      std::printf("%-12s %10llu %9.3f %9.3f %6.3f %9.1f %11.0f %15.1f %15.1f\n", label.c_str(),
                  static_cast<unsigned long long>(generated.bytes), timing.floorSeconds * 1e3,
                  timing.fullSeconds * 1e3, timing.fullSeconds / timing.floorSeconds,
                  static_cast<double>(generated.bytes) / timing.fullSeconds / 1e6,
                  lines / timing.fullSeconds, beyond, loop);
      DeleteFileA(path.c_str());
    }
  }
  std::printf("record-loop-ns-%d: %.2f\n", static_cast<int>(sizeof(void*) * 8), smallLoop);
  if (cost64 > 0) {
    double ratio = smallLoop / cost64;
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.2f (%.1f / %.1f ns)", ratio, smallLoop, cost64);
    std::printf("target: %-44s %-34s %-24s %s\n", "crlf-1MB record calls, 32-bit / 64-bit DLL",
                figure, "<= 1.25", ratio <= 1.25 ? "met" : "NOT MET");
  }
  return 0;
}
