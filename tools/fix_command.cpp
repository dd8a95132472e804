/*
 * Repairs one listings file, or standard input when the file is "-", and puts nothing in its final
 * place until the result has been read back. RunFix reads the bytes, reads them again through the
 * library, repairs them in memory, writes the result to a temporary file and has CheckResult
 * compare that copy with the first reading. Then come the backup and the rename over the target,
 * or the diff or text on standard output. A failure on the way ends the run with status 2.
 */
#include "fix_command.h"

#include <cerrno>
#include <cstring>

#include "fix_check.h"
#include "fix_diff.h"
#include "line_map.h"

namespace listings_cli {

namespace {

constexpr int kClean = 0, kErrors = 1, kTrouble = 2;

// Writes all of `bytes` to `stream`; false when the stream failed.
bool Put(std::FILE* stream, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

int RunFix(const FixOptions& options, std::FILE* out, std::FILE* err, const FileOps& ops) {
  const bool from_stdin = options.file == "-";
  const std::string name = from_stdin ? "<stdin>" : options.file;
  const bool text_on_stdout = !options.dry_run && !options.diff && !options.in_place &&
                              (options.output.empty() || options.output == "-");
  // Reports move to `err` when `out` carries the repaired text or a diff, so that a pipe receives
  // the data alone.
  std::FILE* reports = text_on_stdout || options.diff ? err : out;
  auto trouble = [&](const std::string& message) {
    // Reports may still sit in the buffer of `out`; flushing first keeps them ahead of the error
    // on a shared terminal.
    std::fflush(out);
    std::fprintf(err, "%s: error: %s\n", name.c_str(), message.c_str());
    return kTrouble;
  };

  std::string bytes, error;
  if (!ReadWholeFile(options.file, &bytes, &error)) return trouble(error);

  // The library reads from a path: standard input is copied to a private file.
  TempFile input_copy(ops);
  std::string library_path = options.file;
  if (from_stdin) {
    if (!input_copy.Write("", bytes, false, &error)) return trouble(error);
    library_path = input_copy.path();
  }
  LineMap lines(bytes);
  InputReading reading;
  if (!ReadThroughLibrary(library_path, bytes, lines, options.settings.to_cp1252, &reading, &error))
    return trouble(error);

  RepairedText result;
  bool report_failed = false;
  RepairText(
      bytes, lines, options.settings, &reading,
      [&](const FixReport& r) {
        std::string text = r.line == 0 ? name : name + ":" + std::to_string(r.line);
        text += r.fixed ? ": fixed: " : ": not fixed: ";
        text += r.text;
        text += '\n';
        // Put stands on the left because || stops at a true left side: the other order would drop
        // the reports after the first failed write.
        report_failed = !Put(reports, text) || report_failed;
      },
      &result);

  // The result is read back through the library from the file it goes to
  // (beside the target, so that the rename cannot cross file systems), or
  // from a private one when it goes nowhere or to standard output.
  const std::string target = options.in_place                                    ? options.file
                             : text_on_stdout || options.dry_run || options.diff ? ""
                                                                                 : options.output;
  // Even a dry run or a diff writes this copy, with an empty target, since CheckResult needs a
  // file the library can open.
  TempFile written(ops);
  if (!written.Write(target, result.text, !target.empty(), &error))
    return trouble(error + "; nothing written");
  CheckOutcome outcome;
  if (!CheckResult(written.path(), result, reading, &outcome, &error))
    return trouble("cannot read the result back: " + error + "; nothing written");
  if (!outcome.kept) {
    std::fflush(out);
    if (outcome.broken_line != 0)
      std::fprintf(err,
                   "%s:%zu: error: the repair would lose this line's record (%s); nothing "
                   "written. This is a fault in listings fix.\n",
                   name.c_str(), outcome.broken_line, outcome.what.c_str());
    else
      std::fprintf(err, "%s: error: %s; nothing written. This is a fault in listings fix.\n",
                   name.c_str(), outcome.what.c_str());
    return kTrouble;
  }

  if (options.in_place && !options.backup.empty()) {
    TempFile backup(ops);
    // The backup holds the bytes as first read and is in place before the target is renamed, so a
    // failure here leaves the input as it was.
    const std::string backup_path = options.file + options.backup;
    if (!backup.Write(backup_path, bytes, true, &error) || !backup.Commit(backup_path, &error))
      return trouble(error + "; " + name + " is unchanged");
  }
  if (!target.empty()) {
    if (!written.Commit(target, &error))
      return trouble(error + "; " +
                     (options.in_place ? name + " is unchanged" : "nothing written"));
  } else if (options.diff) {
    if (!Put(out, UnifiedDiff(name, bytes, lines, result))) report_failed = true;
  } else if (text_on_stdout) {
    if (!Put(out, result.text)) report_failed = true;
  }

  std::string summary =
      name + ": " + std::to_string(result.fixed) + " fixed, " + std::to_string(result.not_fixed) +
      " not fixed; the result " + (options.dry_run || options.diff ? "would read " : "reads ") +
      std::to_string(outcome.records) + (outcome.records == 1 ? " record, " : " records, ") +
      std::to_string(outcome.errors) + (outcome.errors == 1 ? " error\n" : " errors\n");
  if (!Put(reports, summary)) report_failed = true;
  // Buffered bytes can fail as late as the flush, and ferror also remembers an earlier failure, so
  // both are asked before the status is chosen.
  if (std::fflush(out) != 0 || std::ferror(out)) report_failed = true;
  if (std::fflush(err) != 0 || std::ferror(err)) report_failed = true;
  if (report_failed) {
    std::fprintf(stderr, "listings: write error: %s\n", std::strerror(errno ? errno : EIO));
    return kTrouble;
  }
  // The status follows the errors found on reading the result back, not result.not_fixed.
  return outcome.errors > 0 ? kErrors : kClean;
}

}  // namespace listings_cli
