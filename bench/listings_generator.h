// Writes synthetic but realistic listings files for the benchmark: a seeded
// mix of channels, titles and notes, about 70 bytes a line.
#ifndef LISTINGS_BENCH_LISTINGS_GENERATOR_H
#define LISTINGS_BENCH_LISTINGS_GENERATOR_H

#include <cstdint>
#include <string>

namespace listings_bench {

struct GeneratedFile {
  std::uint64_t bytes;
  std::uint64_t lines;
};

// Writes whole lines to `path` until at least `targetBytes` are written, each
// ended by CR LF when `crlf`, else by LF. The same seed gives the same file.
bool GenerateListingsFile(const std::string& path, std::uint64_t targetBytes, bool crlf,
                          std::uint32_t seed, GeneratedFile* result);

}  // namespace listings_bench

#endif
