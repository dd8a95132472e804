// listings fix: repairs what can be repaired mechanically, checks through
// the library that no record read from a whole line is lost, and only then
// writes the result.
#ifndef LISTINGS_TOOLS_FIX_COMMAND_H
#define LISTINGS_TOOLS_FIX_COMMAND_H

#include <string>

#include "fix/fix_file_writer.h"
#include "fix/fix_repair.h"
#include "reading/file_format.h"
#include "core/output.h"

namespace listings_cli {

struct FixOptions {
  bool dry_run = false;  // report only
  bool diff = false;     // print the change as a unified diff
  bool in_place = false;
  std::string output;    // -o; empty: standard output
  std::string backup;    // --backup SUFFIX with --in-place
  bool quiet = false;    // no reports
  bool strict = false;   // exit 1 when anything is not fixed
  bool verbose = false;  // every report, none counted
  bool jsonl = false;    // the reports as JSON Lines, every one
  FixSettings settings;
  SourceFormat from = SourceFormat::kAuto;  // --from
  std::string file;
};

// Runs fix; returns the exit status: 0 when the result reads without a
// library error, 1 when errors remain, 2 when something failed (and then
// nothing was written). Reports go to `out`, or to `err` when `out` carries
// the repaired text or the diff.
int FixFile(const FixOptions& options, Output& out, Output& err,
            const FileOps& ops = RealFileOps());

}  // namespace listings_cli

#endif
