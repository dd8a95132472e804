// Differential fuzz target: each input is a whole file, read through the
// library and through the reference reader, and cut into fields by the fast
// scanner and by the byte-at-a-time one; any difference is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "differential.h"
#include "field_scanner.h"
#include "posix_seam.h"

namespace {

[[noreturn]] void Finding(const char* what, std::size_t offset) {
  std::fprintf(stderr, "fast and simple scanner differ: %s at offset %zu\n", what, offset);
  std::abort();
}

// Cuts the text as the record reader does (a fresh FieldScanner for each
// record: SkipLineBreaks, then seven fields) and with the simple functions,
// and compares fields, cursors and every byte of the two copies after each
// step. `limit` is the end of the copy's memory, as for a loaded file.
void CompareScanners(const std::uint8_t* data, std::size_t size) {
  std::vector<char> fast(data, data + size), simple(data, data + size);
  fast.push_back('\0');
  simple.push_back('\0');
  char* fastCursor = fast.data();
  char* simpleCursor = simple.data();
  const char* limit = fast.data() + fast.size();
  auto check = [&](const char* what) {
    std::size_t offset = static_cast<std::size_t>(fastCursor - fast.data());
    if (offset != static_cast<std::size_t>(simpleCursor - simple.data())) Finding(what, offset);
    if (fast != simple) Finding("buffer contents", offset);
  };
  for (;;) {
    listings::FieldScanner scanner(fastCursor, limit);
    bool fastLeft = scanner.SkipLineBreaks();
    fastCursor = scanner.cursor();
    bool simpleLeft = listings::SkipLineBreaksSimple(simpleCursor);
    if (fastLeft != simpleLeft) Finding("text left", 0);
    check("cursor after line breaks");
    if (!fastLeft) return;
    for (int field = 0; field < 7; ++field) {
      char* fastValue = scanner.NextField();
      fastCursor = scanner.cursor();
      char* simpleValue = listings::NextFieldSimple(simpleCursor);
      if (fastValue - fast.data() != simpleValue - simple.data())
        Finding("field start", static_cast<std::size_t>(fastValue - fast.data()));
      check("cursor after field");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static seam::Seam* const s = new seam::Seam();  // for the whole run
  CompareScanners(data, size);
  std::string file(reinterpret_cast<const char*>(data), size);
  unsigned sizeSeed = size != 0 ? data[size - 1] : 0;
  std::string diff = differential::Compare(*s, file, sizeSeed);
  if (!diff.empty()) {
    std::fprintf(stderr, "library and reference differ: %s\n", diff.c_str());
    std::abort();
  }
  return 0;
}
