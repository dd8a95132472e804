// listings check: every problem of each file, on its physical line.
#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "lint.h"
#include "listings_file.h"
#include "progress_bar.h"

namespace listings_cli {

namespace {

constexpr int kProgressWidth = 60;

struct Diagnostic {
  std::size_t line;
  int phase;  // 0: about the line itself, 1: about a record read there
  bool is_error;
  std::string text;
};

}  // namespace

int RunCheck(const Options& options, Io& io) {
  Output& out = io.out;
  Output& err = io.err;
  int status = kExitClean;
  for (const std::string& path : options.files) {
    ListingsFile file;
    std::string failure;
    if (!file.Open(path, &failure)) {
      out.Flush();
      err.Printf("%s: error: %s\n", path.c_str(), failure.c_str());
      status = kExitTrouble;
      continue;
    }

    std::vector<Diagnostic> found;
    std::vector<RecordSpan> read_spans;

    unsigned long records = 0, errors = 0;
    bool stopped = false;
    std::size_t last_line = 0;
    {
      ProgressBar bar(err, io.progress, kProgressWidth);
      ReadResult read;
      while (file.Next(&read)) {
        last_line = read.line;
        read_spans.push_back(read.span);
        if (read.is_record) {
          ++records;
          const ListingsRecord& r = read.record;
          for (Warning& w : LintRecord(file.bytes(), file.lines(), read.fields, r.start.wDay,
                                       r.start.wMonth, r.start.wYear, r.duration))
            found.push_back({w.line, 1, false, std::move(w.text)});
        } else {
          ++errors;
          found.push_back({read.line, 1, true, read.error});
          if (options.max_errors != 0 && errors >= options.max_errors) {
            stopped = true;
            break;
          }
        }
        bar.Update(file.position(), file.size());
      }
    }
    for (Warning& w : LintLines(file.bytes(), file.lines(), read_spans))
      found.push_back({w.line, 0, false, std::move(w.text)});
    if (stopped) {
      // Nothing was read past the last error: its lines go unreported.
      found.erase(std::remove_if(found.begin(), found.end(),
                                 [&](const Diagnostic& d) { return d.line > last_line; }),
                  found.end());
    }
    // Line by line; on each, what is wrong with the line itself comes before
    // what it does to the records read there, so that a blank CR LF line is
    // named before the errors it causes.
    std::stable_sort(found.begin(), found.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.phase < b.phase;
    });

    unsigned long warnings = 0;
    for (const Diagnostic& d : found) {
      if (!d.is_error) ++warnings;
      if (!options.quiet)
        out.Printf("%s:%lu: %s: %s\n", path.c_str(), static_cast<unsigned long>(d.line),
                   d.is_error ? "error" : "warning", d.text.c_str());
    }
    if (stopped && !options.quiet)
      out.Printf("%s: note: stopped after %lu %s (--max-errors)\n", path.c_str(), errors,
                 errors == 1 ? "error" : "errors");
    if (!options.quiet)
      out.Printf("%s: %lu %s, %lu %s, %lu %s\n", path.c_str(), records,
                 records == 1 ? "record" : "records", errors, errors == 1 ? "error" : "errors",
                 warnings, warnings == 1 ? "warning" : "warnings");
    if ((errors > 0 || (options.strict && warnings > 0)) && status == kExitClean)
      status = kExitErrors;
  }
  out.Flush();
  return status;
}

}  // namespace listings_cli
