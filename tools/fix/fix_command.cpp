#include "fix/fix_command.h"

#include <new>

#include "core/commands.h"
#include "core/progress_bar.h"
#include "core/text_encoding.h"
#include "fix/fix_check.h"
#include "fix/fix_diff.h"
#include "reading/input_file.h"
#include "reading/listings_file.h"

namespace listings_cli {

namespace {

constexpr int kClean = 0, kErrors = 1, kTrouble = 2;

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
  const std::string& name;
  Output& out;
  Output& err;
  int operator()(std::string message) const {
    // Short of memory at any step, the input is still as it was: say so.
    if (message.find("out of memory") != std::string::npos &&
        message.find(" is unchanged") == std::string::npos)
      message += "; " + name + " is unchanged";
    out.Flush();
    err.Printf("%s: error: %s\n", name.c_str(), EscapeForTerminal(message).c_str());
    return kTrouble;
  }
};

// Writes the result where it goes once the check has passed: over the
// target (after the backup), or through it. `written` holds the result
// beside a target it replaces. False with the reason, and *changed when the
// input changed since it was read.
bool Deliver(const FixOptions& options, const Target& target, std::string_view input,
             std::string_view text, const FileIdentity& read_as, TempFile* written,
             const FileOps& ops, bool* changed, std::string* error) {
  // Just before anything takes the input's place: is it still what was read?
  auto input_unchanged = [&] {
    if (!options.in_place || IdentifyFile(options.file) == read_as) return true;
    *changed = true;
    *error = "the file changed while fix ran; nothing written, run fix again";
    return false;
  };
  if (target.write_through) return WriteThrough(target.path, text, ops, error);
  if (options.in_place && !options.backup.empty()) {
    Target backup_place;
    if (!FindTarget(options.file + options.backup, &backup_place, error)) return false;
    // The backup is the original: its mode and owner, not the old backup's.
    Target like = target;
    like.path = backup_place.path;
    TempFile backup(ops);
    if (!WriteTempFile(&like, input, &backup, error) || !input_unchanged() ||
        !CommitTempFile(&backup, backup_place, error))
      return false;
  }
  return input_unchanged() && CommitTempFile(written, target, error);
}

// Each report as a line `FILE:LINE: fixed: ...` (no LINE for the file as a
// whole), unless -q.
ReportSink PrintReports(const FixOptions& options, const std::string& name, Output& reports) {
  return [&options, &name, &reports](const FixReport& r) {
    if (options.quiet) return;
    std::string text = r.line == 0 ? name : name + ":" + std::to_string(r.line);
    text += r.fixed ? ": fixed: " : ": not fixed: ";
    AppendEscaped(r.text, &text);
    text += '\n';
    reports.Write(text);
  };
}

std::string Summary(const std::string& name, const RepairedText& result,
                    const CheckOutcome& outcome, bool would) {
  return name + ": " + std::to_string(result.fixed) + " fixed, " +
         std::to_string(result.not_fixed) + " not fixed; the result " +
         (would ? "would read " : "reads ") + std::to_string(outcome.records) +
         (outcome.records == 1 ? " record, " : " records, ") + std::to_string(outcome.errors) +
         (outcome.errors == 1 ? " error\n" : " errors\n");
}

// A result that would lose a record: a fault of fix's, named by the line.
int RefuseLostRecord(const std::string& name, const CheckOutcome& outcome, Output& out,
                     Output& err) {
  out.Flush();
  std::string where = name;
  if (outcome.broken_line != 0) where += ":" + std::to_string(outcome.broken_line);
  std::string what = outcome.broken_line != 0
                         ? "the repair would lose this line's record (" + outcome.what + ")"
                         : outcome.what;
  err.Printf("%s: error: %s; nothing written. This is a fault in listings fix.\n", where.c_str(),
             EscapeForTerminal(what).c_str());
  return kTrouble;
}

// The input as read and repaired: what the writing half works from.
struct Repaired {
  std::string_view bytes;
  const std::vector<FixLine>& lines;
  const InputReading& reading;
  const RepairedText& result;
  FileIdentity read_as;  // with --in-place
  bool unchanged;        // the result is byte for byte the input
};

// The writing half: finds the target, writes the result where the library
// reads it back, checks it, and delivers it. Returns the exit status.
int WriteResult(const FixOptions& options, const std::string& name, const Repaired& in, Output& out,
                Output& err, const FileOps& ops) {
  const Destination destination = DestinationOf(options);
  const Trouble trouble{name, out, err};
  const std::string nothing_written =
      options.in_place ? "; " + name + " is unchanged" : "; nothing written";
  std::string error;
  Target target;
  if (destination == Destination::kFile &&
      !FindTarget(options.in_place ? options.file : options.output, &target, &error))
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
  TempFile written(ops);
  if ((replaces || !unchanged) &&
      !WriteTempFile(replaces ? &target : nullptr, in.result.text, &written, &error))
    return trouble(error + nothing_written);
  if (!unchanged) {
    if (!CheckResult(written.path(), in.result, in.reading, &outcome, &error))
      return trouble("cannot read the result back: " + error + nothing_written);
    if (!outcome.kept) return RefuseLostRecord(name, outcome, out, err);
  }

  if (destination == Destination::kFile && (replaces || target.write_through)) {
    bool changed = false;
    if (!Deliver(options, target, in.bytes, in.result.text, in.read_as, &written, ops, &changed,
                 &error))
      return trouble(error + (changed || target.write_through ? "" : nothing_written));
  } else if (destination == Destination::kDiff) {
    out.Write(UnifiedDiff(name, in.bytes, in.lines, in.result));
  } else if (destination == Destination::kStdout) {
    // Not one expression: `?:` would copy the text for either branch.
    if (IsTerminal(out.stream())) {
      out.Write(EscapeLinesForTerminal(in.result.text));
    } else {
      out.Write(in.result.text);
    }
  }
  if (!options.quiet)
    (ReportsToStderr(options) ? err : out)
        .Write(Summary(name, in.result, outcome, options.dry_run || options.diff));
  out.Flush();
  if (out.failed()) return kTrouble;  // main names the reason
  return outcome.errors > 0 ? kErrors : kClean;
}

int FixInput(const FixOptions& options, const std::string& name, Output& out, Output& err,
             const FileOps& ops) {
  const Trouble trouble{name, out, err};
  // Taken before the read: a change made while it runs shows either way.
  const FileIdentity read_as = options.in_place ? IdentifyFile(options.file) : FileIdentity();

  // The input, whatever it is, as every command reads it: loaded by the
  // library, its bytes viewed whole.
  std::string error;
  InputFile input;
  if (!input.Prepare(options.file, &error)) return trouble(error);
  ListingsFile file;
  if (!file.Open(input, FixReading(), &error)) return trouble(error);
  const std::string_view bytes = file.held_bytes();
  std::vector<FixLine> lines = SplitLines(bytes);
  InputReading reading;
  if (!ReadThroughLibrary(file, bytes, lines, options.settings.to_cp1252, &reading, &error))
    return trouble(error);
  // The library's copy of the input goes before the result's is read, and
  // no handle of the input stays open (Windows renames no open file).
  file.CloseLibrary();
  input.Close();

  // The input's pages go behind the repair as it writes the result (read
  // again from the file for a backup or a diff).
  RepairedText result;
  RepairText(
      bytes, lines, options.settings, &reading,
      PrintReports(options, name, ReportsToStderr(options) ? err : out),
      [&file](std::size_t begin, std::size_t end) { file.ReleaseView(begin, end); }, &result);
  // What the result's read-back does not need goes first: the rest of the
  // input's pages and its line tables.
  file.ReleaseView();
  std::vector<std::uint16_t>().swap(reading.lines);
  std::vector<std::uint64_t>().swap(reading.kept_cp1252);
  if (!options.diff) std::vector<FixLine>().swap(lines);
  return WriteResult(options, name,
                     Repaired{bytes, lines, reading, result, read_as, result.unchanged}, out, err,
                     ops);
}

}  // namespace

int FixFile(const FixOptions& options, Output& out, Output& err, const FileOps& ops) {
  // Messages show the file's name, and any text of the file, escaped.
  const std::string name = EscapeForTerminal(options.file == "-" ? "<stdin>" : options.file);
  try {
    return FixInput(options, name, out, err, ops);
  } catch (const std::bad_alloc&) {
    // Every temporary file is gone with its owner by now.
    out.Flush();
    err.Printf("%s: error: out of memory; %s is unchanged\n", name.c_str(), name.c_str());
    return kTrouble;
  }
}

int RunFix(const FixOptions& options, Io& io) {
  return FixFile(options, io.out, io.err);
}

}  // namespace listings_cli
