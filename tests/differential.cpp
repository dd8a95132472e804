/*
 * Runs the library and the reference reader in lockstep over the same bytes and describes their
 * first disagreement, or returns an empty string. Compare serves the file through the seam, opens
 * both readers and gives each one read per turn with the same record size. The library's record
 * starts out filled with a sentinel byte, and Expected builds the record that should result, so a
 * stray write shows up as well as a wrong value. Texts are checked through their pointers before
 * the records are compared byte by byte.
 */
#include "differential.h"

#include <cstring>
#include <sstream>

#include "listings.h"
#include "reader_state.h"
#include "reference_reader.h"

namespace differential {

const std::uint32_t kRecordSizes[] = {sizeof(ListingsRecord), 64, 65, 0, 116, 0xFFFFFFFFu, 1, 63};
const int kRecordSizeCount = sizeof kRecordSizes / sizeof kRecordSizes[0];

namespace {

constexpr unsigned char kSentinel = 0xA5;

// True when `p` points into the loaded text, at or before its final NUL.
bool InBuffer(const char* p) {
  const char* begin = listings::g_state.buffer;
  return begin != nullptr && p != nullptr && p >= begin && p <= begin + listings::g_state.fileSize;
}

std::string CheckText(const char* name, const char* got, const std::string& want) {
  // The range check comes first because the comparison below reads the pointer as a C string.
  if (!InBuffer(got)) return std::string(name) + " points outside the loaded text";
  if (want != got) return std::string(name) + " is \"" + got + "\", expected \"" + want + "\"";
  return "";
}

// The record as the reference says the library must leave it.
ListingsRecord Expected(std::uint32_t size, const reference::Outcome& o,
                        const ListingsRecord& got) {
  ListingsRecord e;
  // Whatever the reference does not flag as written keeps the sentinel, so the library must have
  // left those bytes alone.
  std::memset(&e, kSentinel, sizeof e);
  e.size = size;
  if (o.wroteLineNumber) e.lineNumber = o.lineNumber;
  if (o.wroteDate) {
    e.start.wDay = o.day;
    e.start.wMonth = o.month;
    e.start.wYear = o.year;
  }
  if (o.wroteTime) {
    e.start.wHour = o.hour;
    e.start.wMinute = o.minute;
    e.duration = o.duration;
  }
  // Without this flag the four pointers must still hold the sentinel. With it, Compare has already
  // checked the strings, so copying the pointers makes their bytes match.
  if (o.wroteTexts) {
    // The texts are compared as strings; their addresses are the library's.
    e.column4Text = got.column4Text;
    e.column5Text = got.column5Text;
    e.column6Text = got.column6Text;
    e.column7Text = got.column7Text;
  }
  return e;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // The backslash is escaped too, which keeps the output unambiguous: a tab becomes \x09 and a
    // backslash \x5C.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string Compare(seam::Seam& seam, const std::string& file, unsigned sizeSeed) {
  seam.ResetCounters();  // keeps the call trace from growing over many files
  seam.ServeFromMemory(file);
  reference::Reader ref;
  ref.Open(file);
  std::ostringstream where;
  where << " (file \"" << Escaped(file.substr(0, 200)) << "\"";
  if (ListingsOpenFileA(seam::kMemoryPath) != 1) return "open failed" + where.str() + ")";
  if (ListingsGetMaxSize() != static_cast<std::int32_t>(file.size()))
    return "wrong size" + where.str() + ")";

  // Reading goes on until three calls have reported the end, to check that the end stays stable.
  int afterEnd = 0;
  for (unsigned call = 1; afterEnd < 3; ++call) {
    // With sizeSeed 0 the first call takes index 1, size 64, and the eighth wraps round to index
    // 0.
    std::uint32_t size = kRecordSizes[(call + sizeSeed) % kRecordSizeCount];
    ListingsRecord got;
    std::memset(&got, kSentinel, sizeof got);
    got.size = size;
    int result = ListingsReadRecordA(&got);
    std::string error = ListingsGetLastErrorStringA();
    std::size_t position = static_cast<std::size_t>(ListingsGetCurrentPosition());
    reference::Outcome want = ref.Read(size);

    std::ostringstream diff;
    if (result != want.result) {
      diff << "result " << result << ", expected " << want.result;
    } else if (error != want.error) {
      diff << "error \"" << error << "\", expected \"" << want.error << "\"";
    } else if (position != want.position) {
      diff << "position " << position << ", expected " << want.position;
    } else if (want.wroteTexts) {
      std::string bad = CheckText("column4Text", got.column4Text, want.column4);
      if (bad.empty()) bad = CheckText("column5Text", got.column5Text, want.column5);
      if (bad.empty()) bad = CheckText("column6Text", got.column6Text, want.column6);
      if (bad.empty()) bad = CheckText("column7Text", got.column7Text, want.column7);
      diff << bad;
    }
    // Bytes are compared only once result, error, position and texts agree, so the message names
    // the most telling difference.
    if (diff.str().empty()) {
      ListingsRecord e = Expected(size, want, got);
      const unsigned char* g = reinterpret_cast<const unsigned char*>(&got);
      const unsigned char* x = reinterpret_cast<const unsigned char*>(&e);
      for (std::size_t i = 0; i < sizeof got; ++i) {
        if (g[i] != x[i]) {
          diff << "record byte " << i << " is " << int{g[i]} << ", expected " << int{x[i]};
          break;
        }
      }
    }
    if (!diff.str().empty()) {
      ListingsCloseFile();
      return "call " + std::to_string(call) + " (size " + std::to_string(size) +
             "): " + diff.str() + where.str() + ")";
    }
    // A rejected record also returns 0 but has an error text, so it does not count as the end.
    if (result == 0 && error.empty()) ++afterEnd;
  }
  ListingsCloseFile();
  return "";
}

}  // namespace differential
