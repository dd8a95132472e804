#include "fix/fix_command.h"

#include "core/commands.h"
#include "core/progress_bar.h"
#include "core/text_encoding.h"
#include "fix/fix_check.h"
#include "fix/fix_diff.h"
#include "fix/fix_report.h"

namespace listings_cli {

namespace {

constexpr int kClean = 0, kErrors = 1, kTrouble = 2;

}  // namespace

int FixFile(const FixOptions& options, Output& out, Output& err, const FileOps& ops) {
  const bool from_stdin = options.file == "-";
  const std::string name = from_stdin ? "<stdin>" : options.file;
  const bool text_on_stdout = !options.dry_run && !options.diff && !options.in_place &&
                              (options.output.empty() || options.output == "-");
  Output& reports = text_on_stdout || options.diff ? err : out;
  auto trouble = [&](const std::string& message) {
    out.Flush();
    err.Printf("%s: error: %s\n", name.c_str(), message.c_str());
    return kTrouble;
  };

  std::string error;
  InputBytes input;
  if (!input.Load(options.file, &error)) return trouble(error);
  const std::string_view original = input.view();
  // UTF-16, comma-separated, a header row...: the repairs and the record
  // check work on the input in the host's format.
  Conversion conversion;
  ConvertFormat(original, options.from, &conversion);
  const std::string_view bytes = conversion.converted ? conversion.text : original;
  ReportCollapser collapser(options.verbose || options.jsonl);
  auto report = [&](const FixReport& r) {
    if (options.quiet || !collapser.Show(r)) return;
    if (options.jsonl) {
      // File text in the reports as the host shows it: Windows-1252.
      reports.Write("{\"type\":\"report\",\"file\":" + JsonQuote(Cp1252ToUtf8(name)) +
                    ",\"line\":" + std::to_string(r.line) +
                    ",\"fixed\":" + (r.fixed ? "true" : "false") +
                    ",\"text\":" + JsonQuote(Cp1252ToUtf8(r.text)) + "}\n");
      return;
    }
    std::string text = r.line == 0 ? name : name + ":" + std::to_string(r.line);
    text += r.fixed ? ": fixed: " : ": not fixed: ";
    text += r.text;
    text += '\n';
    reports.Write(text);
  };
  for (const FormatReport& r : conversion.reports) report({r.line, r.fixed, r.text});

  // The library reads from a path: standard input and a converted input are
  // copied to a private file.
  TempFile input_copy(ops);
  std::string library_path = options.file;
  if (from_stdin || conversion.converted) {
    if (!input_copy.Write("", bytes, false, &error)) return trouble(error);
    library_path = input_copy.path();
  }
  std::vector<FixLine> lines = SplitLines(bytes);
  InputReading reading;
  if (!ReadThroughLibrary(library_path, bytes, lines, options.settings.to_cp1252, &reading, &error))
    return trouble(error);

  RepairedText result;
  RepairText(
      bytes, lines, options.settings, &reading,
      [&](const FixReport& r) {
        report({r.line == 0 ? 0 : r.line + conversion.header_lines, r.fixed, r.text});
      },
      &result);
  for (const FormatReport& r : conversion.reports) ++(r.fixed ? result.fixed : result.not_fixed);

  // The result is read back through the library from the file it goes to
  // (beside the target, so that the rename cannot cross file systems), or
  // from a private one when it goes nowhere or to standard output.
  const std::string target = options.in_place                                    ? options.file
                             : text_on_stdout || options.dry_run || options.diff ? ""
                                                                                 : options.output;
  const std::string nothing_written =
      options.in_place ? "; " + name + " is unchanged" : "; nothing written";
  // A result byte for byte the input reads as the input did: there is
  // nothing to check, and with --in-place nothing to replace.
  const bool unchanged = result.text == original;
  CheckOutcome outcome;
  outcome.records = reading.good_records;
  outcome.errors = reading.errors;
  TempFile written(ops);
  if (!unchanged || (!target.empty() && !options.in_place)) {
    if (!written.Write(target, result.text, !target.empty(), &error))
      return trouble(error + nothing_written);
  }
  if (!unchanged) {
    if (!CheckResult(written.path(), result, reading, &outcome, &error))
      return trouble("cannot read the result back: " + error + nothing_written);
    if (!outcome.kept) {
      out.Flush();
      std::string where = name;
      if (outcome.broken_line != 0) where += ":" + std::to_string(outcome.broken_line);
      std::string what = outcome.broken_line != 0
                             ? "the repair would lose this line's record (" + outcome.what + ")"
                             : outcome.what;
      err.Printf("%s: error: %s; nothing written. This is a fault in listings fix.\n",
                 where.c_str(), what.c_str());
      return kTrouble;
    }
  }

  if (options.in_place && !unchanged && !options.backup.empty()) {
    TempFile backup(ops);
    const std::string backup_path = options.file + options.backup;
    if (!backup.Write(backup_path, original, true, &error) || !backup.Commit(backup_path, &error))
      return trouble(error + nothing_written);
  }
  if (!written.path().empty() && !target.empty()) {
    if (!written.Commit(target, &error)) return trouble(error + nothing_written);
  } else if (options.diff) {
    std::string diff = conversion.converted ? WholeDiff(name, original, result.text)
                                            : UnifiedDiff(name, bytes, lines, result);
    // On a terminal the file's bytes are escaped, line by line.
    if (out.stream() != nullptr && IsTerminal(out.stream())) {
      std::string shown;
      for (std::size_t begin = 0; begin < diff.size();) {
        std::size_t lf = diff.find('\n', begin);
        shown += EscapeForTerminal(diff.substr(begin, lf - begin)) + "\n";
        begin = lf + 1;
      }
      diff.swap(shown);
    }
    out.Write(diff);
  } else if (text_on_stdout) {
    out.Write(result.text);
  }

  std::string summary =
      name + ": " + std::to_string(result.fixed) + " fixed, " + std::to_string(result.not_fixed) +
      " not fixed; the result " + (options.dry_run || options.diff ? "would read " : "reads ") +
      std::to_string(outcome.records) + (outcome.records == 1 ? " record, " : " records, ") +
      std::to_string(outcome.errors) + (outcome.errors == 1 ? " error\n" : " errors\n");
  if (!options.quiet && options.jsonl) {
    reports.Write("{\"type\":\"summary\",\"file\":" + JsonQuote(Cp1252ToUtf8(name)) +
                  ",\"fixed\":" + std::to_string(result.fixed) +
                  ",\"not_fixed\":" + std::to_string(result.not_fixed) +
                  ",\"records\":" + std::to_string(outcome.records) +
                  ",\"errors\":" + std::to_string(outcome.errors) +
                  ",\"written\":" + (options.dry_run || options.diff ? "false" : "true") + "}\n");
  } else if (!options.quiet) {
    for (const FixReport& r : collapser.Counts())
      reports.Write(name + (r.fixed ? ": fixed: " : ": not fixed: ") + r.text + "\n");
    reports.Write(summary);
  }
  out.Flush();
  if (out.failed()) return kTrouble;  // main names the reason
  return outcome.errors > 0 || (options.strict && result.not_fixed > 0) ? kErrors : kClean;
}

int RunFix(const Options& options, Io& io) {
  auto refuse = [&](const std::string& message) {
    io.err.Printf("listings: %s\nTry 'listings fix --help' for more information.\n",
                  message.c_str());
    return kExitTrouble;
  };
  if (options.files.size() != 1)
    return refuse("'fix' takes one file, not " + std::to_string(options.files.size()));
  if (options.dry_run && options.diff) return refuse("--dry-run and --diff exclude each other");
  if (options.in_place && !options.output.empty())
    return refuse("-o and --in-place exclude each other");
  if ((options.dry_run || options.diff) && (options.in_place || !options.output.empty()))
    return refuse(std::string(options.dry_run ? "--dry-run" : "--diff") +
                  " writes nothing: it takes neither -o nor --in-place");
  if (!options.backup.empty() && !options.in_place) return refuse("--backup needs --in-place");
  if (options.in_place && options.files.front() == "-")
    return refuse("--in-place needs a file, not standard input");
  FixOptions fix;
  fix.dry_run = options.dry_run;
  fix.diff = options.diff;
  fix.in_place = options.in_place;
  fix.output = options.output;
  fix.backup = options.backup;
  fix.quiet = options.quiet;
  fix.strict = options.strict;
  fix.verbose = options.verbose;
  fix.jsonl = options.format == "jsonl";
  fix.from = options.from == "csv"   ? SourceFormat::kCsv
             : options.from == "tsv" ? SourceFormat::kTsv
                                     : SourceFormat::kAuto;
  fix.file = options.files.front();
  fix.settings.to_cp1252 = options.to_cp1252;
  fix.settings.line_ends = options.line_ends == "crlf" ? LineEndChoice::kCrLf
                           : options.line_ends == "lf" ? LineEndChoice::kLf
                                                       : LineEndChoice::kKeep;
  fix.settings.date_order = options.date_order == "mdy"   ? DateOrder::kMdy
                            : options.date_order == "ymd" ? DateOrder::kYmd
                                                          : DateOrder::kDmy;
  return FixFile(fix, io.out, io.err);
}

}  // namespace listings_cli
