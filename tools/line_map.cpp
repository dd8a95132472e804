/*
 * Splits a file's bytes into the lines an editor shows and, separately, into the records and
 * fields the library would read. The two need not agree, since CR and LF end a field just as TAB
 * does, and a record may run over several lines. ScanRecords chains SkipLineBreaksAt and
 * ScanRecordFields through one cursor; LineMap::LineOf turns an offset into a line number.
 */
#include "line_map.h"

#include <algorithm>

namespace listings_cli {

const char* LineEndName(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "LF";
    case LineEnd::kCrLf:
      return "CR LF";
    case LineEnd::kCr:
      return "CR";
    case LineEnd::kNone:
      break;
  }
  return "no line end";
}

LineMap::LineMap(const std::string& bytes) {
  std::size_t begin = 0;
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      lines_.push_back({begin, i, LineEnd::kLf});
      begin = i + 1;
    } else if (c == '\r') {
      if (i + 1 < size && bytes[i + 1] == '\n') {
        // The line's `end` is the offset of the CR. The extra step passes the LF, which would
        // otherwise end a second, empty line.
        lines_.push_back({begin, i, LineEnd::kCrLf});
        ++i;
      } else {
        lines_.push_back({begin, i, LineEnd::kCr});
      }
      begin = i + 1;
    }
  }
  if (begin < size || lines_.empty()) lines_.push_back({begin, size, LineEnd::kNone});
}

std::size_t LineMap::LineOf(std::size_t offset) const {
  // The first line beginning after `offset` follows the one that holds it.
  auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                [](std::size_t o, const Line& line) { return o < line.begin; });
  // With lines beginning at 0 and 3, offset 2 gives index 1 and offset 3 gives index 2: the
  // following line's index is the wanted line's number, counted from 1.
  std::size_t index = static_cast<std::size_t>(after - lines_.begin());
  return index == 0 ? 1 : index;
}

std::size_t TextEnd(const std::string& bytes) {
  std::size_t nul = bytes.find('\0');
  return nul == std::string::npos ? bytes.size() : nul;
}

// Both scans stop at a NUL byte, as the library's do, so neither needs to
// search for the end of the text first.

std::size_t SkipLineBreaksAt(const std::string& bytes, std::size_t offset) {
  const std::size_t size = bytes.size();
  while (offset < size && bytes[offset] == '\r') ++offset;
  while (offset < size && bytes[offset] == '\n') ++offset;
  return offset;
}

std::vector<FieldSpan> ScanRecordFields(const std::string& bytes, std::size_t offset,
                                        std::size_t* next) {
  const std::size_t size = bytes.size();
  std::vector<FieldSpan> fields;
  fields.reserve(7);
  std::size_t cursor = std::min(offset, size);
  // Seven spans come out whatever the text holds: once the cursor rests on the end or a NUL, the
  // remaining ones are empty.
  for (int i = 0; i < 7; ++i) {
    std::size_t begin = cursor;
    while (begin < size && bytes[begin] == ' ') ++begin;
    std::size_t end = begin;
    while (end < size && bytes[end] != '\t' && bytes[end] != '\r' && bytes[end] != '\n' &&
           bytes[end] != '\0')
      ++end;
    cursor = end < size && bytes[end] != '\0' ? end + 1 : end;  // a NUL is never passed
    while (end > begin && bytes[end - 1] == ' ') --end;
    fields.push_back({begin, end});
  }
  if (next != nullptr) *next = cursor;
  return fields;
}

std::vector<RecordSpan> ScanRecords(const std::string& bytes) {
  std::vector<RecordSpan> spans;
  std::size_t cursor = 0;
  for (;;) {
    std::size_t begin = SkipLineBreaksAt(bytes, cursor);
    if (begin >= bytes.size() || bytes[begin] == '\0') break;
    // At least one byte is left before the end or a NUL, so each pass moves the cursor on and the
    // loop must end.
    ScanRecordFields(bytes, begin, &cursor);
    spans.push_back({begin, cursor});
  }
  return spans;
}

}  // namespace listings_cli
