// One listings file read through the library, record by record, with each
// record placed on the physical line where it starts.
#ifndef LISTINGS_TOOLS_LISTINGS_FILE_H
#define LISTINGS_TOOLS_LISTINGS_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_map.h"
#include "listings.h"

namespace listings_cli {

// What one read call gave.
struct ReadResult {
  bool is_record;  // else the library's error text is in `error`
  ListingsRecord record;
  std::string error;
  std::size_t line;               // physical line of the record's first field
  std::vector<FieldSpan> fields;  // the record's seven fields in the file's bytes
  RecordSpan span;                // the bytes the call read its fields from
};

class ListingsFile {
 public:
  ListingsFile() = default;
  ~ListingsFile();
  ListingsFile(const ListingsFile&) = delete;
  ListingsFile& operator=(const ListingsFile&) = delete;

  // Loads `path` in the library and reads its bytes for the line numbers. On
  // failure returns false with the library's text (or "Couldn't read file").
  bool Open(const std::string& path, std::string* error);
  // Reads the next record; false at the end of the data.
  bool Next(ReadResult* result);

  const std::string& bytes() const { return bytes_; }
  const LineMap& lines() const { return *lines_; }
  std::int64_t position() const;
  std::int64_t size() const;

 private:
  bool open_ = false;
  std::string bytes_;
  std::unique_ptr<LineMap> lines_;
};

}  // namespace listings_cli

#endif
