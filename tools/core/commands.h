// What the tool's commands write to, and their exit statuses.
#ifndef LISTINGS_TOOLS_COMMANDS_H
#define LISTINGS_TOOLS_COMMANDS_H

#include "output.h"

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
  bool err_color = false;  // colour the diagnostics on err
};

}  // namespace listings_cli

#endif
