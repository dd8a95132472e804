#include "format_advice.h"

#include <cstring>

#include "written_values.h"

namespace listings_cli {

namespace {

// Held ambiguous dates at most, before the file's order is known: 16 MiB.
constexpr std::size_t kMaxHeld = 16u << 20 >> 5;

std::string Quote(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The day after, in the calendar.
void NextDay(unsigned* day, unsigned* month, unsigned* year) {
  if (++*day <= DaysInMonth(*month, *year)) return;
  *day = 1;
  if (++*month <= 12) return;
  *month = 1;
  ++*year;
}

bool DayAfter(unsigned d0, unsigned m0, unsigned y0, unsigned d, unsigned m, unsigned y) {
  if (m0 < 1 || m0 > 12 || d0 < 1 || d0 > DaysInMonth(m0, y0)) return false;
  NextDay(&d0, &m0, &y0);
  return d0 == d && m0 == m && y0 == y;
}

}  // namespace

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
    if (text.empty()) continue;
    if (std::string unquoted; text.front() == '"' && UnquoteCell(text, &unquoted)) {
      out->push_back({file.LineOf(read.fields[k].begin), Severity::kWarning, "quoted-cell",
                      "column " + std::to_string(k + 1) + " " + Quote(text) +
                          " is quoted as a spreadsheet quotes a cell; the host shows the quotes: "
                          "write " +
                          unquoted,
                      "", std::string(text)});
    }
    if (text.back() == '\x1A' && static_cast<std::int64_t>(read.fields[k].end) == file.size()) {
      out->push_back({file.LineOf(read.fields[k].begin), Severity::kWarning, "end-of-file-byte",
                      "the file ends in byte 0x1A, the end-of-file mark of old DOS programs; "
                      "the host reads it as part of the last record: delete it (listings fix "
                      "does)",
                      "", ""});
    }
  }
}

void DateOrderWatch::Warn(std::size_t line, std::string_view text, const Sink& sink) {
  WrittenValue meant;
  if (!ReadMonthDayYear(text, &meant)) return;
  ++warned_;
  const Meaning& m = meant.meaning;
  sink({line, Severity::kWarning, "date-order",
        "date " + Quote(text) + " is read as " + HostReading(ValueColumn::kDate, text) +
            "; month/day/year, as the file writes dates, it is " +
            DateName(m.day, m.month, m.year) + ": listings fix --date-order mdy writes " +
            meant.replacement,
        "", std::string(text)});
}

void DateOrderWatch::Decide(const Sink& sink) {
  decided_ = true;
  for (const Held& h : held_) Warn(h.line, std::string_view(h.text, h.size), sink);
  std::vector<Held>().swap(held_);
}

void DateOrderWatch::Record(std::size_t line, std::string_view text, const ListingsRecord& r) {
  const unsigned d = r.start.wDay, m = r.start.wMonth, y = r.start.wYear;
  if (d != day_ || m != month_ || y != year_) {
    dmy_steps_ += DayAfter(day_, month_, year_, d, m, y);
    mdy_steps_ += d <= 12 && month_ <= 31 && DayAfter(month_, day_, year_, m, d, y);
    day_ = d, month_ = m, year_ = y;
  }
  // Dates that read both ways, and differently.
  if (d > 12 || m > 12 || d == m) return;
  if (text.size() <= sizeof(Held::text) && held_.size() < kMaxHeld) {
    Held h{line, {}, static_cast<unsigned char>(text.size())};
    std::memcpy(h.text, text.data(), text.size());
    held_.push_back(h);
  } else {
    ++unlisted_;
  }
}

void DateOrderWatch::MonthError(std::size_t line, std::string_view text) {
  WrittenValue meant;
  if (!evidence_.empty() || !ReadMonthDayYear(text, &meant)) return;
  evidence_ =
      "line " + std::to_string(line) + " has " + Quote(text) + ", which can only be month/day/year";
}

void DateOrderWatch::Finish(const Sink& sink) {
  // Dates that follow one another day by day read day/month/year outweigh
  // one that can only be month/day/year: that one is a slip.
  if (!evidence_.empty() && mdy_steps_ >= dmy_steps_) {
    Decide(sink);
  } else if (mdy_steps_ >= 2 && mdy_steps_ > 2 * dmy_steps_) {
    evidence_ = "its dates follow one another day by day only when read month/day/year";
    Decide(sink);
  }
  if (!decided_ || warned_ == 0) return;
  std::string note = "the file writes dates month/day/year (" + evidence_ +
                     "), which the host reads day/month/year: " + std::to_string(warned_) +
                     (warned_ == 1 ? " date is" : " dates are") +
                     " read with day and month swapped";
  if (unlisted_ > 0) note += " (and " + std::to_string(unlisted_) + " more not listed)";
  sink(
      {0, Severity::kNote, "month-day-year", note + "; run listings fix --date-order mdy", "", ""});
}

FixOfDiagnostic FixOf(const Diagnostic& d) {
  FixOfDiagnostic fix;
  struct Code {
    const char* code;
    bool operator==(const char* other) const { return std::strcmp(code, other) == 0; }
  } code{d.code};
  WrittenValue written;
  auto table = [&](ValueColumn column) {
    if (ReadWritten(column, d.value, &written)) {
      fix.options = "";
      fix.replacement = written.replacement;
    }
  };
  if (code == "time-not-hhmm") {
    table(ValueColumn::kTime);
  } else if (code == "duration-clock" || code == "zero-duration" ||
             (code == "trailing-characters" && d.message.compare(0, 9, "duration ") == 0)) {
    table(ValueColumn::kDuration);
  } else if (code == "date-format") {
    table(ValueColumn::kDate);
  } else if (code == "quoted-cell") {
    std::string unquoted;
    if (UnquoteCell(d.value, &unquoted)) {
      fix.options = "";
      fix.replacement = unquoted;
    }
  } else if (code == "date-order") {
    if (ReadMonthDayYear(d.value, &written)) {
      fix.options = "--date-order mdy";
      fix.replacement = written.replacement;
    }
  } else if (code == "field-count") {
    if (d.message.compare(0, 19, "line has 5 fields, ") == 0 ||
        d.message.compare(0, 19, "line has 6 fields, ") == 0)
      fix.options = "";
  } else if (code == "comma-separated") {
    fix.options = "--from csv";
  } else if (code == "byte-order-mark" || code == "blank-crlf-line" || code == "mixed-line-ends" ||
             code == "nul-byte" || code == "end-of-file-byte" || code == "header-row" ||
             code == "utf16-text") {
    fix.options = "";
  }
  return fix;
}

}  // namespace listings_cli
