// What check says about the formats people bring (a spreadsheet's UTF-16 or
// comma-separated export, a header row, quoted cells, a DOS end-of-file
// byte) and about a file whose dates are month/day/year; each names the
// repair `listings fix` makes.
#ifndef LISTINGS_TOOLS_FORMAT_ADVICE_H
#define LISTINGS_TOOLS_FORMAT_ADVICE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file_format.h"
#include "lint.h"
#include "listings_file.h"
#include "value_memo.h"
#include "written_values.h"

namespace listings_cli {

// The one error of a file the host cannot read at all (UTF-16, comma-
// separated): check reads none of its records. False for another format.
// `fix_name` is the file's name as a command line gives it.
bool ForeignFormatError(const FileFormat& format, const std::string& fix_name, Diagnostic* error);

// The note on a header row, given instead of the error the host reports for it.
Diagnostic HeaderRowNote(const FileFormat& format);

// Warnings about the fields of one read: quoted cells, the end-of-file byte.
void AdviseCells(const RecordRead& read, const std::string_view* fields, ListingsFile& file,
                 DiagnosticList* out);

// Watches a file's dates for month/day/year: when a date can only be that
// (its second number over 12) and the dates do not follow one another day
// by day read day/month/year, or they do so only read month/day/year, each
// date that reads both ways is warned about at the end of the file.
class DateOrderWatch {
 public:
  using Sink = std::function<void(const Diagnostic&)>;
  // The conventions fix reads the file with (PrefixConventions' fix_reading).
  void SetFixReading(const ValueConventions& conventions) { fix_reading_ = conventions; }
  // A good record's date, `text` as written.
  void Record(std::size_t line, std::string_view text, const ListingsRecord& record);
  // The date of a line the host rejects; `date_error` when for its date.
  void Error(std::size_t line, std::string_view text, bool date_error);
  // At the end of the file: the warnings, and one note. `conventions` are
  // those the advice on the lines used.
  void Finish(const ValueConventions& conventions, const Sink& sink);

 private:
  // The longest date held; a longer one is only counted.
  static constexpr std::size_t kHeldText = 11;
  void Hold(std::size_t line, std::string_view text);
  void Warn(std::size_t line, std::string_view text, const Sink& sink);

  ValueConventions fix_reading_;
  DateOrderEvidence written_;  // the dates as written
  DateOrderEvidence after_;    // the dates as the host reads them after fix
  // The dates that read both ways, in the order read, a few bytes each
  // (a file may have one a line): each the step from the line before as a
  // varint, then 0 when its text is the one before's, else the text's size
  // + 1 and its bytes.
  std::vector<unsigned char> held_;
  std::size_t held_count_ = 0;
  std::size_t held_line_ = 0;  // of the last one held
  char held_text_[kHeldText] = {};
  std::size_t held_size_ = 0;
  std::size_t unlisted_ = 0;  // of them, those beyond the cap
  std::size_t warned_ = 0;    // warned about
};

// The conventions of a file from its first bytes (kFormatPrefix of them at
// most; `whole` when that is all): the order its dates are written in,
// where they tell, as check's advice reads them; *fix_reading gets those
// fix reads them with when no option is given.
ValueConventions PrefixConventions(std::string_view prefix, bool whole, bool date_system_1904,
                                   ValueConventions* fix_reading);

// What a value cell means as written, or, quoted as a spreadsheet quotes a
// cell, once unquoted: fix unquotes it before it reads the value (the host
// reads the quote, a time as 00:00).
bool ReadCellWritten(ValueColumn column, std::string_view cell, WrittenValue* written,
                     const ValueConventions& conventions);

// Whether `listings fix` repairs what a diagnostic names: `options` null when
// it does not, else the options it needs ("" for none); `replacement` the
// text it writes, where there is one. One place, by code, so that check's
// JSON and its closing line say the same.
struct FixOfDiagnostic {
  const char* options = nullptr;
  std::string replacement;
};
FixOfDiagnostic FixOf(const Diagnostic& d,
                      const ValueConventions& conventions = ValueConventions());

// FixOf, worked out once per distinct case (code, value, and the column,
// fields and line it depends on) under one set of conventions: a file with
// a warning on every line asks it of the same few values millions of times.
class FixOfMemo {
 public:
  // Valid until the next call.
  const FixOfDiagnostic& Of(const Diagnostic& d, const ValueConventions& conventions);
  // The conventions changed.
  void Clear() { memo_.Clear(); }

 private:
  ValueMemo<FixOfDiagnostic> memo_;
  FixOfDiagnostic worked_out_;
};

}  // namespace listings_cli

#endif
