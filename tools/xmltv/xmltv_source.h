// One listings file read for the XMLTV export: the reading loop with a thin
// adapter. Columns 1 to 3, which the library hands out no texts for, are
// cut from the tool's view when one of them is exported.
#ifndef LISTINGS_TOOLS_XMLTV_SOURCE_H
#define LISTINGS_TOOLS_XMLTV_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics.h"
#include "listings.h"
#include "input_file.h"
#include "listings_file.h"

namespace listings_cli {

class XmltvSource {
 public:
  // `input`, prepared, must outlive the source; it is read again for the
  // second pass, so a copy of standard input stays until input.Close().
  // Without `view` only the library is read (no lines, no columns 1 to 3);
  // with `first_columns` columns 1 to 3 are cut for every record.
  XmltvSource(InputFile& input, bool view, bool first_columns)
      : input_(input), view_(view || first_columns), first_columns_(first_columns) {}

  // Loads the file in the library; false with the library's text and the
  // reason.
  bool Open(std::string* failure);
  // The next record or error; false at the end of the data.
  bool Next();

  bool is_record() const { return read_.is_record; }
  const ListingsRecord& record() const { return read_.record; }
  // The current error as `check` gives it: the library's text, then what
  // was read and what is accepted.
  Diagnostic ExplainedError();
  // Columns 1 to 3 of the current record; null without `first_columns`.
  const std::string* first_columns() const { return first_columns_ ? columns_ : nullptr; }
  // The physical line of the current record.
  std::size_t line() const { return read_.line; }

  // The file's own bytes are not those the library loaded (the file
  // changed between the two reads).
  bool changed() const { return file_.changed(); }
  std::int64_t position() const { return file_.position(); }
  std::int64_t size() const { return file_.size(); }

 private:
  InputFile& input_;
  const bool view_;
  const bool first_columns_;
  ListingsFile file_;
  RecordRead read_{};
  std::string columns_[3];
};

}  // namespace listings_cli

#endif
