// What check says about a file beyond the library's own errors: the reading
// of each error (what was read, what is accepted) and warnings about what the
// library accepts but reads wrongly, or without a word.
#ifndef LISTINGS_TOOLS_LINT_H
#define LISTINGS_TOOLS_LINT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reading/listings_file.h"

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

// Diagnostics of one record or line. Cleared between them, it keeps its
// items' text buffers, so that a warning on every line costs no allocation.
class DiagnosticList {
 public:
  // A fresh item with empty texts.
  Diagnostic& Add(std::size_t line, Severity severity, const char* code) {
    if (size_ == items_.size()) items_.emplace_back();
    Diagnostic& d = items_[size_++];
    d.line = line;
    d.severity = severity;
    d.code = code;
    d.message.clear();
    d.library.clear();
    d.value.clear();
    return d;
  }
  void push_back(Diagnostic&& d) {
    if (size_ == items_.size()) {
      items_.push_back(std::move(d));
      ++size_;
    } else {
      items_[size_++] = std::move(d);
    }
  }
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  Diagnostic& operator[](std::size_t i) { return items_[i]; }
  const Diagnostic* begin() const { return items_.data(); }
  const Diagnostic* end() const { return items_.data() + size_; }

 private:
  std::vector<Diagnostic> items_;
  std::size_t size_ = 0;
};

// The library's number conversion: leading white space, a sign, digits up
// to the first other byte; the value wraps in 32 bits.
struct Number {
  std::int32_t value;
  bool digits;     // at least one digit
  bool trailing;   // bytes follow the digits
  bool overflows;  // the digits' value does not fit in 32 signed bits
};
Number ConvertNumber(std::string_view text);

// The date's pieces, as the library splits it at '/'.
std::vector<std::string> DatePieces(std::string_view date);

// Days in `month` (1-12) of `year` in the Gregorian calendar; 0 for another month.
unsigned DaysInMonth(unsigned month, unsigned year);

// The reading of a failed record: the library's text, then what was read and
// what is accepted. `fields` are the record's seven texts.
Diagnostic ExplainError(const RecordRead& read, const std::string_view* fields);

// Warnings about an accepted record, each on the line of its field.
void LintRecord(const RecordRead& read, const std::string_view* fields, ListingsFile& file,
                DiagnosticList* out);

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
