// The repairs of `listings fix`: each physical line is repaired on its own,
// and a run of lines whose fields the library reads out of step is repaired
// only where that cannot move the fields of a record it reads whole.
#ifndef LISTINGS_TOOLS_FIX_REPAIR_H
#define LISTINGS_TOOLS_FIX_REPAIR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library_rules.h"
#include "line_table.h"
#include "written_values.h"

namespace listings_cli {

enum class LineEndChoice { kKeep, kCrLf, kLf };

// A physical line of the file being repaired.
using FixLine = LineSpan;

struct FixSettings {
  LineEndChoice line_ends = LineEndChoice::kKeep;
  bool to_cp1252 = false;
  DateOrder date_order = DateOrder::kDmy;
  bool date_order_given = false;  // --date-order
  // Without --to-cp1252, a file of Windows-1252 text with some UTF-8 lines.
  bool utf8_lines_left = false;
  bool date_system_1904 = false;  // --date-system 1904
  // What the file's dates say of their order, found before the repairs
  // (when no order is given): as written, form by form, and as the host
  // reads them after the repairs.
  DateOrderEvidence dates_written, dates_after;
  ValueConventions found_reading;  // what they say, as fix reads the dates
  bool host_month_first = false;   // the dates after the repairs are month/day/year
  bool day_fractions = false;      // the file's times are fractions of a day
  bool times_known = true;         // ValueConventions::times_known
  // Lines that need nothing (InputReading::plain) written as they are,
  // without a look, and their texts digested only once the result differs
  // from the input; false repairs each as any other line and digests every
  // record as it is read, which must come out the same (for the tests).
  bool pass_plain_lines = true;
};

// The conventions the value table reads the file's cells with.
ValueConventions ConventionsOf(const FixSettings& settings);
// Whether the file's dates in the host's form are month/day/year, and no
// --date-order said so.
bool HostMonthFirst(const FixSettings& settings);

// A record as the library handed it out: what the result must reproduce.
struct RecordValues {
  std::uint16_t day = 0, month = 0, year = 0, hour = 0, minute = 0;
  std::int32_t duration = 0;
  std::uint64_t texts = 0;  // TextsDigest of the four texts
};

// A record read from exactly one whole line (from its first byte to its line
// end), which the result must give back: its values packed in 16 bytes, for
// a table of one per line. Packed from a good record's values (a date the
// library accepts: years 2001 to 2020; minutes of -99 to 99, what is left of
// the time after its hundreds), which it gives back whole; of the texts'
// digest it keeps the 48 high bits.
class KeptRecord {
 public:
  KeptRecord() = default;
  explicit KeptRecord(const RecordValues& v);
  RecordValues values() const;

 private:
  std::uint64_t texts_date_ = 0;  // digest's high 48 bits; day 5, month 4, year - 2000 5
  std::int32_t duration_ = 0;
  std::uint16_t hour_ = 0;
  std::int8_t minute_ = 0;
};

// A good record the host reads: a digest of its values and texts, one of
// the same record as a conversion of the file's format or --to-cp1252 makes
// it on purpose (unquoted cells, Windows-1252 texts; else the same), and the
// 1-based lines it starts and ends on.
struct HostRecord {
  std::uint64_t as_read = 0, as_repaired = 0;
  std::uint32_t line = 0, last_line = 0;
};

// What the library read from the input, by physical line.
struct InputReading {
  // Per line: kWhole when a record was read from exactly this whole line,
  // kWholeGood when that record was good (its values are the next of
  // `kept`), kSixFields when it may have had fewer than seven fields of the
  // line (the LF of a CR LF or the end of the text read as the seventh),
  // kGoodInside when a good record starts inside it (after the line's start:
  // where it starts depends on the lines before); the low bits count the
  // good records that start on the line without being whole (saturating).
  static constexpr std::uint16_t kWhole = 0x8000, kWholeGood = 0x4000, kSixFields = 0x2000,
                                 kGoodInside = 0x1000, kCountMask = 0x0FFF;
  SparseLineValues lines;        // most lines of a file of blank lines have none
  std::vector<KeptRecord> kept;  // the whole good records, in line order
  // Per kept record, with Windows-1252 conversion asked for: its texts'
  // digest after Utf8ToCp1252, where that converts.
  std::vector<std::uint64_t> kept_cp1252;
  std::vector<bool> kept_lines;  // per line: kWholeGood, kept after `lines` goes
  // A bit a line (line i: bit i % 64 of word i / 64), none when no line is
  // plain: kWholeGood without kSixFields, a time and a duration of digits
  // and a date that exists: no repair but its line end, where nothing is
  // converted (IsPlain).
  std::vector<std::uint64_t> plain;
  // Texts digested later (ReadThroughLibrary): kept[0, texts_later) hold
  // no digest yet; ResolveTexts digests their texts in the library's copy
  // of the file, which holds the file's byte at offset texts_offset at
  // texts_at (the first record's first text), while the library holds it.
  const char* texts_at = nullptr;
  std::size_t texts_offset = 0;
  std::size_t texts_later = 0;
  std::vector<HostRecord> loose;  // the good records not read from one whole line
  std::size_t good_records = 0;
  std::size_t errors = 0;
};

// A report line: `line` is 1-based, 0 for the file as a whole.
struct FixReport {
  std::size_t line;
  bool fixed;
  std::string text;
};
using ReportSink = std::function<void(const FixReport&)>;

// The repaired text. `line_start` has one entry per input line and one more:
// input line i became the bytes [line_start[i], line_start[i + 1]) of `text`
// (none when it was dropped), with its line end; it is empty when
// `unchanged` (KeepInputLineStarts fills it). 32 bits hold every offset:
// the input is under 2 GiB, and no repair doubles a line.
struct RepairedText {
  std::string text;  // empty when `unchanged`: the result is the input's bytes
  OffsetTable line_start;
  bool unchanged = false;  // `text` is byte for byte the input
  std::size_t fixed = 0, not_fixed = 0;
  // Of the not fixed, values the host reads otherwise than meant: while any
  // remain, fix exits 1.
  std::size_t misread = 0;
  std::string options;  // the options that would repair them, where one does
};

// Gives back the memory of the input's bytes [begin, end), which the
// repair does not read again (they stay readable); may be empty.
using InputRelease = std::function<void(std::size_t begin, std::size_t end)>;

// Repairs `bytes` (whose lines are `lines`) as `settings` ask, sending every
// report to `report` in line order, and `release` the input behind it.
// `reading` is what the library read from the same bytes; its kept records
// are updated to what the result must read (a rewritten time or date,
// converted texts).
// `on_change`, when given, is called once, before the first byte of the
// result that differs from the input is written.
void RepairText(std::string_view bytes, const LineTable& lines, const FixSettings& settings,
                InputReading* reading, const ReportSink& report, const InputRelease& release,
                RepairedText* result, const std::function<void()>& on_change = {});

// Makes result->line_start, of a result that is the input's bytes (whose
// lines are `lines`), the input's lines: for a check that reads it back.
void KeepInputLineStarts(const LineTable& lines, std::size_t size, RepairedText* result);

// Whether the line `line`, the whole line of a good record of the date
// day/month/year read from its seven fields, needs no repair but its line
// end where nothing is converted: its time and duration are digits, and its
// date exists.
bool IsPlain(std::string_view line, unsigned day, unsigned month, unsigned year);

// Digest of a record's four texts (columns 4 to 7), for comparing records
// read from two files.
std::uint64_t TextsDigest(const char* column4, const char* column5, const char* column6,
                          const char* column7);

// UTF-8 `text` in Windows-1252. False, leaving *out alone, when `text` is not
// valid UTF-8 or holds a character that has no byte there; *missing then gets
// that character (0 for invalid UTF-8).
bool Utf8ToCp1252(const std::string& text, std::string* out, char32_t* missing);

// Whether the record read from [start, after) takes exactly the line
// [begin, end) with its line end `ending`.
bool IsWholeLine(std::size_t begin, std::size_t end, LineEnd ending, std::size_t start,
                 std::size_t after);

}  // namespace listings_cli

#endif
