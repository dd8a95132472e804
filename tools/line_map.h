// Physical lines of a listings file, and the library's field scanning redone
// on an untouched copy of the bytes, so that offsets the library reports can
// be turned into the lines a person sees in an editor.
#ifndef LISTINGS_TOOLS_LINE_MAP_H
#define LISTINGS_TOOLS_LINE_MAP_H

#include <cstddef>
#include <string>
#include <vector>

namespace listings_cli {

enum class LineEnd { kNone, kLf, kCrLf, kCr };

// "LF", "CR LF", "CR" or "no line end".
const char* LineEndName(LineEnd end);

struct Line {
  std::size_t begin;  // offset of the first byte
  std::size_t end;    // offset of the line end (or of the end of the file)
  LineEnd ending;
};

// The lines of a whole file: LF, CR LF and a lone CR each end one. A last line
// without a line end counts; nothing after the last line end is a line.
class LineMap {
 public:
  explicit LineMap(const std::string& bytes);

  const std::vector<Line>& lines() const { return lines_; }
  // 1-based number of the line holding `offset`; an offset at or past the end
  // of the file belongs to the last line (1 for an empty file).
  std::size_t LineOf(std::size_t offset) const;

 private:
  std::vector<Line> lines_;
};

// Offset of the first NUL byte, or bytes.size(): where the library's text ends.
std::size_t TextEnd(const std::string& bytes);

// Where the library's next record starts when reading resumes at `offset`:
// past a run of CR bytes, then a run of LF bytes.
std::size_t SkipLineBreaksAt(const std::string& bytes, std::size_t offset);

// A field as the library cuts it: [begin, end) without surrounding spaces.
struct FieldSpan {
  std::size_t begin;
  std::size_t end;
};

// The seven fields of the record starting at `offset`, scanned as the library
// does: each ends at TAB, CR, LF or the end of the text and consumes its
// delimiter, except the end of the text, which stays put. *next, when given,
// receives where scanning goes on.
std::vector<FieldSpan> ScanRecordFields(const std::string& bytes, std::size_t offset,
                                        std::size_t* next = nullptr);

// The bytes one read call took for its record's fields: from its first field
// up to where the next call starts skipping line breaks.
struct RecordSpan {
  std::size_t begin;
  std::size_t end;
};

// The spans of every record of the text, as the library would read them.
std::vector<RecordSpan> ScanRecords(const std::string& bytes);

}  // namespace listings_cli

#endif
