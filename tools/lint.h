// What check says about a file beyond the library's own errors: the reading
// of each error (what was read, what is accepted) and warnings about what the
// library accepts but reads wrongly, or without a word.
#ifndef LISTINGS_TOOLS_LINT_H
#define LISTINGS_TOOLS_LINT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listings_file.h"

namespace listings_cli {

enum class Severity { kError, kWarning, kNote };

// One diagnostic. `code` is stable (documented in docs/tool.md); `message`
// holds file bytes as they are, escaped only when printed.
struct Diagnostic {
  std::size_t line;  // physical; 0 when it is about the whole file
  Severity severity;
  const char* code;
  std::string message;
  std::string library;  // the library's text, verbatim, or empty
  std::string value;    // the bytes read from the file, or empty
};

// The library's number conversion: leading white space, a sign, digits up
// to the first other byte; the value wraps in 32 bits.
struct Number {
  std::int32_t value;
  bool digits;     // at least one digit
  bool trailing;   // bytes follow the digits
  bool overflows;  // the digits' value does not fit in 32 signed bits
};
Number ConvertNumber(const std::string& text);

// The date's pieces, as the library splits it at '/'.
std::vector<std::string> DatePieces(const std::string& date);

// Days in `month` (1-12) of `year` in the Gregorian calendar; 0 for another month.
unsigned DaysInMonth(unsigned month, unsigned year);

// The reading of a failed record: the library's text, then what was read and
// what is accepted. `fields` are the record's seven texts.
Diagnostic ExplainError(const RecordRead& read, const std::vector<std::string>& fields);

// Warnings about an accepted record, each on the line of its field.
void LintRecord(const RecordRead& read, const std::vector<std::string>& fields, ListingsFile& file,
                std::vector<Diagnostic>* out);

// Warnings about the lines themselves, fed one line at a time, in order;
// then the notes that name a cause behind several of them.
class LineLint {
 public:
  // `first_bytes` are the file's first three bytes (for a byte-order mark),
  // `size` its length.
  void Check(const Line& line, const std::string& first_bytes, std::size_t size,
             std::vector<Diagnostic>* out);
  void Notes(std::vector<Diagnostic>* out) const;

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
