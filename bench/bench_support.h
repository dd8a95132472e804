// Small helpers shared by the benchmark programs.
#ifndef LISTINGS_BENCH_BENCH_SUPPORT_H
#define LISTINGS_BENCH_BENCH_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <string>

namespace listings_bench {

// The value of "--NAME=VALUE" among the arguments, or `fallback`.
inline std::string FlagValue(int argc, char** argv, const char* name, const char* fallback) {
  std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  return fallback;
}

// The floor's pass over a loaded text: the count of its line feeds.
inline std::uint64_t CountLineFeeds(const char* text, std::size_t size) {
  std::uint64_t lines = 0;
  const char* end = text + size;
  for (const char* p = text;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) !=
       nullptr;
       ++p)
    ++lines;
  return lines;
}

}  // namespace listings_bench

#endif
