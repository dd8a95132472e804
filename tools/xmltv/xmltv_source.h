// One listings file read for the XMLTV export, through the library alone.
// The file's own bytes are read only when they are needed: for the line of
// a message, and for columns 1 to 3 when one of them is exported (the
// library hands out texts only for columns 4 to 7).
#ifndef LISTINGS_TOOLS_XMLTV_SOURCE_H
#define LISTINGS_TOOLS_XMLTV_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reading/input_file.h"
#include "reading/library_rules.h"
#include "listings.h"

namespace listings_cli {

// The physical lines of a file's bytes: LF, CR LF and a lone CR each end
// one; nothing after the last line end is a line.
class LineStarts {
 public:
  explicit LineStarts(const std::string& bytes);
  // 1-based line of `offset`; an offset at or past the end belongs to the
  // last line (1 for an empty file).
  std::size_t LineOf(std::size_t offset) const;

 private:
  std::vector<std::size_t> starts_;  // offset of every line's first byte
};

// The first `count` fields of the record starting at `offset`, cut as the
// library cuts them (each ends at TAB, CR, LF, NUL or the end of the bytes,
// without the spaces around it), into texts[0..count).
void RecordFields(const std::string& bytes, std::size_t offset, std::size_t count,
                  std::string* texts);

class XmltvSource {
 public:
  // `input`, prepared, must outlive the source; it is read again for the
  // second pass, so a copy of standard input stays until input.Close(). With
  // `first_columns` the file's bytes are read at the open and columns 1 to 3
  // are cut for every record.
  XmltvSource(InputFile& input, bool first_columns)
      : input_(input), first_columns_(first_columns) {}
  ~XmltvSource();  // closes the file in the library
  XmltvSource(const XmltvSource&) = delete;
  XmltvSource& operator=(const XmltvSource&) = delete;

  // Loads the file in the library; false with the library's text and the
  // reason.
  bool Open(std::string* failure);
  // The next record or error; false at the end of the data.
  bool Next();

  bool is_record() const { return is_record_; }
  const ListingsRecord& record() const { return record_; }
  const std::string& error() const { return error_; }
  // The current error as `check` gives it: the library's text, then what
  // was read and what is accepted.
  std::string ExplainedError();
  // Columns 1 to 3 of the current record; null without `first_columns`.
  const std::string* first_columns() const { return first_columns_ ? columns_ : nullptr; }

  // Where the library started reading the current record, and the line of
  // the record whose read started at `start`.
  std::size_t start() const { return start_; }
  std::size_t line() { return LineAt(start_); }
  std::size_t LineAt(std::size_t start);

  // The file's own bytes are not those the library loaded (the file
  // changed between the two reads): lines and columns 1 to 3 may be wrong.
  bool changed() const { return changed_; }

  std::int64_t position() const;
  std::int64_t size() const;

 private:
  void LoadBytes();

  InputFile& input_;
  const bool first_columns_;
  long reads_ = 0;  // the library's line count
  bool open_ = false;
  ListingsRecord record_{};
  bool is_record_ = false;
  std::string error_;
  std::size_t start_ = 0;
  std::string columns_[3];
  bool loaded_ = false;
  bool changed_ = false;
  std::string bytes_;
  std::unique_ptr<LineStarts> lines_;
};

}  // namespace listings_cli

#endif
