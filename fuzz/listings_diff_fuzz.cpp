// Differential fuzz target: each input is a whole file, read through the
// library and through the reference reader; any difference is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "differential.h"
#include "posix_seam.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static seam::Seam* const s = new seam::Seam();  // for the whole run
  std::string file(reinterpret_cast<const char*>(data), size);
  unsigned sizeSeed = size != 0 ? data[size - 1] : 0;
  std::string diff = differential::Compare(*s, file, sizeSeed);
  if (!diff.empty()) {
    std::fprintf(stderr, "library and reference differ: %s\n", diff.c_str());
    std::abort();
  }
  return 0;
}
