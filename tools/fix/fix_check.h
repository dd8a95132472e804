// The safety rule of `listings fix`, checked where it writes (in place, to
// -o or to standard output): a result is written only when the good records
// the library reads from it are at least the good records the library reads
// from the input's bytes as they are, each with the values and texts the
// host shows, but for the fields a repair changed on purpose. Otherwise the
// result is "not fixed", nothing is written, and fix exits 2.
//
// A record read from one whole line is checked line by line against what
// its repair made of it; every other good record of the input (all of them
// when its format was converted) must come back, in order, among the
// records the check by line does not account for.
#ifndef LISTINGS_TOOLS_FIX_CHECK_H
#define LISTINGS_TOOLS_FIX_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fix_repair.h"
#include "listings_file.h"

namespace listings_cli {

// Good records that must come back, in file order, matched as the records
// they may have become are offered in order (a record matches the first
// still missing one only: the repairs move no record before another), each
// from its own line where lines are given.
class HostMatch {
 public:
  // `line_offset`: with lines given, a record found on line N of what is
  // offered stands for the one on line N + line_offset (the lines a
  // conversion dropped at the start).
  explicit HostMatch(const std::vector<HostRecord>& records, std::size_t line_offset = 0)
      : records_(records), line_offset_(line_offset) {}
  // Offers a good record read from the result (or from the converted input)
  // by its digest, and with `line` (1-based) only as the record of that line.
  void Offer(std::uint64_t digest, std::size_t line = 0) {
    if (lost_ || next_ == records_.size()) return;
    const HostRecord& r = records_[next_];
    if (line != 0 && r.line < line + line_offset_) {
      lost_ = true;  // its line went by without it
      return;
    }
    if ((line == 0 || r.line == line + line_offset_) &&
        (r.as_read == digest || r.as_repaired == digest))
      ++next_;
  }
  bool all_found() const { return next_ == records_.size(); }
  // The line of the first record not found.
  std::size_t missing_line() const { return all_found() ? 0 : records_[next_].line; }

 private:
  const std::vector<HostRecord>& records_;
  std::size_t line_offset_;
  std::size_t next_ = 0;
  bool lost_ = false;
};

// The digest of a good record's values and of its texts' TextsDigest.
std::uint64_t RecordDigest(const ListingsRecord& r, std::uint64_t texts);

// A good record the host reads a line a field: lines `line` (1-based) to
// `line + lines - 1` of the input, each one of its fields.
struct HostRows {
  std::uint32_t line, lines;
};

// Reads every good record of the file open in `file` (whose bytes are
// `bytes`) into *host, each also as the conversion of the file's format makes
// it (its quoted cells unquoted). A good record whose fields are whole lines
// without a TAB, a line a field (comma-separated rows, as the host reads a
// file of them), goes to *rows instead: it comes back as those rows, each a
// record of its own (RecordNotRows). False with a message on failure.
bool ReadHostRecords(ListingsFile& file, std::string_view bytes, std::vector<HostRecord>* host,
                     std::vector<HostRows>* rows, std::string* error);

// Of the records in `rows` (ReadHostRecords), the first line of the first
// whose lines the converted text, read into `reading`, does not read each as
// a whole record of its own; 0 when none. The converted text's line N is the
// input's line N + `line_offset`.
std::size_t RecordNotRows(const std::vector<HostRows>& rows, const InputReading& reading,
                          std::size_t line_offset);

// How fix reads a file through the library: its bytes held whole, and of
// each record only where it starts and ends (fix compares the values).
ReadingOptions FixReading();

// Reads the file open in `file` through the library into *reading, by the
// lines of `bytes`, which must be the file's bytes (its view). `to_cp1252` also keeps each
// record's texts converted to Windows-1252. Every good record read from one
// whole line is offered to `host` when given (the records of the input a
// conversion must keep: the check by line then holds them). False with a
// message on failure.
// With `texts_later` (and no `host`), the texts of the whole good records
// from the first line on, while every record is a plain line's, are
// digested only by ResolveTexts: a result that is the input needs none.
bool ReadThroughLibrary(ListingsFile& file, std::string_view bytes, const LineTable& lines,
                        bool to_cp1252, InputReading* reading, std::string* error,
                        HostMatch* host = nullptr, bool texts_later = false);
// Digests the texts ReadThroughLibrary left for later, from the library's
// copy of the file (whose bytes are `bytes`, its lines `lines`), which must
// still be open.
void ResolveTexts(std::string_view bytes, const LineTable& lines, InputReading* reading);
// The same for the file at `path`.
bool ReadThroughLibrary(const std::string& path, std::string_view bytes, const LineTable& lines,
                        bool to_cp1252, InputReading* reading, std::string* error);

struct CheckOutcome {
  bool kept = true;                     // every whole good record came back, none fewer
  std::size_t broken_line = 0;          // 1-based input line of the first record lost
  std::string what;                     // what differs
  std::size_t records = 0, errors = 0;  // as the result reads
  bool short_of_memory = false;         // the result could not be read back for want of it
};

// The input's good records not read whole whose lines the repair rewrote
// are changed on purpose (the repair reports what it changed there): only
// those of lines written as they were are held to come back, from
// reading->loose.
void KeepLooseRecordsOfUnchangedLines(std::string_view bytes, const LineTable& lines,
                                      const RepairedText& result, InputReading* reading);

// Reads the result, written to `path`, through the library and compares it
// with what the input gave: the kept records line by line, the records of
// the input's good records not read whole (reading.loose) among the rest.
// False with a message when it cannot be read.
bool CheckResult(const std::string& path, const RepairedText& result, const InputReading& reading,
                 CheckOutcome* outcome, std::string* error);
// The same, the result's bytes being `text` (the input's own when the
// repairs changed none of them).
bool CheckResult(const std::string& path, std::string_view text, const RepairedText& result,
                 const InputReading& reading, CheckOutcome* outcome, std::string* error);

}  // namespace listings_cli

#endif
