// The formats people bring instead of the host's TAB-separated Windows-1252
// text (a spreadsheet's "Unicode text" or CSV, a header row, quoted cells, a
// DOS end-of-file byte), recognised once from a file's first bytes, and the
// pure conversions that turn each into the host's format.
#ifndef LISTINGS_TOOLS_FILE_FORMAT_H
#define LISTINGS_TOOLS_FILE_FORMAT_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace listings_cli {

// How many of a file's first bytes RecogniseFormat looks at: a TSV file is
// never read twice for its format.
constexpr std::size_t kFormatPrefix = std::size_t{64} * 1024;
// How many lines decide whether a file is comma-separated.
constexpr std::size_t kFormatLines = 20;

enum class Utf16 { kNone, kLittleEndian, kBigEndian };

struct FileFormat {
  Utf16 utf16 = Utf16::kNone;
  bool utf16_bom = false;
  std::size_t utf16_begin = 0;  // after blank lines in one byte a line end (fix drops them)
  std::size_t utf16_text = 0;   // the first code unit after the byte-order mark
  // Every line looked at (up to kFormatLines, past a header row) has no TAB
  // but 5 to 7 comma-separated fields.
  bool comma_separated = false;
  std::size_t comma_lines = 0;   // how many lines were looked at
  std::size_t comma_fields = 0;  // the fields of the first of them
  // The first line names columns: its first field is not a date and its
  // fields are words.
  bool header_row = false;
  std::string header;  // that line, without its line end
};

// The format of a file whose first bytes are `prefix` (at most kFormatPrefix
// of them; `whole` when that is the whole file).
FileFormat RecogniseFormat(std::string_view prefix, bool whole);

// The format of a text of `size` bytes, `byte_at(k)` its k-th, recognised
// from kFormatPrefix bytes past the line ends it begins with (up to
// `max_skip` of them): fix drops them, however many there are, so they hide
// nothing behind them.
template <typename ByteAt>
FileFormat RecogniseFormatOf(std::size_t size, ByteAt byte_at,
                             std::size_t max_skip = static_cast<std::size_t>(-1)) {
  std::size_t skip = 0;
  while (skip < size && skip < max_skip && (byte_at(skip) == '\r' || byte_at(skip) == '\n')) ++skip;
  std::string prefix(size - skip < kFormatPrefix ? size - skip : kFormatPrefix, '\0');
  for (std::size_t k = 0; k < prefix.size(); ++k) prefix[k] = byte_at(skip + k);
  FileFormat format = RecogniseFormat(prefix, skip + prefix.size() == size);
  if (skip > 0) {
    format.utf16_begin += skip;
    format.utf16_text += skip;
    // A header row is the file's first line or none (fix removes one after
    // blank lines too, and it is no comma-separated line).
    format.header_row = false;
    format.header.clear();
  }
  return format;
}

// "UTF-16 little-endian text with a byte-order mark".
std::string Utf16Name(const FileFormat& format);

// A line the conversions report on: `line` is 1-based, in the input.
struct FormatReport {
  std::size_t line;
  bool fixed;
  std::string text;
};

// UTF-16 `bytes` (a byte-order mark first is dropped) in Windows-1252. A line
// holding a character that has no Windows-1252 byte is written in UTF-8 and
// reported, as is an unpaired surrogate (written U+FFFD) and an odd last byte
// (kept).
std::string Utf16ToCp1252(std::string_view bytes, bool big_endian,
                          std::vector<FormatReport>* reports);

// Comma-separated `text` (RFC 4180: a field in double quotes may hold commas
// and doubled quotes) as TAB-separated lines, line ends kept. A record with a
// field holding a TAB or a line break is kept as it is and reported.
struct CsvStats {
  std::size_t lines = 0;       // lines with text
  std::size_t consistent = 0;  // of them, lines of 5 to 7 fields and no TAB
  std::size_t refused = 0;
};
std::string CsvToTsv(std::string_view text, std::vector<FormatReport>* reports, CsvStats* stats);
// The same, appended to *out: a large text is held once, not twice; with
// `passed`, told every few megabytes how far the reading is.
void CsvToTsv(std::string_view text, std::vector<FormatReport>* reports, CsvStats* stats,
              std::string* out, const std::function<void(std::size_t)>& passed = {});

// Whether `cell` is written as a spreadsheet quotes a cell: in double quotes,
// every quote inside doubled, and its text not written so again; *unquoted
// then gets its text.
bool UnquoteCell(std::string_view cell, std::string* unquoted);

// The TAB-separated `text` with each quoted cell unquoted (a lone quote is
// left alone), one report per line changed.
std::string UnquoteCells(std::string_view text, std::vector<FormatReport>* reports);

// What fix makes of a file before its repairs: the host's format.
enum class SourceFormat { kAuto, kCsv, kTsv };
struct Conversion {
  bool converted = false;        // the input was converted; else `text` is empty
  std::string text;              // the converted bytes
  std::size_t header_lines = 0;  // lines dropped at the start: text's line N is input line N + this
  std::vector<FormatReport> reports;
};
// `passed(end)`, when given, is told as the conversion passes byte `end` of
// `bytes` (every few megabytes of a comma-separated text, all of them once
// a step has made a text of its own): the bytes before it are read no more,
// unless the conversion is given up (a map's pages may go back to the
// system, to come back from the file when read again).
void ConvertFormat(std::string_view bytes, SourceFormat from, Conversion* out,
                   const std::function<void(std::size_t)>& passed = {});

}  // namespace listings_cli

#endif
