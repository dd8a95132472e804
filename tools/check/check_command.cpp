// listings check: every problem of each file, on its physical line, printed
// as soon as the reading has passed the line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "check/check_options.h"
#include "check/format_advice.h"
#include "core/commands.h"
#include "reading/input_file.h"
#include "reading/lint.h"
#include "reading/listings_file.h"
#include "reading/schedule.h"
#include "core/progress_bar.h"
#include "core/text_encoding.h"

namespace listings_cli {

namespace {

const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      break;
  }
  return "note";
}

// Counts of one file, or of all.
struct Counts {
  std::uint64_t records = 0;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Prints diagnostics as text or JSON Lines.
class Printer {
 public:
  Printer(const CheckSettings& options, Io& io)
      : io_(io),
        jsonl_(options.format == CheckFormat::kJsonl),
        quiet_(options.quiet),
        color_(io.color) {}

  void SetFile(const std::string& name) {
    name_ = name;
    shown_name_ = EscapeForTerminal(name);
    problems_ = 0;
    fixable_.clear();
    codes_.clear();
  }

  void Print(const Diagnostic& d) {
    if (quiet_) return;
    // What fix makes of it, for the JSON and the closing line.
    const FixOfDiagnostic fix = FixOf(d);
    auto code = codes_.begin();
    while (code != codes_.end() && std::strcmp(code->first, d.code) != 0) ++code;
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
    if (jsonl_) {
      std::string json = "{\"type\":\"diagnostic\",\"file\":" + Json(name_) +
                         ",\"line\":" + std::to_string(d.line) + ",\"severity\":\"" +
                         SeverityName(d.severity) + "\",\"code\":\"" + d.code +
                         "\",\"message\":" + Json(d.message);
      if (!d.library.empty()) json += ",\"library\":" + Json(d.library);
      if (!d.value.empty()) json += ",\"value\":" + Json(d.value);
      if (fix.options == nullptr) {
        json += ",\"fix\":null";
      } else {
        json += ",\"fix\":{\"options\":" + JsonQuote(fix.options);
        if (!fix.replacement.empty()) json += ",\"replacement\":" + Json(fix.replacement);
        json += "}";
      }
      json += "}\n";
      io_.out.Write(json);
      return;
    }
    const char* label = SeverityName(d.severity);
    // "NAME:LINE: LABEL: " built in place: this runs once a diagnostic.
    char head[64];
    std::size_t head_size = 0;
    if (d.line != 0) {
      char* end = head + sizeof head;
      char* p = end;
      for (std::size_t n = d.line; n != 0; n /= 10) *--p = static_cast<char>('0' + n % 10);
      *--p = ':';
      head_size = static_cast<std::size_t>(end - p);
      std::memmove(head, p, head_size);
    }
    std::string& text = line_;
    text.clear();
    if (color_) {
      text += "\033[1m";
      text += shown_name_;
      text.append(head, head_size);
      text += ":\033[0m ";
      text += d.severity == Severity::kError     ? "\033[1;31m"
              : d.severity == Severity::kWarning ? "\033[1;35m"
                                                 : "\033[1;36m";
      text += label;
      text += ":\033[0m ";
    } else {
      text += shown_name_;
      text.append(head, head_size);
      text += ": ";
      text += label;
      text += ": ";
    }
    AppendEscaped(d.message, &text);
    text += '\n';
    io_.out.Write(text);
  }

  void Summary(const Counts& c) {
    if (quiet_) return;
    if (jsonl_) {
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
    io_.out.Write(shown_name_ + ": " + Count(c.records, "record", "records") + ", " +
                  Count(c.errors, "error", "errors") + ", " +
                  Count(c.warnings, "warning", "warnings") + "\n");
    // What fix would repair, and with which options.
    if (fixable_.empty()) return;
    std::string command = "listings fix " + ShellWord(name_ == "<stdin>" ? "-" : name_);
    // Without options first.
    for (std::size_t k = 1; k < fixable_.size(); ++k)
      if (fixable_[k].first.empty()) std::swap(fixable_[0], fixable_[k]);
    const std::string& options = fixable_[0].first;
    std::string line = "`" + command + (options.empty() ? "" : " " + options) + "` repairs " +
                       std::to_string(fixable_[0].second) + " of the " +
                       Count(problems_, "problem", "problems");
    for (std::size_t k = 1; k < fixable_.size(); ++k)
      line += "; with " + fixable_[k].first + ", " + std::to_string(fixable_[k].second) + " more";
    io_.out.Write(shown_name_ + ": " + EscapeForTerminal(line) + "\n");
  }

  void Total(std::size_t files, std::size_t unreadable, const Counts& c) {
    if (quiet_) return;
    if (jsonl_) {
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
  void Trouble(const std::string& code, const std::string& message) {
    io_.out.Flush();
    io_.err.Write(shown_name_ + ": error: " + EscapeForTerminal(message) + "\n");
    if (jsonl_ && !quiet_) Print({0, Severity::kError, code.c_str(), message, "", ""});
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

  Io& io_;
  bool jsonl_;
  bool quiet_;
  bool color_;
  std::string name_;
  std::string shown_name_;
  std::string line_;          // the line being printed, its room kept
  std::size_t problems_ = 0;  // of the file: its errors, warnings and header note
  std::vector<std::pair<std::string, std::size_t>> fixable_;  // by fix's options, first seen first
  std::vector<std::pair<const char*, std::size_t>> codes_;    // the file's diagnostics by code
};

// Whether a record's warnings say the host reads another date, time or
// length than the one meant: such a record stays out of the schedule, whose
// warnings would only repeat the cause. Only the texts' warnings leave it in.
bool MisreadsTime(const DiagnosticList& found) {
  for (const Diagnostic& d : found)
    if (d.severity == Severity::kWarning && std::strcmp(d.code, "utf8-text") != 0 &&
        std::strcmp(d.code, "undefined-cp1252-byte") != 0)
      return true;
  return false;
}

// Checks one file; returns false when it cannot be read to the end.
bool CheckFile(const CheckSettings& options, Io& io, Printer& printer, InputFile& input, int index,
               int count, Schedule& schedule, Counts* counts, bool* stopped) {
  ListingsFile file;
  std::string failure;
  if (!file.Open(input, true, &failure)) {
    printer.Trouble("unreadable", failure);
    return false;
  }
  // The format, from the first bytes only: a file the host cannot read at
  // all gets one error, not one a line.
  const std::size_t size = static_cast<std::size_t>(file.size());
  std::string prefix(std::min(size, kFormatPrefix), '\0');
  for (std::size_t k = 0; k < prefix.size(); ++k) prefix[k] = file.Byte(k);
  const std::string first_bytes = prefix.substr(0, 3);
  const FileFormat format = RecogniseFormat(prefix, prefix.size() == size);
  std::string().swap(prefix);
  if (Diagnostic foreign; ForeignFormatError(format, input.name(), &foreign)) {
    ++counts->errors;
    printer.Print(foreign);
    return true;
  }
  DateOrderWatch dates;
  auto print_now = [&](const Diagnostic& d) {
    if (d.severity == Severity::kWarning) ++counts->warnings;
    printer.Print(d);
  };

  ProgressBar bar(io.err, io.progress, io.width, EscapeForTerminal(input.name()), index, count);
  LineLint lint;
  DiagnosticList found;
  DiagnosticList line_found;
  std::string_view fields[7];
  auto flush_lines = [&](std::size_t last) {
    Line line;
    while (file.NextLine(last, &line)) {
      line_found.clear();
      lint.Check(line, first_bytes, static_cast<std::size_t>(file.size()), &line_found);
      if (!line_found.empty()) bar.Erase();
      for (const Diagnostic& d : line_found) {
        if (d.severity == Severity::kWarning) ++counts->warnings;
        printer.Print(d);
      }
    }
  };

  // Lines in a long run of line breaks are told as the run is passed.
  file.OnLinesWaiting([&] { flush_lines(static_cast<std::size_t>(-1)); });
  RecordRead read;
  while (!io.out.failed() && file.Next(&read)) {
    for (int k = 0; k < 7; ++k) fields[k] = file.View(read.fields[k]);
    found.clear();
    if (read.is_record) {
      ++counts->records;
      LintRecord(read, fields, file, &found);
      if (!MisreadsTime(found)) schedule.AddRecord(read, fields, options.schedule_channel_column);
      dates.Record(read.line, fields[0], read.record);
    } else if (format.header_row && read.line == 1) {
      // The header row's error is its note.
      found.push_back(HeaderRowNote(format));
    } else {
      ++counts->errors;
      found.push_back(ExplainError(read, fields));
      if (std::strcmp(found[0].code, "invalid-month") == 0) dates.MonthError(read.line, fields[0]);
    }
    AdviseCells(read, fields, file, &found);
    if (!found.empty()) {
      // The cause on a line comes before what it does to the records there.
      for (std::size_t i = 1; i < found.size(); ++i)
        for (std::size_t j = i; j > 0 && found[j - 1].line > found[j].line; --j)
          std::swap(found[j - 1], found[j]);
      bar.Erase();
      for (const Diagnostic& d : found) {
        flush_lines(d.line);
        if (d.severity == Severity::kWarning) ++counts->warnings;
        printer.Print(d);
      }
    }
    if (!read.is_record && options.max_errors != 0 && counts->errors >= options.max_errors) {
      *stopped = true;
      break;
    }
    flush_lines(file.LineOf(read.end > read.start ? read.end - 1 : read.start));
    bar.Update(file.position(), file.size(), file.reads());
  }
  bar.Erase();
  if (file.changed()) {
    printer.Trouble("file-changed", "the file changed while it was read (" + file.view_error() +
                                        "); check it again");
    return false;
  }
  if (!*stopped) {
    flush_lines(static_cast<std::size_t>(-1));
    if (file.size_zero()) {
      ++counts->warnings;
      printer.Print({0, Severity::kWarning, "size-zero",
                     "the system reports a size of 0 for this file, so the library reads none of "
                     "its bytes; copy it to a regular file, or pipe it in with -",
                     "", ""});
    }
    if (counts->records == 0 && counts->errors == 0) {
      ++counts->warnings;
      printer.Print(
          {0, Severity::kWarning, "no-records",
           file.size() == 0 ? "the file is empty: it has no records" : "the file has no records",
           "", ""});
    }
    // What the file's programmes do to the schedule of all the files so far.
    schedule.EndFile([&](const ScheduleFinding& f) {
      ++counts->warnings;
      if (!options.quiet) printer.Print(schedule.Describe(f));
    });
    dates.Finish(print_now);
    DiagnosticList notes;
    lint.Notes(&notes);
    schedule.Notes(&notes);
    for (const Diagnostic& d : notes) printer.Print(d);
  }
  return true;
}

}  // namespace

int RunCheck(const CheckSettings& options, Io& io) {
  int status = kExitClean;
  Printer printer(options, io);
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
      if (!input.Prepare(options.files[index], &failure)) {
        printer.SetFile(input.name());
        printer.Trouble("unreadable", failure);
      } else {
        printer.SetFile(input.name());
        schedule.BeginFile(input.name());
        read =
            CheckFile(options, io, printer, input, index + 1, count, schedule, &counts, &stopped);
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
  io.out.Flush();
  return status;
}

}  // namespace listings_cli
