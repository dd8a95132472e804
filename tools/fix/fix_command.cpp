#include "fix_command.h"

#include <cstring>
#include <new>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "commands.h"
#include "diagnostic_renderer.h"
#include "progress_bar.h"
#include "text_encoding.h"
#include "fix_check.h"
#include "fix_diff.h"
#include "fix_report.h"
#include "input_file.h"
#include "listings_file.h"

namespace listings_cli {

namespace {

constexpr int kClean = 0, kErrors = 1, kTrouble = 2;

// A descriptor of the input's file of its own, which outlives the input's
// (-1 where there is none, or no map).
class SourceFile {
 public:
  explicit SourceFile(int fd) {
#if !defined(_WIN32)
    if (fd >= 0) fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#else
    static_cast<void>(fd);
#endif
  }
  ~SourceFile() {
#if !defined(_WIN32)
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  int fd() const {
    return fd_;
  }

 private:
  int fd_ = -1;
};

// Where the result of a run goes.
enum class Destination { kNowhere, kStdout, kDiff, kFile };

Destination DestinationOf(const FixOptions& options) {
  if (options.dry_run) return Destination::kNowhere;
  if (options.diff) return Destination::kDiff;
  if (options.in_place || (!options.output.empty() && options.output != "-"))
    return Destination::kFile;
  return Destination::kStdout;
}

// Reports go to standard error when standard output carries the result or
// the diff.
bool ReportsToStderr(const FixOptions& options) {
  const Destination d = DestinationOf(options);
  return d == Destination::kStdout || d == Destination::kDiff;
}

// The report of a failed run, from the point where nothing is written yet.
struct Trouble {
  const std::string& name;  // escaped
  Output& out;
  DiagnosticRenderer& err;
  // Short of memory at any step, the input is still as it was: said, unless
  // the message says so already.
  int operator()(std::string message, bool short_of_memory = false) const {
    if (short_of_memory) message += "; " + name + " is unchanged";
    out.Flush();
    err.Emit({0, Severity::kError, "not-written", message, "", ""});
    return kTrouble;
  }
};

// Writes the result where it goes once the check has passed: over the
// target (after the backup), or through it. `written` holds the result
// beside a target it replaces. False with the reason, and *changed when the
// input changed since it was read.
// `source`: the file `input` is a map of, or -1.
bool Deliver(const FixOptions& options, const Target& target, std::string_view input, int source,
             std::string_view text, const FileIdentity& read_as, TempFile* written,
             const FileOps& ops, bool* changed, std::string* error) {
  if (target.write_through) return WriteThrough(target.path, text, ops, error);
  // From here on a program opening the input for writing is seen, up to the
  // rename and after it, when the original is put back.
  ReplaceGuard guard;
  if (options.in_place && !guard.Hold(target.path, error)) return false;
  // Just before anything takes the input's place: is it still what was read?
  auto input_unchanged = [&] {
    if (!options.in_place || (IdentifyFile(options.file) == read_as && !guard.WriterCame()))
      return true;
    *changed = true;
    *error = "the file changed while fix ran; nothing written, run fix again";
    return false;
  };
  if (options.in_place && !options.backup.empty()) {
    Target backup_place;
    // A new file renamed into place: a link there is replaced, not followed.
    if (!FindTarget(options.file + options.backup, LinkRule::kReplace, &backup_place, error))
      return false;
    // The backup is the original: its mode and owner, not the old backup's.
    Target like = target;
    like.path = backup_place.path;
    TempFile backup(ops);
    if (!WriteTempFile(&like, input, &backup, error, source) || !input_unchanged() ||
        !CommitTempFile(&backup, backup_place, error))
      return false;
  }
  if (!input_unchanged() || !CommitTempFile(written, target, error)) return false;
  // A program whose open came within the rename itself (the one system call
  // left) writes to the file replaced: said, so that it is done again.
  if (!guard.WriterCame()) return true;
  *changed = true;
  *error =
      "another program opened the file for writing as fix replaced it: the file holds fix's "
      "result, and what that program writes goes to the file it replaced; run fix again, and "
      "that program's change again";
  return false;
}

// The reports of a run, unless -q: a line `FILE:LINE: fixed: ...` each (no
// LINE for the file as a whole), a kind repeated past its first lines counted
// at the end unless --verbose; with --format jsonl a JSON object each, every
// one, file text in them as the host shows it (Windows-1252).
class Reports {
 public:
  // What the host still reads otherwise than meant, and what would repair it.
  static std::string Misread(const RepairedText& result) {
    if (result.misread == 0) return "";
    std::string text = "; the host reads " + std::to_string(result.misread) +
                       (result.misread == 1 ? " value" : " values") + " otherwise than meant";
    if (!result.options.empty()) text += ": run fix again with " + result.options;
    return text;
  }

  Reports(const FixOptions& options, const std::string& file, Output& out)
      : options_(options),
        file_(file),
        out_(out),
        renderer_(out, options.jsonl ? DiagnosticFormat::kJsonl : DiagnosticFormat::kText, false,
                  true),
        collapser_(options.verbose || options.jsonl) {
    renderer_.SetFile(file);
  }

  void Add(const FixReport& r) {
    if (options_.quiet || !collapser_.Show(r)) return;
    renderer_.Emit(AsDiagnostic(r));
  }

  void Summary(const RepairedText& result, const CheckOutcome& outcome, bool would) {
    if (options_.quiet) return;
    if (options_.jsonl) {
      out_.Write("{\"type\":\"summary\",\"file\":" + JsonQuote(Cp1252ToUtf8(file_)) +
                 ",\"fixed\":" + std::to_string(result.fixed) +
                 ",\"not_fixed\":" + std::to_string(result.not_fixed) +
                 ",\"misread\":" + std::to_string(result.misread) + ",\"records\":" +
                 std::to_string(outcome.records) + ",\"errors\":" + std::to_string(outcome.errors) +
                 ",\"written\":" + (would ? "false" : "true") + "}\n");
      return;
    }
    for (const FixReport& r : collapser_.Counts()) renderer_.Emit(AsDiagnostic(r));
    out_.Write(renderer_.shown_name() + ": " + std::to_string(result.fixed) + " fixed, " +
               std::to_string(result.not_fixed) + " not fixed; the result " +
               (would ? "would read " : "reads ") + std::to_string(outcome.records) +
               (outcome.records == 1 ? " record, " : " records, ") +
               std::to_string(outcome.errors) + (outcome.errors == 1 ? " error" : " errors") +
               Misread(result) + "\n");
  }

 private:
  static Diagnostic AsDiagnostic(const FixReport& r) {
    return {r.line,
            r.fixed ? Severity::kNote : Severity::kWarning,
            r.fixed ? "fixed" : "not-fixed",
            r.text,
            "",
            ""};
  }

  const FixOptions& options_;
  const std::string& file_;  // as given
  Output& out_;
  DiagnosticRenderer renderer_;
  ReportCollapser collapser_;
};

// A result that would lose a record: a fault of fix's, named by the line.
int RefuseLostRecord(const CheckOutcome& outcome, Output& out, DiagnosticRenderer& err) {
  out.Flush();
  std::string what = outcome.broken_line != 0
                         ? "the repair would lose this line's record (" + outcome.what + ")"
                         : outcome.what;
  err.Emit({outcome.broken_line, Severity::kError, "lost-record",
            what + "; nothing written. This is a fault in listings fix.", "", ""});
  return kTrouble;
}

// A converted input that would lose a record the host reads from its bytes
// as they are: not fixed, whatever the destination.
int RefuseConversion(const FixOptions& options, const std::string& name, std::size_t line,
                     Output& out, DiagnosticRenderer& err) {
  out.Flush();
  err.Emit({line, Severity::kError, "not-written",
            "not fixed: the host reads a good record from this line, which the file converted "
            "as fix reads its format would not give back; " +
                (options.in_place ? name + " is unchanged" : std::string("nothing written")),
            "", ""});
  return kTrouble;
}

// The input as read and repaired: what the writing half works from.
struct Repaired {
  std::string_view original;  // the input's bytes
  int source;                 // the file `original` is a map of, or -1
  bool converted;             // from UTF-16 or comma-separated text into `bytes`
  // The first line of the input's bytes whose good record the converted
  // text does not give back; 0 when none.
  std::size_t conversion_loses;
  std::string_view bytes;  // what was repaired (none of a converted text since changed)
  const LineTable& lines;
  const InputReading& reading;
  const RepairedText& result;
  FileIdentity read_as;  // with --in-place
  bool unchanged;        // the result is byte for byte the input
};

// The writing half: finds the target, writes the result where the library
// reads it back, checks it, and delivers it. Returns the exit status.
int WriteResult(const FixOptions& options, const std::string& name, const Repaired& in,
                Reports& reports, Output& out, DiagnosticRenderer& err, const FileOps& ops) {
  const Destination destination = DestinationOf(options);
  const Trouble trouble{name, out, err};
  if (in.conversion_loses != 0)
    return RefuseConversion(options, name, in.conversion_loses, out, err);
  const std::string nothing_written =
      options.in_place ? "; " + name + " is unchanged" : "; nothing written";
  std::string error;
  Target target;
  if (destination == Destination::kFile &&
      !FindTarget(options.in_place ? options.file : options.output, LinkRule::kFollowOwn, &target,
                  &error))
    return trouble(error + nothing_written);
  if (options.in_place && target.write_through)
    return trouble("cannot replace " + name + ": not a regular file");
  // A result byte for byte the input reads as the input did: there is
  // nothing to check, and with --in-place nothing to replace.
  const bool unchanged = in.unchanged;
  const bool replaces = destination == Destination::kFile && !target.write_through &&
                        !(unchanged && options.in_place);
  CheckOutcome outcome;
  outcome.records = in.reading.good_records;
  outcome.errors = in.reading.errors;
  // The result is read back through the library from the file that takes
  // the target's place (beside it, so that the rename cannot cross file
  // systems), or from a private one.
  // The result's bytes: the input's own when the repairs changed nothing.
  const std::string_view text = in.result.unchanged ? in.bytes : std::string_view(in.result.text);
  TempFile written(ops);
  const bool input_bytes = in.result.unchanged && !in.converted;
  if ((replaces || !unchanged) && !WriteTempFile(replaces ? &target : nullptr, text, &written,
                                                 &error, input_bytes ? in.source : -1))
    return trouble(error + nothing_written);
  if (!unchanged) {
    if (!CheckResult(written.path(), text, in.result, in.reading, &outcome, &error))
      return trouble("cannot read the result back: " + error + nothing_written,
                     outcome.short_of_memory && !options.in_place);
    if (!outcome.kept) return RefuseLostRecord(outcome, out, err);
  }

  if (destination == Destination::kFile && (replaces || target.write_through)) {
    bool changed = false;
    if (!Deliver(options, target, in.original, in.source, text, in.read_as, &written, ops, &changed,
                 &error))
      return trouble(error + (changed || target.write_through ? "" : nothing_written));
  } else if (destination == Destination::kDiff) {
    // A real diff of the bytes, which patch takes; escaped on a terminal.
    const std::string file = options.file == "-" ? "<stdin>" : options.file;
    const std::string diff = in.converted ? WholeDiff(file, in.original, text)
                             : in.result.unchanged
                                 ? std::string()
                                 : UnifiedDiff(file, in.bytes, in.lines, in.result);
    out.Write(IsTerminal(out.stream()) ? EscapeLinesForTerminal(diff) : diff);
  } else if (destination == Destination::kStdout) {
    // Not one expression: `?:` would copy the text for either branch.
    if (IsTerminal(out.stream())) {
      out.Write(EscapeLinesForTerminal(std::string(text)));
    } else {
      out.Write(text.data(), text.size());
    }
  }
  reports.Summary(in.result, outcome, options.dry_run || options.diff);
  out.Flush();
  if (out.failed()) return kTrouble;  // main names the reason
  return outcome.errors > 0 || in.result.misread > 0 || (options.strict && in.result.not_fixed > 0)
             ? kErrors
             : kClean;
}

// What the dates of the whole file say of their order: first each form's
// own dates as written; then the dates the host reads after the repairs
// made with what those say (the good records' as the library read them).
// The second is found in the same pass while every date it needs is in the
// host's form, which needs none of what the first says; else in a pass of
// its own.
void FindDateOrder(std::string_view bytes, const LineTable& lines, const InputReading& reading,
                   FixSettings* settings) {
  std::string buffer;
  auto date_of = [&](std::size_t i) {
    const FixLine span = lines[i];
    const std::string_view line = bytes.substr(span.begin, span.end - span.begin);
    const LineField first = CutCell(line, 0).field;
    return FieldAsRepaired(line.substr(first.begin, first.end - first.begin), &buffer);
  };
  TimeEvidence times;
  DateOrderEvidence after = settings->dates_after;
  bool after_found = true;  // every date of `after` needed no conventions
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The time: only one written with a point says anything, and the host
    // reads such a time as 00:00 to 00:23 (the digits before the point).
    if (reading.kept_lines[i]) {
      const RecordValues v = reading.kept[kept++].values();
      after.AddNumbers(i + 1, v.day, v.month, v.year);
      if (v.hour != 0 || v.minute > 23) continue;
    }
    const FixLine span = lines[i];
    const std::string_view line = bytes.substr(span.begin, span.end - span.begin);
    if (const CellCut date = CutCell(line, 0); date.next != std::string_view::npos) {
      const LineField time = CutCell(line, date.next).field;
      const std::string_view value = line.substr(time.begin, time.end - time.begin);
      if (value.find_first_of(".,") != std::string_view::npos)
        times.AddTime(FieldAsRepaired(value, &buffer));
    }
    if (reading.kept_lines[i]) continue;
    // A date written in numbers of an order is no day number.
    const std::string_view date = date_of(i);
    DateForm form;
    DateNumbers n;
    if (ReadDateForm(date, &form, &n)) {
      settings->dates_written.Add(i + 1, date, form, n);
      if (form == DateForm::kHost) {
        after.Add(i + 1, date, form, n);
      } else {
        after_found = false;
      }
      continue;
    }
    // No text reads as no date whatever the conventions (a blank line's).
    after_found = after_found && date.empty();
    WrittenValue written;
    if (ReadWritten(ValueColumn::kDate, date, &written) && IsDayNumber(written.shape))
      times.AddDayNumber();
  }
  ValueConventions found_times;
  times.Apply(&found_times);
  settings->day_fractions = found_times.day_fractions;
  settings->times_known = found_times.times_known;
  if (settings->date_order_given || settings->date_order != DateOrder::kDmy) return;
  settings->found_reading = ReadingOf(settings->dates_written, false);
  if (after_found) {
    settings->dates_after.swap(after);
  } else {
    ValueConventions conventions = settings->found_reading;
    conventions.date_system_1904 = settings->date_system_1904;
    conventions.day_fractions = settings->day_fractions;
    conventions.times_known = settings->times_known;
    kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (reading.kept_lines[i]) {
        const RecordValues v = reading.kept[kept++].values();
        settings->dates_after.AddNumbers(i + 1, v.day, v.month, v.year);
      } else {
        settings->dates_after.AddAfterFix(i + 1, date_of(i), conventions);
      }
    }
  }
  ApplyHostOrder(settings->dates_after, false, &settings->found_reading);
  settings->host_month_first = settings->dates_after.Decide() == DateOrderEvidence::Verdict::kMdy;
}

// The library reads from a path: a converted input is copied to a private
// file.
bool CopyForLibrary(std::string_view bytes, TempFile* copy, std::string* error) {
  return copy->Create("", "listings-converted-", error) && copy->WriteAll(bytes, error) &&
         (copy->unnamed() || copy->Close(error));
}

// Reads `bytes`, written to a private file, through the library,
// as the input it stands for; `host` is offered its good records. False with
// the reason, and *short_of_memory set when memory ran short.
bool ReadConverted(std::string_view bytes, const LineTable& lines, bool to_cp1252,
                   const FileOps& ops, InputReading* reading, HostMatch* host, std::string* error,
                   bool* short_of_memory) {
  TempFile copy(ops);
  if (!CopyForLibrary(bytes, &copy, error)) return false;
  ListingsFile file;
  // The converted text is text, whatever its first bytes; the tool's view of
  // it is the text held, not a map of the copy beside it.
  if (!file.Open(copy.path(), bytes, FixReading(), error)) {
    *short_of_memory = file.short_of_memory();
    return false;
  }
  return ReadThroughLibrary(file, bytes, lines, to_cp1252, reading, error, host);
}

int FixInput(const FixOptions& options, const std::string& given_name, const std::string& name,
             Output& out, Output& err_out, DiagnosticRenderer& err, const FileOps& ops) {
  const Trouble trouble{name, out, err};
  // Taken before the read: a change made while it runs shows either way.
  const FileIdentity read_as = options.in_place ? IdentifyFile(options.file) : FileIdentity();

  // The input, whatever it is, as every command reads it: loaded by the
  // library, its bytes viewed whole.
  std::string error;
  InputFile input;
  if (!input.Prepare(options.file, &error, options.sheet))
    return trouble(error, input.short_of_memory());
  // The workbook is never rewritten: its result goes elsewhere.
  if (input.workbook() != nullptr && options.in_place)
    return trouble("--in-place cannot rewrite a workbook; write the host's file with -o FILE.tsv");
  ListingsFile file;
  if (!file.Open(input, FixReading(), &error)) return trouble(error, file.short_of_memory());
  const std::string_view original = file.held_bytes();
  // A converted input's good records as the host reads them from its bytes:
  // the converted text must give each back. Of an input that is UTF-16 or
  // comma-separated, they are read first, so that the library's copy of it
  // goes before the converted text is made.
  std::vector<HostRecord> host_records;
  std::vector<HostRows> host_rows;  // good records read a line a field
  const FileFormat format =
      RecogniseFormatOf(original.size(), [original](std::size_t k) { return original[k]; });
  const bool foreign = format.utf16 != Utf16::kNone || format.comma_separated;
  if (foreign) {
    if (!ReadHostRecords(file, original, &host_records, &host_rows, &error)) return trouble(error);
    file.CloseLibrary();
  }
  // UTF-16, comma-separated, a header row...: the repairs and the record
  // check work on the input in the host's format.
  Conversion conversion;
  ConvertFormat(original, options.from, &conversion);
  // Its pages go while the converted text is held (read again, a few
  // megabytes at a time, for the host's records).
  if (conversion.converted) file.ReleaseView();
  const std::string_view bytes = conversion.converted ? conversion.text : original;
  Reports reports(options, given_name, ReportsToStderr(options) ? err_out : out);
  for (const FormatReport& r : conversion.reports) reports.Add({r.line, r.fixed, r.text});
  // Of a workbook: which sheet, and the cells written otherwise than they
  // show (a line break as a space), each a repair.
  const WorkbookText* workbook = input.workbook();
  if (workbook != nullptr && workbook->sheets.size() > 1 && !options.quiet)
    err.Emit({0, Severity::kNote, "workbook-sheet", "read " + SheetRead(*workbook), "", ""});
  std::size_t cells_fixed = 0;
  if (workbook != nullptr)
    for (const CellReport& r : workbook->reports) {
      reports.Add({r.row, true, r.text});
      ++cells_fixed;
    }

  if (!conversion.converted) {  // nothing to give back
    host_records.clear();
    host_rows.clear();
  }
  if (conversion.converted && !foreign &&
      !ReadHostRecords(file, original, &host_records, &host_rows, &error))
    return trouble(error);
  if (conversion.converted) file.ReleaseView();  // the converted text is what is repaired
  HostMatch host(host_records, conversion.header_lines);
  LineTable lines(bytes);
  // A file that is UTF-8 throughout is converted without being asked.
  FixSettings settings = options.settings;
  const TextEncoding encoding = FindTextEncoding(bytes);
  if (encoding == TextEncoding::kUtf8 && !settings.to_cp1252) {
    settings.to_cp1252 = true;
    reports.Add({0, true, "the file is UTF-8: its text is converted to Windows-1252"});
  }
  settings.utf8_lines_left = encoding == TextEncoding::kMixed && !settings.to_cp1252;
  InputReading reading;
  bool short_of_memory = false;
  // An input read for its host records already, and not converted after
  // all, is read again from a copy.
  if (!(conversion.converted || foreign
            ? ReadConverted(bytes, lines, settings.to_cp1252, ops, &reading,
                            conversion.converted ? &host : nullptr, &error, &short_of_memory)
            : ReadThroughLibrary(file, bytes, lines, settings.to_cp1252, &reading, &error, nullptr,
                                 settings.pass_plain_lines)))
    return trouble(error, short_of_memory);
  // A record the host reads a line a field, of comma-separated rows, is no
  // programme: it comes back as the rows it is made of, each a record of
  // its own, which the check by line then holds.
  const std::size_t not_rows = RecordNotRows(host_rows, reading, conversion.header_lines);
  std::size_t conversion_loses = host.missing_line();  // the first line of either
  if (not_rows != 0 && (conversion_loses == 0 || not_rows < conversion_loses))
    conversion_loses = not_rows;
  if (conversion_loses == 0)
    for (const HostRows& r : host_rows)
      reports.Add({r.line, true,
                   "the host reads lines " + std::to_string(r.line) + " to " +
                       std::to_string(r.line + r.lines - 1) +
                       " as one record, a line a field; they are " + std::to_string(r.lines) +
                       " comma-separated rows, each written as a record of its own"});
  std::vector<HostRecord>().swap(host_records);
  std::vector<HostRows>().swap(host_rows);
  // The file's conventions, from all its dates, before any line is repaired;
  // a workbook's date cells are certain, and say nothing of an order.
  if (workbook == nullptr || !workbook->dates_typed)
    FindDateOrder(bytes, lines, reading, &settings);
  settings.date_order_given = settings.date_order_given || settings.date_order != DateOrder::kDmy;
  // The library's copy of the input goes before the result's is read, and
  // no handle of the input stays open (Windows renames no open file): but
  // where the input's bytes are a map, its file, which a result that is
  // those bytes is copied from.
  const SourceFile source(file.mapped_fd());
  // The texts left for later are digested from the library's copy, which
  // is kept while the result is the input's bytes.
  auto close_input = [&file, &input, &reading, &lines, bytes] {
    if (reading.texts_later > 0) ResolveTexts(bytes, lines, &reading);
    file.CloseLibrary();
    input.Close();
  };
  const bool texts_later = reading.texts_later > 0;
  if (!texts_later) close_input();

  // The input's pages go behind the repair as it writes the result (read
  // again from the file for a backup or a diff); a converted input's are not
  // the text repaired.
  RepairedText result;
  const std::size_t offset = conversion.header_lines;
  const InputRelease release = [&file, &conversion](std::size_t begin, std::size_t end) {
    if (!conversion.converted) file.ReleaseView(begin, end);
  };
  RepairText(
      bytes, lines, settings, &reading,
      [&](const FixReport& r) {
        reports.Add({r.line == 0 ? 0 : r.line + offset, r.fixed, r.text});
      },
      release, &result, texts_later ? std::function<void()>(close_input) : nullptr);
  // Of a result that is the input no texts are needed.
  reading.texts_later = 0;
  file.CloseLibrary();
  input.Close();
  for (const FormatReport& r : conversion.reports) ++(r.fixed ? result.fixed : result.not_fixed);
  result.fixed += cells_fixed;
  const bool unchanged = !conversion.converted && result.unchanged;
  // A converted text the repairs left as it is is read back still.
  if (conversion.converted && result.unchanged) KeepInputLineStarts(lines, bytes.size(), &result);
  KeepLooseRecordsOfUnchangedLines(bytes, lines, result, &reading);
  // What the result's read-back does not need goes first: the rest of the
  // input's pages and its line tables.
  file.ReleaseView();
  reading.lines.clear();
  std::vector<std::uint64_t>().swap(reading.kept_cp1252);
  if (!options.diff) lines.clear();
  // A converted text the repairs changed is not read again (its diff is
  // of the input's bytes).
  std::string_view repaired = bytes;
  if (conversion.converted && !result.unchanged) {
    repaired = std::string_view();
    std::string().swap(conversion.text);
  }
  return WriteResult(options, name,
                     Repaired{original, source.fd(), conversion.converted, conversion_loses,
                              repaired, lines, reading, result, read_as, unchanged},
                     reports, out, err, ops);
}

}  // namespace

int FixFile(const FixOptions& options, Output& out, Output& err, const FileOps& ops) {
  // Messages show the file's name, and any text of the file, escaped.
  const std::string file = options.file == "-" ? "<stdin>" : options.file;
  DiagnosticRenderer trouble(err, DiagnosticFormat::kText, false);
  trouble.SetFile(file);
  const std::string& name = trouble.shown_name();
  try {
    return FixInput(options, file, name, out, err, trouble, ops);
  } catch (const std::bad_alloc&) {
    // Every temporary file is gone with its owner by now.
    out.Flush();
    trouble.Emit(
        {0, Severity::kError, "not-written", "out of memory; " + name + " is unchanged", "", ""});
    return kTrouble;
  }
}

int RunFix(const FixOptions& options, Io& io) {
  return FixFile(options, io.out, io.err);
}

}  // namespace listings_cli
