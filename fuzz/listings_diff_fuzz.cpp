// Differential fuzz target: each input is a whole file, cut into fields by
// the library's scanners (with one 64-bit mask and with two 32-bit masks, as
// 32-bit builds have it) and read record by record by its record reader, and
// all compared with the reference reader step by step; any difference is a
// finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "differential.h"
#include "field_scanner.h"
#include "posix_seam.h"
#include "reader_state.h"
#include "reference_reader.h"

namespace {

[[noreturn]] void Finding(const char* what, std::size_t offset) {
  std::fprintf(stderr, "scanner and reference differ: %s at offset %zu\n", what, offset);
  std::abort();
}

// Cuts the text as the record reader does (a scanner for each record, going
// on with the marks the last one left: SkipLineBreaks, then seven fields)
// and with the reference, and compares fields, cursors and every byte of the
// text after each step. `limit` is the end of the copy's memory, as for a
// loaded file.
template <typename Scanner>
void CompareScanner(const std::uint8_t* data, std::size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  std::vector<char> fast(file.begin(), file.end());
  fast.push_back('\0');
  reference::Reader reference;
  reference.Open(file);
  char* fastCursor = fast.data();
  const char* limit = fast.data() + fast.size();
  auto check = [&](const char* what) {
    std::size_t offset = static_cast<std::size_t>(fastCursor - fast.data());
    if (offset != reference.position()) Finding(what, offset);
    if (std::memcmp(fast.data(), reference.bytes().data(), fast.size()) != 0)
      Finding("buffer contents", offset);
  };
  typename Scanner::Marks marks;
  for (bool first = true;; first = false) {
    Scanner scanner = first ? Scanner(fastCursor, limit) : Scanner(fastCursor, limit, marks);
    bool fastLeft = scanner.SkipLineBreaks();
    fastCursor = scanner.cursor();
    if (fastLeft != reference.SkipLineBreaks()) Finding("text left", 0);
    check("cursor after line breaks");
    if (!fastLeft) return;
    for (int field = 0; field < 7; ++field) {
      char* fastValue = scanner.NextField();
      fastCursor = scanner.cursor();
      reference::Field want = reference.NextField();
      std::size_t start = static_cast<std::size_t>(fastValue - fast.data());
      if (start != want.start) Finding("field start", start);
      check("cursor after field");
    }
    marks = scanner.marks();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static seam::Seam* const s = new seam::Seam();  // for the whole run
  static listings::ReaderState* const state = new listings::ReaderState{};
  CompareScanner<listings::BasicFieldScanner<std::uint64_t>>(data, size);
  CompareScanner<listings::BasicFieldScanner<std::uint32_t>>(data, size);
  std::string file(reinterpret_cast<const char*>(data), size);
  unsigned sizeSeed = size != 0 ? data[size - 1] : 0;
  s->ResetCounters();  // keeps the call trace from growing over many files
  s->ServeFromMemory(file);
  std::string diff = differential::Compare(*state, seam::kMemoryPath, file, sizeSeed);
  if (!diff.empty()) {
    std::fprintf(stderr, "library and reference differ: %s\n", diff.c_str());
    std::abort();
  }
  return 0;
}
