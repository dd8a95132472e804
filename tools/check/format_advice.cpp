/*
 * Works out what to say about the way a listings file is written and what the fix command would
 * make of it. PrefixConventions judges from the first lines how dates and times are written, and
 * the later readings take their conventions from it. DateOrderWatch then gathers evidence from
 * each record and error, and packs away the dates that read both ways, because only the end of the
 * file settles their order; Finish unpacks them and warns. FixOf maps a printed diagnostic to the
 * options and replacement of its repair, and FixOfMemo remembers the answers.
 */
#include "format_advice.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "library_rules.h"
#include "message_words.h"
#include "written_values.h"

namespace listings_cli {

namespace {

// Held ambiguous dates at most, before the file's order is known; those
// after them are counted in the note.
constexpr std::size_t kMaxHeld = 16u << 20 >> 5;

// Seven bits a byte, lowest first, with the high bit set on each byte but the last: 300 becomes AC
// 02. The cast drops the bits that later bytes carry.
void PutVarint(std::uint64_t value, std::vector<unsigned char>* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<unsigned char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<unsigned char>(value));
}

// Reads back what PutVarint wrote and leaves `at` on the byte after it. No end is checked, so `at`
// must stand at the start of a complete number.
std::uint64_t TakeVarint(const unsigned char*& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

// Fills *error and returns true only for a file in UTF-16 or with commas; otherwise *error is left
// as it was. fix_name goes into the advice as it stands, so the caller can append options to the
// file's name, as FileCheck does on its second call.
bool ForeignFormatError(const FileFormat& format, const std::string& fix_name, Diagnostic* error) {
  const std::string fix = "run listings fix " + fix_name;
  if (format.utf16 != Utf16::kNone) {
    *error = {0,
              Severity::kError,
              "utf16-text",
              "the file is " + Utf16Name(format) +
                  "; the host reads Windows-1252 and stops at the first NUL byte, so it reads "
                  "no programme: " +
                  fix + " (or save the file as \"Text (Tab delimited)\")",
              "",
              ""};
    return true;
  }
  if (format.comma_separated) {
    *error = {
        0,
        Severity::kError,
        "comma-separated",
        "the file is comma-separated: " +
            std::string(format.comma_lines == 1
                            ? "its line has "
                            : "its first " + std::to_string(format.comma_lines) + " lines have ") +
            "no TAB but " + std::to_string(format.comma_fields) +
            " comma-separated fields; the host reads TAB-separated fields: " + fix +
            " (or save the file as \"Text (Tab delimited)\")",
        "",
        ""};
    return true;
  }
  return false;
}

Diagnostic HeaderRowNote(const FileFormat& format) {
  // With neither a TAB nor a comma the search gives npos, and substr then takes the whole header.
  std::string first = format.header.substr(0, format.header.find_first_of("\t,"));
  return {1,
          Severity::kNote,
          "header-row",
          "line 1 is a header row (its first field is " + Quote(first) +
              "): the host reads it as a record and reports an error; delete it (listings fix "
              "does)",
          "",
          format.header};
}

void AdviseCells(const RecordRead& read, const std::string_view* f, ListingsFile& file,
                 DiagnosticList* out) {
  for (int k = 0; k < 7; ++k) {
    const std::string_view text = f[k];
    // front() and back() below need at least one character.
    if (text.empty()) continue;
    if (std::string unquoted; text.front() == '"' && UnquoteCell(text, &unquoted)) {
      out->push_back({file.FieldLine(read, k), Severity::kWarning, "quoted-cell",
                      "column " + std::to_string(k + 1) + " " + Quote(text) +
                          " is quoted as a spreadsheet quotes a cell; the host shows the quotes: "
                          "write " +
                          unquoted,
                      "", std::string(text)});
    }
    // Only a byte 0x1A that is the very last of the file counts: the field has to end at the
    // file's size, so one followed by a line break is not reported here.
    if (text.back() == '\x1A' && static_cast<std::int64_t>(read.fields[k].end) == file.size()) {
      out->push_back({file.FieldLine(read, k), Severity::kWarning, "end-of-file-byte",
                      "the file ends in byte 0x1A, the end-of-file mark of old DOS programs; "
                      "the host reads it as part of the last record: delete it (listings fix "
                      "does)",
                      "", ""});
    }
  }
}

void DateOrderWatch::Warn(std::size_t line, std::string_view text, const Sink& sink) {
  WrittenValue meant;
  ValueConventions mdy;
  mdy.SetOrder(DateOrder::kMdy);
  // The text is read month first whatever the file's conventions are. If neither reading succeeds,
  // there is no warning and warned_ does not count the date.
  if (!ReadMonthDayYear(text, &meant) && !ReadWritten(ValueColumn::kDate, text, &meant, mdy))
    return;
  ++warned_;
  const Meaning& m = meant.meaning;
  std::string host = HostReading(ValueColumn::kDate, text);
  if (host.empty()) {
    DateNumbers n;
    ReadDateNumbers(text, &n);
    // Without a reading from HostReading, the numbers are taken in the host's order: 3/4 is named
    // as day 3, month 4, while the meaning above has day 4, month 3.
    host = DateName(n.first, n.second, n.year) + " day/month/year";
  }
  sink({line, Severity::kWarning, "date-order",
        "date " + Quote(text) + " is read as " + host +
            "; month/day/year, as the file writes dates, it is " +
            DateName(m.day, m.month, m.year) + ": listings fix --date-order mdy writes " +
            meant.replacement,
        "", std::string(text)});
}

void DateOrderWatch::Hold(std::size_t line, std::string_view text) {
  // kMaxHeld comes to 524,288 dates. Each entry is the step from the last held line, a mark byte,
  // and the text if it differs from the one before. Finish reads exactly this layout, so the two
  // must change together.
  if (text.size() <= kHeldText && held_count_ < kMaxHeld) {
    // Lines come in order; the step wraps around should one not.
    const std::uint64_t step = static_cast<std::uint64_t>(line - held_line_);
    const bool same = text == std::string_view(held_text_, held_size_);
    PutVarint(step, &held_);
    held_.push_back(same ? 0 : static_cast<unsigned char>(text.size() + 1));
    if (!same) {
      held_.insert(held_.end(), text.begin(), text.end());
      std::memcpy(held_text_, text.data(), text.size());
      held_size_ = text.size();
    }
    held_line_ = line;
    ++held_count_;
  } else {
    // held_line_ and held_text_ stay as they are, so the next step still counts from the last date
    // really held.
    ++unlisted_;
  }
}

void DateOrderWatch::Record(std::size_t line, std::string_view text, const ListingsRecord& r) {
  const unsigned d = r.start.wDay, m = r.start.wMonth, y = r.start.wYear;
  // Each record's date counts as evidence, even one not held below: 3 April is held, but 25 March
  // cannot be swapped and 5 May is the same either way.
  after_.AddNumbers(line, d, m, y);
  // Dates that read both ways, and differently.
  if (d > kLastMonth || m > kLastMonth || d == m) return;
  Hold(line, text);
}

void DateOrderWatch::Error(std::size_t line, std::string_view text, bool date_error) {
  // The text is evidence even when the record's error lies in another field; date_error only
  // decides whether the date may be held. AddAfterFix uses fix_reading_, so SetFixReading has to
  // come before the first error.
  written_.AddText(line, text);
  after_.AddAfterFix(line, text, fix_reading_);
  DateNumbers n;
  if (!date_error || !ReadDateNumbers(text, &n)) return;
  // A two-digit year's date that reads both ways: its advice on the line
  // took the order known then.
  if (n.two_digit_year && n.first <= 12 && n.second <= 12 && n.first != n.second) Hold(line, text);
}

void DateOrderWatch::Finish(const ValueConventions& conventions, const Sink& sink) {
  using Verdict = DateOrderEvidence::Verdict;
  // Two verdicts: one on the dates as fix would leave them, one on the two-digit years as written.
  // The first alone brings warnings for the other held dates; either will do for a two-digit year.
  const bool host_mdy = after_.Decide() == Verdict::kMdy;
  const bool two_mdy = written_.Decide(DateForm::kTwoDigitYear) == Verdict::kMdy;
  // Where the lines' advice already read the file month/day/year, the
  // warnings would repeat it.
  const ValueConventions::FormOrder& two = conventions.Of(DateForm::kTwoDigitYear);
  const bool lines_mdy = two.order == DateOrder::kMdy && two.known;
  const unsigned char* at = held_.data();
  std::size_t line = 0;
  std::string_view text;
  bool two_digit = false;
  for (std::size_t k = 0; k < held_count_; ++k) {
    line += static_cast<std::size_t>(TakeVarint(at));
    // On mark 0 both text and two_digit keep their values from the entry before. text points into
    // held_, so held_ must not change until the loop is done.
    if (const std::size_t mark = *at++; mark != 0) {
      const std::size_t size = mark - 1;
      text = std::string_view(reinterpret_cast<const char*>(at), size);
      at += size;
      DateNumbers n;
      two_digit = ReadDateNumbers(text, &n) && n.two_digit_year;
    }
    if (two_digit ? (host_mdy || two_mdy) && !lines_mdy : host_mdy) Warn(line, text, sink);
  }
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<unsigned char>().swap(held_);
  held_count_ = 0;
  if (!(host_mdy || two_mdy) || warned_ == 0) return;
  std::string note = "the file writes dates month/day/year (" +
                     (host_mdy ? after_.Why() : written_.Why(DateForm::kTwoDigitYear)) +
                     "), which the host reads day/month/year: " + std::to_string(warned_) +
                     (warned_ == 1 ? " date is" : " dates are") +
                     " read with day and month swapped";
  if (unlisted_ > 0) note += " (and " + std::to_string(unlisted_) + " more not listed)";
  sink(
      {0, Severity::kNote, "month-day-year", note + "; run listings fix --date-order mdy", "", ""});
}

namespace {

// Each line's date and time as fix's repairs see them, in line order.
void EachDateAndTime(
    std::string_view prefix, bool whole,
    const std::function<void(std::size_t, std::string_view, std::string_view)>& use) {
  // One buffer for each field, because both views are handed over in the same call and a shared
  // buffer could be overwritten by the second. The views should not be kept after the call.
  std::string date_buffer, time_buffer;
  std::size_t line = 1;
  for (std::size_t at = 0; at < prefix.size(); ++line) {
    const LineCut cut = CutLine(prefix, at);
    // A last line without an ending may have been cut by the prefix, and half a date would be
    // false evidence; it counts only when the prefix is the whole file.
    if (cut.ending == LineEnd::kNone && !whole) break;
    const std::string_view text = prefix.substr(at, cut.end - at);
    const CellCut date = CutCell(text, 0);
    // A line with a single cell has no time, so an empty field stands in for it.
    const LineField time = date.next == std::string_view::npos ? LineField{0, 0, 0, 0}
                                                               : CutCell(text, date.next).field;
    use(line,
        FieldAsRepaired(text.substr(date.field.begin, date.field.end - date.field.begin),
                        &date_buffer),
        FieldAsRepaired(text.substr(time.begin, time.end - time.begin), &time_buffer));
    at = cut.next;
  }
}

}  // namespace

// What the dates as written say, then what they say as fix leaves them.
ValueConventions PrefixConventions(std::string_view prefix, bool whole, bool date_system_1904,
                                   ValueConventions* fix_reading) {
  DateOrderEvidence written, after;
  TimeEvidence times;
  EachDateAndTime(prefix, whole,
                  [&](std::size_t line, std::string_view date, std::string_view time) {
                    written.AddText(line, date);
                    times.AddTime(time);
                    WrittenValue value;
                    if (ReadWritten(ValueColumn::kDate, date, &value) && IsDayNumber(value.shape))
                      times.AddDayNumber();
                  });
  // The dates are gone through twice because AddAfterFix needs fix_reading, which is known only
  // once the first pass has seen all the lines. The times and the date system are set in it before
  // that second pass.
  ValueConventions conventions = ReadingOf(written, true);
  *fix_reading = ReadingOf(written, false);
  for (ValueConventions* c : {&conventions, fix_reading}) {
    times.Apply(c);
    c->date_system_1904 = date_system_1904;
  }
  EachDateAndTime(prefix, whole, [&](std::size_t line, std::string_view date, std::string_view) {
    after.AddAfterFix(line, date, *fix_reading);
  });
  ApplyHostOrder(after, true, &conventions);
  ApplyHostOrder(after, false, fix_reading);
  return conventions;
}

bool ReadCellWritten(ValueColumn column, std::string_view cell, WrittenValue* written,
                     const ValueConventions& conventions) {
  if (ReadWritten(column, cell, written, conventions)) return true;
  std::string unquoted;
  // The cell is tried as it stands first, then without its quotes; a bare pair of quotes is too
  // short to be tried.
  return cell.size() > 2 && cell.front() == '"' && UnquoteCell(cell, &unquoted) &&
         ReadWritten(column, unquoted, written, conventions);
}

// Null options mean that no repair is known, while an empty string means that fix repairs it with
// no option. Printer counts and prints by this difference, so do not merge the two.
FixOfDiagnostic FixOf(const Diagnostic& d, const ValueConventions& conventions) {
  FixOfDiagnostic fix;
  struct Code {
    const char* code;
    // Makes the comparisons below go through SameCode; on plain char pointers == would compare
    // addresses.
    bool operator==(const char* other) const { return SameCode(code, other); }
  } code{d.code};
  WrittenValue written;
  // Leaves fix untouched when the cell cannot be read as a value of the column, so the diagnostic
  // then counts as not repaired.
  auto table = [&](ValueColumn column) {
    if (ReadCellWritten(column, d.value, &written, conventions)) {
      // Read month/day/year: the host's form so, or the date's own form.
      DateForm form = DateForm::kHost;
      DateNumbers n;
      const bool mdy =
          column == ValueColumn::kDate &&
          (conventions.Of(DateForm::kHost).order == DateOrder::kMdy ||
           (ReadDateForm(d.value, &form, &n) && conventions.Of(form).order == DateOrder::kMdy));
      const bool day_1904 = column == ValueColumn::kDate && conventions.date_system_1904 &&
                            written.shape == Shape::kDayNumber1904;
      // The 1904 option wins when both would apply, since only one is named here.
      fix.options = day_1904 ? "--date-system 1904" : mdy ? "--date-order mdy" : "";
      fix.replacement = written.replacement;
    }
  };
  if (code == "time-not-hhmm") {
    table(ValueColumn::kTime);
  } else if (code == "duration-clock" || code == "zero-duration" ||
             (code == "trailing-characters" && d.column == 3)) {
    table(ValueColumn::kDuration);
  } else if (code == "date-format" || code == "invalid-year" || code == "invalid-month" ||
             code == "invalid-day") {
    table(ValueColumn::kDate);
  } else if (code == "quoted-cell") {
    std::string unquoted;
    if (UnquoteCell(d.value, &unquoted)) {
      fix.options = "";
      fix.replacement = unquoted;
    }
  } else if (code == "date-order") {
    // Reads the date in the same two steps as DateOrderWatch::Warn, so the replacement agrees with
    // the one in the warning's message.
    ValueConventions mdy;
    mdy.SetOrder(DateOrder::kMdy);
    if (ReadMonthDayYear(d.value, &written) ||
        ReadWritten(ValueColumn::kDate, d.value, &written, mdy)) {
      fix.options = "--date-order mdy";
      fix.replacement = written.replacement;
    }
  } else if (code == "utf8-text") {
    if (d.line == 0) fix.options = "--to-cp1252";
  } else if (code == "field-count") {
    if (d.fields == 5 || d.fields == 6) fix.options = "";
  } else if (code == "byte-order-mark" || code == "blank-crlf-line" || code == "mixed-line-ends" ||
             code == "nul-byte" || code == "end-of-file-byte" || code == "header-row" ||
             code == "utf16-text" || code == "comma-separated" || code == "utf8-file") {
    fix.options = "";
  }
  return fix;
}

// The result lives in the memo or in worked_out_, so use it before the next call. The conventions
// are not part of the key: whoever changes them must clear the memo, as Printer::SetConventions
// does.
const FixOfDiagnostic& FixOfMemo::Of(const Diagnostic& d, const ValueConventions& conventions) {
  // What FixOf reads of a diagnostic besides its code and value, in the tag
  // beside the code's address (below 2^48 on every target).
  const auto code = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(d.code));
  // Column and field count get six bits each in the tag. A column of 64 would spill into bit 54
  // and look like a field count of 1, so such cases are worked out anew each time. Anything more
  // that FixOf comes to read must join the key.
  const bool keyed =
      code < (std::uint64_t{1} << 48) && d.column >= 0 && d.column < 64 && d.fields < 64;
  const std::uint64_t tag = code | static_cast<std::uint64_t>(d.column) << 48 |
                            static_cast<std::uint64_t>(d.fields) << 54 |
                            static_cast<std::uint64_t>(d.line == 0) << 60;
  if (keyed)
    if (const FixOfDiagnostic* kept = memo_.Find(tag, d.value)) return *kept;
  worked_out_ = FixOf(d, conventions);
  // Answers with null options are kept too, so a diagnostic without a repair is also worked out
  // only once while it stays in the memo.
  if (keyed) memo_.Keep(tag, d.value, worked_out_);
  return worked_out_;
}

}  // namespace listings_cli
