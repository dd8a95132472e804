// The settings of `listings fix`, its option rows and its entry point.
#ifndef LISTINGS_TOOLS_FIX_OPTIONS_H
#define LISTINGS_TOOLS_FIX_OPTIONS_H

#include <string>

#include "command_line.h"
#include "fix_repair.h"
#include "file_format.h"

namespace listings_cli {

struct FixOptions : CommandSettings {
  // Refuses options that exclude each other, and takes the one FILE.
  bool Finish(std::string* error) override;

  bool dry_run = false;  // report only
  bool diff = false;     // print the change as a unified diff
  bool in_place = false;
  std::string output;    // -o; empty: standard output
  std::string backup;    // --backup SUFFIX with --in-place
  bool strict = false;   // exit 1 when anything is not fixed
  bool verbose = false;  // every report, none counted
  bool jsonl = false;    // the reports as JSON Lines, every one
  FixSettings settings;
  SourceFormat from = SourceFormat::kAuto;  // --from
  std::string file;                         // the one of `files`
};

extern const OptionSpec kFixOptions[];

// fix_command.cpp; returns the exit status.
int RunFix(const FixOptions& options, Io& io);

}  // namespace listings_cli

#endif
