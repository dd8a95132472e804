/*
 * Drives the library and the reference over the same bytes in lockstep, giving both the same
 * record size on each call. A call is checked in stages: result, error text, position and column
 * texts first, then the record byte by byte, then the loaded buffer. A stage runs only while the
 * earlier ones found nothing, and the first difference ends the loop. The record stage builds its
 * expectation from the same sentinel the library was given, so a stray write shows up as well as a
 * missing one.
 */
#include "differential.h"

#include <cstring>
#include <sstream>

#include "listings.h"
#include "reference_reader.h"
#include "sentinel_record.h"
#include "text_escape.h"

namespace differential {

// Sizes above 64 get the line number written. 0xFFFFFFFF has to count as large, though a signed
// comparison would take it for -1.
const std::uint32_t kRecordSizes[] = {sizeof(ListingsRecord), 64, 65, 0, 116, 0xFFFFFFFFu, 1, 63};
const int kRecordSizeCount = sizeof kRecordSizes / sizeof kRecordSizes[0];

namespace {

// True when `p` points into the loaded text, at or before its final NUL.
bool InBuffer(const listings::ReaderState& state, const char* p) {
  const char* begin = state.buffer;
  // The end itself counts as inside, because an empty last column can point at the closing NUL.
  return begin != nullptr && p != nullptr && p >= begin && p <= begin + state.fileSize;
}

std::string CheckText(const listings::ReaderState& state, const char* name, const char* got,
                      const std::string& want) {
  // The range is checked first, since the comparison reads through the pointer.
  if (!InBuffer(state, got)) return std::string(name) + " points outside the loaded text";
  if (want != got) return std::string(name) + " is \"" + got + "\", expected \"" + want + "\"";
  return "";
}

// The record as the reference says the library must leave it.
ListingsRecord Expected(std::uint32_t size, const reference::Outcome& o,
                        const ListingsRecord& got) {
  // Fields the reference did not write keep the sentinel: after an invalid month the date is set,
  // but time, duration and texts are untouched.
  ListingsRecord e = listings_test::SentinelRecord(size);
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
  if (o.wroteTexts) {
    // The texts are compared as strings; their addresses are the library's.
    e.column4Text = got.column4Text;
    e.column5Text = got.column5Text;
    e.column6Text = got.column6Text;
    e.column7Text = got.column7Text;
  }
  return e;
}

}  // namespace

std::string Compare(listings::ReaderState& state, const std::string& path, const std::string& file,
                    unsigned sizeSeed) {
  reference::Reader ref;
  ref.Open(file);
  const std::string where = " (file \"" + listings_test::Escaped(file.substr(0, 200)) + "\")";
  if (!listings::LoadFile(state, path.c_str())) return "load failed" + where;
  if (state.fileSize != static_cast<std::int32_t>(file.size())) return "wrong size" + where;

  std::string found;
  int afterEnd = 0;
  // Reading goes on until the end has been reported three times, which shows that it stays the
  // end.
  for (unsigned call = 1; afterEnd < 3 && found.empty(); ++call) {
    // The call number starts at 1, so seed 0 begins with size 64, then 65, then 0.
    std::uint32_t size = kRecordSizes[(call + sizeSeed) % kRecordSizeCount];
    ListingsRecord got = listings_test::SentinelRecord(size);
    int result = listings::ReadRecord(state, &got);
    std::string error = listings::ErrorText(state);
    std::size_t position = static_cast<std::size_t>(listings::CurrentPosition(state));
    reference::Outcome want = ref.Read(size);

    std::ostringstream diff;
    if (result != want.result) {
      diff << "result " << result << ", expected " << want.result;
    } else if (error != want.error) {
      diff << "error \"" << error << "\", expected \"" << want.error << "\"";
    } else if (position != want.position) {
      diff << "position " << position << ", expected " << want.position;
    } else if (want.wroteTexts) {
      std::string bad = CheckText(state, "column4Text", got.column4Text, want.column4);
      if (bad.empty()) bad = CheckText(state, "column5Text", got.column5Text, want.column5);
      if (bad.empty()) bad = CheckText(state, "column6Text", got.column6Text, want.column6);
      if (bad.empty()) bad = CheckText(state, "column7Text", got.column7Text, want.column7);
      diff << bad;
    }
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
    if (diff.str().empty()) {
      // These bytes include the closing NUL and the delimiters overwritten with NUL, so a write in
      // the wrong place is found even when the texts agree.
      const std::string& bytes = ref.bytes();
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (state.buffer[i] != bytes[i]) {
          diff << "loaded byte " << i << " is \""
               << listings_test::Escaped(std::string(1, state.buffer[i])) << "\", expected \""
               << listings_test::Escaped(std::string(1, bytes[i])) << "\"";
          break;
        }
      }
    }
    if (!diff.str().empty()) {
      found = "call " + std::to_string(call) + " (size " + std::to_string(size) +
              "): " + diff.str() + where;
    }
    if (result == 0 && error.empty()) ++afterEnd;
  }
  listings::ReleaseAll(state);
  return found;
}

}  // namespace differential
