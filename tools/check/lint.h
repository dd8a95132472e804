// What check says about a file beyond the library's own errors (their
// reading is in reading/record_errors.h): warnings about what the library
// accepts but reads wrongly, or without a word.
#ifndef LISTINGS_TOOLS_LINT_H
#define LISTINGS_TOOLS_LINT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "library_rules.h"
#include "listings_file.h"
#include "value_memo.h"
#include "written_values.h"

namespace listings_cli {

// The texts of a file beyond ASCII, told once for the file: how many cells
// are UTF-8, the first of them, and whether any text is not UTF-8.
struct TextTally {
  std::size_t utf8_cells = 0;
  std::size_t first_line = 0;
  std::string first_text;
  bool not_utf8 = false;
};

// Warnings about an accepted record, each on the line of its field; with a
// tally, UTF-8 texts are counted there instead of warned about one by one.
// Without `messages` (check -q shows none) the time's warning, the one of
// every line of some files, comes without its text. With `memo`, the time's
// warning text is worked out once per distinct time written (under the one
// set of conventions of a file).
void LintRecord(const RecordRead& read, const std::string_view* fields, ListingsFile& file,
                DiagnosticList* out, TextTally* tally = nullptr,
                const ValueConventions& conventions = ValueConventions(), bool messages = true,
                ValueMemo<std::string>* memo = nullptr);
// The common date, which needs no closer look: three runs of one to four
// ASCII digits between single slashes, nothing else.
bool PlainDate(std::string_view date);
// Whether an accepted record is the common clean one, of which neither
// LintRecord nor AdviseCells has anything to say: ASCII, a date of three
// runs of digits that the calendar has, an HHMM time, a length of digits,
// no cell that opens with a quote, and not at the end of the file (`size`).
// One cheap test in place of theirs; the tests hold the two alike. With
// `seen`, a date that repeats the last one cleared is not looked at again.
class PlainDateSeen {
 public:
  bool Same(std::string_view date) const;
  void Keep(std::string_view date);  // a date of 8 to 16 bytes, else nothing

 private:
  std::uint64_t low_ = 0, high_ = 0;  // its first and last eight bytes
  std::size_t size_ = 0;              // 0: none
};
bool PlainRecord(const RecordRead& read, const std::string_view* fields, std::int64_t size,
                 PlainDateSeen* seen = nullptr);
// The same for the texts (columns 4 to 7) alone: of a record with an error too.
void LintTexts(const RecordRead& read, const std::string_view* fields, ListingsFile& file,
               DiagnosticList* out, TextTally* tally);
// check's one warning on a file's UTF-8 texts, at its end; false when it
// has none. `fix_name` is the file's name as a command line gives it.
bool TextTallyWarning(const TextTally& tally, Diagnostic* warning);

// Warnings about the lines themselves, fed one line at a time, in order;
// then the notes that name a cause behind several of them.
class LineLint {
 public:
  // `first_bytes` are the file's first three bytes (for a byte-order mark),
  // `size` its length.
  void Check(const Line& line, const std::string& first_bytes, std::size_t size,
             DiagnosticList* out);
  void Notes(DiagnosticList* out) const;

 private:
  LineEnd first_end_ = LineEnd::kNone;
  bool mixed_reported_ = false;
  std::size_t five_field_lines_ = 0;
  std::size_t first_five_ = 0;
  std::size_t blank_crlf_lines_ = 0;
  std::size_t first_blank_ = 0;
};

}  // namespace listings_cli

#endif
