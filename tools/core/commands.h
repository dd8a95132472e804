// The tool's commands and what they write to; each returns the exit status.
#ifndef LISTINGS_TOOLS_COMMANDS_H
#define LISTINGS_TOOLS_COMMANDS_H

#include "core/command_line.h"
#include "core/output.h"

namespace listings_cli {

// Exit statuses.
constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitTrouble = 2;  // a file or an output that fails, or bad arguments

// Where a command writes, and what main found out about the two streams.
struct Io {
  Output& out;
  Output& err;
  bool progress;  // draw the progress bar on err
  bool color;     // colour the diagnostics on out
  int width;      // columns of the terminal behind err; 0 when unknown
};

int RunCheck(const Options& options, Io& io);
int RunShow(const Options& options, Io& io);
int RunFix(const Options& options, Io& io);

}  // namespace listings_cli

#endif
