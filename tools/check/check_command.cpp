// listings check: every problem of each file, on its physical line, printed
// as soon as the reading has passed the line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "check_options.h"
#include "format_advice.h"
#include "commands.h"
#include "diagnostic_renderer.h"
#include "input_file.h"
#include "lint.h"
#include "record_errors.h"
#include "listings_file.h"
#include "schedule.h"
#include "progress_bar.h"
#include "temp_files.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

// Counts of one file, or of all.
struct Counts {
  std::uint64_t records = 0;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Prints the diagnostics through the renderer, and the summaries.
class Printer {
 public:
  Printer(const CheckSettings& options, Io& io)
      : io_(io),
        format_(options.format),
        quiet_(options.quiet),
        memo_(options.fast_paths),
        out_(io.out, RendererFormat(options.format), io.color),
        err_(io.err, DiagnosticFormat::kText, io.err_color) {}

  // `workbook`: the workbook the file's text came from, whose cells the
  // diagnostics name.
  void SetFile(const std::string& name, const WorkbookText* workbook = nullptr) {
    name_ = name;
    out_.SetFile(name, workbook != nullptr ? workbook->sheets[workbook->sheet] : std::string());
    err_.SetFile(name);
    shown_name_ = out_.shown_name();
    problems_ = 0;
    conventions_ = ValueConventions();
    fix_of_.Clear();
    fixable_.clear();
    codes_.clear();
  }

  // How the file writes its values, as far as its first bytes tell.
  void SetConventions(const ValueConventions& conventions) {
    conventions_ = conventions;
    fix_of_.Clear();
  }

  // SARIF's document opens even with -q, so that it is always one.
  void Begin() { out_.Begin(); }
  void End(int status) { out_.End(status); }

  void Print(const Diagnostic& d) {
    if (quiet_) return;
    // What fix makes of it, for the JSON and the closing line.
    FixOfDiagnostic worked_out;
    if (!memo_) worked_out = FixOf(d, conventions_);
    const FixOfDiagnostic& fix = memo_ ? fix_of_.Of(d, conventions_) : worked_out;
    auto code = codes_.begin();
    while (code != codes_.end() && !SameCode(code->first, d.code)) ++code;
    if (code == codes_.end()) {
      codes_.emplace_back(d.code, 1);
    } else {
      ++code->second;
    }
    if (d.severity != Severity::kNote || fix.options != nullptr) {
      ++problems_;
      if (fix.options != nullptr) {
        auto it = fixable_.begin();
        while (it != fixable_.end() && it->first != fix.options) ++it;
        if (it == fixable_.end()) {
          fixable_.emplace_back(fix.options, 1);
        } else {
          ++it->second;
        }
      }
    }
    if (format_ != CheckFormat::kJsonl) {
      out_.Emit(d);
      return;
    }
    std::string fix_member;
    if (fix.options == nullptr) {
      fix_member = ",\"fix\":null";
    } else {
      fix_member = ",\"fix\":{\"options\":" + JsonQuote(fix.options);
      if (!fix.replacement.empty()) fix_member += ",\"replacement\":" + Json(fix.replacement);
      fix_member += "}";
    }
    out_.Emit(d, fix_member);
  }

  void Summary(const Counts& c) {
    if (quiet_ || format_ == CheckFormat::kSarif) return;
    if (format_ == CheckFormat::kJsonl) {
      // The diagnostics by code, first seen first.
      std::string codes;
      for (const auto& [name, n] : codes_)
        codes += std::string(codes.empty() ? "" : ",") + "\"" + name + "\":" + std::to_string(n);
      io_.out.Write(
          "{\"type\":\"summary\",\"file\":" + Json(name_) +
          ",\"records\":" + std::to_string(c.records) + ",\"errors\":" + std::to_string(c.errors) +
          ",\"warnings\":" + std::to_string(c.warnings) + ",\"codes\":{" + codes + "}}\n");
      return;
    }
    // The diagnostics by code, first seen first.
    std::string codes;
    for (const auto& [name, n] : codes_)
      codes += std::string(codes.empty() ? " (" : ", ") + name + " " + std::to_string(n);
    if (!codes.empty()) codes += ")";
    io_.out.Write(shown_name_ + ": " + Count(c.records, "record", "records") + ", " +
                  Count(c.errors, "error", "errors") + ", " +
                  Count(c.warnings, "warning", "warnings") + codes + "\n");
    // What fix would repair, and with which options.
    if (fixable_.empty()) return;
    // One command: every option any repair needs.
    std::string command = "listings fix " + ShellWord(name_ == "<stdin>" ? "-" : name_);
    std::size_t repaired = 0;
    for (const auto& [options, n] : fixable_) {
      if (!options.empty()) command += " " + options;
      repaired += n;
    }
    std::string line = "`" + command + "` repairs " + std::to_string(repaired) + " of the " +
                       Count(problems_, "problem", "problems");
    io_.out.Write(shown_name_ + ": " + EscapeForTerminal(line) + "\n");
  }

  void Total(std::size_t files, std::size_t unreadable, const Counts& c) {
    if (quiet_ || format_ == CheckFormat::kSarif) return;
    if (format_ == CheckFormat::kJsonl) {
      io_.out.Write("{\"type\":\"total\",\"files\":" + std::to_string(files) + ",\"unreadable\":" +
                    std::to_string(unreadable) + ",\"records\":" + std::to_string(c.records) +
                    ",\"errors\":" + std::to_string(c.errors) +
                    ",\"warnings\":" + std::to_string(c.warnings) + "}\n");
      return;
    }
    std::string line = "total: " + Count(files, "file", "files");
    if (unreadable > 0) line += " (" + std::to_string(unreadable) + " not read)";
    io_.out.Write(line + ", " + Count(c.records, "record", "records") + ", " +
                  Count(c.errors, "error", "errors") + ", " +
                  Count(c.warnings, "warning", "warnings") + "\n");
  }

  // A file that cannot be read: on standard error, and as a diagnostic for
  // a JSON reader.
  void Trouble(const char* code, const std::string& message) {
    io_.out.Flush();
    const Diagnostic d{0, Severity::kError, code, message, "", ""};
    err_.Emit(d);
    if (format_ != CheckFormat::kText && !quiet_) Print(d);
  }

 private:
  // A file name as a shell takes it.
  static std::string ShellWord(const std::string& name) {
    bool plain = !name.empty();
    for (char c : name)
      plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || std::strchr("/._-+,:@%", c) != nullptr);
    if (plain) return name;
    std::string quoted = "'";
    for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }

  // File text in JSON as the host would show it: Windows-1252.
  static std::string Json(const std::string& bytes) { return JsonQuote(Cp1252ToUtf8(bytes)); }

  static DiagnosticFormat RendererFormat(CheckFormat format) {
    return format == CheckFormat::kJsonl   ? DiagnosticFormat::kJsonl
           : format == CheckFormat::kSarif ? DiagnosticFormat::kSarif
                                           : DiagnosticFormat::kText;
  }

  Io& io_;
  CheckFormat format_;
  bool quiet_;
  bool memo_;  // what fix makes of a diagnostic, once per distinct case
  FixOfMemo fix_of_;
  DiagnosticRenderer out_;  // the diagnostics, on standard output
  DiagnosticRenderer err_;  // why a file cannot be read, on standard error
  std::string name_;
  std::string shown_name_;
  ValueConventions conventions_;
  std::size_t problems_ = 0;  // of the file: its errors, warnings and header note
  std::vector<std::pair<std::string, std::size_t>> fixable_;  // by fix's options, first seen first
  std::vector<std::pair<const char*, std::size_t>> codes_;    // the file's diagnostics by code
};

// Whether a record's warnings say the host reads another date, time or
// length than the one meant: such a record stays out of the schedule, whose
// warnings would only repeat the cause. Only the texts' warnings leave it in.
bool MisreadsTime(const DiagnosticList& found) {
  for (const Diagnostic& d : found)
    if (d.severity == Severity::kWarning && !SameCode(d.code, "utf8-text") &&
        !SameCode(d.code, "undefined-cp1252-byte"))
      return true;
  return false;
}

// Checks one file: its format, then its records and lines as the library
// reads them, then what only its end can tell.
class FileCheck {
 public:
  FileCheck(const CheckSettings& options, Io& io, Printer& printer, Schedule& schedule,
            Counts* counts)
      : options_(options), io_(io), printer_(printer), schedule_(schedule), counts_(counts) {}

  // False when the file cannot be read to the end; *stopped at --max-errors.
  bool Run(InputFile& input, int index, int count, bool* stopped) {
    std::string failure;
    ReadingOptions reading;
    reading.lines = true;
    reading.lines_from_cuts = options_.fast_paths;
    if (!file_.Open(input, reading, &failure)) {
      printer_.Trouble("unreadable", failure);
      return false;
    }
    if (const WorkbookText* workbook = input.workbook()) {
      Workbook(*workbook);
      dates_typed_ = workbook->dates_typed;
    }
    if (ForeignFormat(input.name())) {
      if (!file_.changed()) return true;
      printer_.Trouble("file-changed", "the file changed while it was read (" + file_.view_error() +
                                           "); check it again");
      return false;
    }
    ProgressBar bar(io_.err, io_.progress, io_.width, EscapeForTerminal(input.name()), index,
                    count);
    bar_ = &bar;
    // Lines in a long run of line breaks are told as the run is passed.
    file_.OnLinesWaiting([this] { Lines(static_cast<std::size_t>(-1)); });
    RecordRead read;
    while (!io_.out.failed() && file_.Next(&read)) {
      Record(read);
      if (!read.is_record && options_.max_errors != 0 && counts_->errors >= options_.max_errors) {
        *stopped = true;
        break;
      }
      Lines(read.whole_line ? read.line
                            : file_.LineOf(read.end > read.start ? read.end - 1 : read.start));
      bar.Update(file_.position(), file_.size(), file_.reads());
    }
    bar.Erase();
    bar_ = nullptr;
    if (file_.changed()) {
      printer_.Trouble("file-changed", "the file changed while it was read (" + file_.view_error() +
                                           "); check it again");
      return false;
    }
    if (!*stopped) Finish();
    return true;
  }

 private:
  // The format, from the first bytes only: a file the host cannot read at
  // all gets one error, not one a line.
  bool ForeignFormat(const std::string& name) {
    const std::size_t size = static_cast<std::size_t>(file_.size());
    std::string prefix(std::min(size, kFormatPrefix), '\0');
    // Copied at once where the window holds it: a call a byte was most of
    // what many small files cost beyond their records.
    const std::string_view head = file_.Head(prefix.size());
    std::copy(head.begin(), head.end(), prefix.begin());
    for (std::size_t k = head.size(); k < prefix.size(); ++k) prefix[k] = file_.Byte(k);
    first_bytes_ = prefix.substr(0, 3);
    // The view holds what it looks at, so as far as a prefix's length.
    format_ = RecogniseFormatOf(
        size,
        [this, &prefix](std::size_t k) { return k < prefix.size() ? prefix[k] : file_.Byte(k); },
        kFormatPrefix);
    ValueConventions fix_reading = converted_fix_reading_;
    if (converted_) {
      conventions_ = converted_conventions_;
    } else if (dates_typed_) {
      conventions_ = ValueConventions();
      conventions_.date_system_1904 = options_.date_system_1904;
      fix_reading = conventions_;
    } else {
      conventions_ =
          PrefixConventions(prefix, prefix.size() == size, options_.date_system_1904, &fix_reading);
    }
    printer_.SetConventions(conventions_);
    dates_.SetFixReading(fix_reading);
    Diagnostic foreign;
    if (converted_ || !ForeignFormatError(format_, name, &foreign)) return false;
    // The host reads none of it; fix converts it first. The converted text
    // is checked as a TSV file is, with the conventions of all its dates.
    // Of the file, only its view is needed from here on: at most the file
    // and its converted text are held at once.
    const std::string_view bytes = file_.WholeText();
    file_.CloseLibrary();
    Conversion conversion;
    // The view's pages go behind the conversion as it passes them.
    ConvertFormat(bytes, SourceFormat::kAuto, &conversion,
                  [this](std::size_t end) { file_.ReleaseView(0, end); });
    const std::string_view text = conversion.converted ? conversion.text : bytes;
    ValueConventions converted_fix_reading;
    ValueConventions converted =
        PrefixConventions(text, true, options_.date_system_1904, &converted_fix_reading);
    if (dates_typed_) {
      converted = ValueConventions();
      converted.date_system_1904 = options_.date_system_1904;
      converted_fix_reading = converted;
    }
    std::string command = name;
    if (converted.MonthFirst()) command += " --date-order mdy";
    if (options_.date_system_1904) command += " --date-system 1904";
    ForeignFormatError(format_, command, &foreign);
    ++counts_->errors;
    printer_.Print(foreign);
    CheckConverted(text, conversion.header_lines, converted, converted_fix_reading,
                   [&conversion, this] {
                     std::string().swap(conversion.text);
                     file_.ReleaseView();
                   });
    return true;
  }

  // Which sheet was read, and the cells the reading changed.
  void Workbook(const WorkbookText& workbook) {
    if (workbook.sheets.size() > 1)
      Print({0, Severity::kNote, "workbook-sheet",
             "read " + SheetRead(workbook) + "; --sheet NAME|N reads another", "", ""});
    for (const CellReport& r : workbook.reports)
      Print(
          {r.row, Severity::kWarning, "workbook-cell", r.text, "", "", static_cast<int>(r.column)});
  }

  // The text fix converts the file to, checked as a TSV file, its problems
  // on the input's lines; the host reads none of its records.
  // `written` lets go of the text once it is in the copy.
  void CheckConverted(std::string_view text, std::size_t offset,
                      const ValueConventions& conventions, const ValueConventions& fix_reading,
                      const std::function<void()>& written) {
    std::string error;
    TempFile copy;
    InputFile input;
    const bool copied = copy.Create("", "listings-converted-", &error) &&
                        copy.WriteAll(text, &error) && (copy.unnamed() || copy.Close(&error));
    written();
    if (!copied || !input.Prepare(copy.path(), &error, "", false)) {
      printer_.Print({0, Severity::kNote, "not-checked",
                      "the converted text is not checked: " + error, "", ""});
      return;
    }
    Counts counts;
    FileCheck converted(options_, io_, printer_, schedule_, &counts);
    converted.converted_ = true;
    converted.converted_conventions_ = conventions;
    converted.dates_typed_ = dates_typed_;
    converted.converted_fix_reading_ = fix_reading;
    converted.line_offset_ = offset;
    bool stopped = false;
    converted.Run(input, 0, 0, &stopped);
    input.Close();
    counts_->errors += counts.errors;
    counts_->warnings += counts.warnings;
  }

  void Print(const Diagnostic& d) {
    if (d.severity == Severity::kWarning) ++counts_->warnings;
    if (line_offset_ == 0 || d.line == 0) {
      printer_.Print(d);
      return;
    }
    Diagnostic shifted = d;
    shifted.line += line_offset_;
    printer_.Print(shifted);
  }

  // The diagnostics of the lines up to `last` whose place is known.
  void Lines(std::size_t last) {
    Line line;
    while (file_.NextLine(last, &line)) {
      line_found_.clear();
      lint_.Check(line, first_bytes_, static_cast<std::size_t>(file_.size()), &line_found_);
      if (!line_found_.empty() && bar_ != nullptr) bar_->Erase();
      for (const Diagnostic& d : line_found_) Print(d);
    }
  }

  // One read call: the record's warnings or the error's reading, in the
  // order of their lines, after the lines before them.
  void Record(const RecordRead& read) {
    file_.Views(read, fields_);
    found_.clear();
    if (read.is_record && options_.fast_paths &&
        PlainRecord(read, fields_, file_.size(), &plain_date_)) {
      // Nothing to say of it: only what the file's end tells.
      ++counts_->records;
      if (!converted_) schedule_.AddRecord(read, fields_, options_.schedule_channel_column);
      if (!dates_typed_) dates_.Record(read.line, fields_[0], read.record);
      return;
    }
    if (read.is_record) {
      ++counts_->records;
      LintRecord(read, fields_, file_, &found_, &texts_, conventions_, !options_.quiet,
                 options_.fast_paths ? &time_messages_ : nullptr);
      // The host reads no record of a converted text: the schedule is the files'.
      if (!converted_ && !MisreadsTime(found_))
        schedule_.AddRecord(read, fields_, options_.schedule_channel_column);
      if (!dates_typed_) dates_.Record(read.line, fields_[0], read.record);
    } else if (format_.header_row && read.line == 1) {
      // The header row's error is its note.
      found_.push_back(HeaderRowNote(format_));
    } else {
      ++counts_->errors;
      found_.push_back(ExplainError(read, fields_, conventions_));
      LintTexts(read, fields_, file_, &found_, &texts_);
      const char* code = found_[0].code;
      if (!dates_typed_)
        dates_.Error(read.line, fields_[0],
                     SameCode(code, "invalid-month") || SameCode(code, "invalid-year") ||
                         SameCode(code, "invalid-day") || SameCode(code, "date-format"));
    }
    AdviseCells(read, fields_, file_, &found_);
    if (found_.empty()) return;
    // The cause on a line comes before what it does to the records there.
    for (std::size_t i = 1; i < found_.size(); ++i)
      for (std::size_t j = i; j > 0 && found_[j - 1].line > found_[j].line; --j)
        std::swap(found_[j - 1], found_[j]);
    bar_->Erase();
    for (const Diagnostic& d : found_) {
      Lines(d.line);
      Print(d);
    }
  }

  // What the end of the file tells: its last lines, an empty file, the
  // schedule of all the files so far, the dates' order, and the notes.
  void Finish() {
    Lines(static_cast<std::size_t>(-1));
    if (file_.size_zero())
      Print({0, Severity::kWarning, "size-zero",
             "the system reports a size of 0 for this file, so the library reads none of "
             "its bytes; copy it to a regular file, or pipe it in with -",
             "", ""});
    if (counts_->records == 0 && counts_->errors == 0)
      Print({0, Severity::kWarning, "no-records",
             file_.size() == 0 ? "the file is empty: it has no records" : "the file has no records",
             "", ""});
    schedule_.EndFile([this](const ScheduleFinding& f) {
      ++counts_->warnings;
      if (!options_.quiet) printer_.Print(schedule_.Describe(f));
    });
    dates_.Finish(conventions_, [this](const Diagnostic& d) { Print(d); });
    if (Diagnostic utf8; TextTallyWarning(texts_, &utf8)) Print(utf8);
    DiagnosticList notes;
    lint_.Notes(&notes);
    schedule_.Notes(&notes);
    for (const Diagnostic& d : notes) printer_.Print(d);
  }

  const CheckSettings& options_;
  Io& io_;
  Printer& printer_;
  Schedule& schedule_;
  Counts* counts_;
  // The text of a UTF-16 or comma-separated file, as converted.
  bool converted_ = false;
  ValueConventions converted_conventions_, converted_fix_reading_;
  // A workbook whose dates are all date cells: no order of theirs to find.
  bool dates_typed_ = false;
  std::size_t line_offset_ = 0;  // lines the conversion dropped at the start
  ListingsFile file_;
  ProgressBar* bar_ = nullptr;
  std::string first_bytes_;
  FileFormat format_;
  ValueConventions conventions_;
  DateOrderWatch dates_;
  PlainDateSeen plain_date_;
  ValueMemo<std::string> time_messages_;  // under conventions_, set once at the start
  TextTally texts_;
  LineLint lint_;
  DiagnosticList found_;
  DiagnosticList line_found_;
  std::string_view fields_[7];
};

}  // namespace

int RunCheck(const CheckSettings& options, Io& io) {
  int status = kExitClean;
  Printer printer(options, io);
  printer.Begin();
  Counts total;
  std::size_t unreadable = 0;
  Schedule schedule(60, static_cast<std::int64_t>(options.max_gap_minutes) * 60);
  const int count = static_cast<int>(options.files.size());
  for (int index = 0; index < count && !io.out.failed(); ++index) {
    InputFile input;
    std::string failure;
    Counts counts;
    bool stopped = false;
    bool read = false;
    try {
      if (!input.Prepare(options.files[index], &failure, options.sheet)) {
        printer.SetFile(input.name());
        printer.Trouble("unreadable", failure);
      } else {
        printer.SetFile(input.name(), input.workbook());
        schedule.BeginFile(input.name());
        read = FileCheck(options, io, printer, schedule, &counts)
                   .Run(input, index + 1, count, &stopped);
      }
    } catch (const std::bad_alloc&) {
      printer.SetFile(input.name());
      printer.Trouble("unreadable", "Couldn't read file: out of memory");
      read = false;
    }
    input.Close();
    if (!read) {
      ++unreadable;
      status = kExitTrouble;
      continue;
    }
    if (stopped)
      printer.Print({0, Severity::kNote, "max-errors",
                     "stopped after " + Count(counts.errors, "error", "errors") + " (--max-errors)",
                     "", ""});
    printer.Summary(counts);
    total.records += counts.records;
    total.errors += counts.errors;
    total.warnings += counts.warnings;
    if ((counts.errors > 0 || (options.strict && counts.warnings > 0)) && status == kExitClean)
      status = kExitErrors;
  }
  if (count > 1) printer.Total(options.files.size(), unreadable, total);
  printer.End(status);
  io.out.Flush();
  return status;
}

}  // namespace listings_cli
