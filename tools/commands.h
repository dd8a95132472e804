// The two commands of the tool; each returns the exit status.
#ifndef LISTINGS_TOOLS_COMMANDS_H
#define LISTINGS_TOOLS_COMMANDS_H

#include <cstdio>

#include "command_line.h"

namespace listings_cli {

// Exit statuses.
constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitTrouble = 2;  // a file that cannot be read, or bad arguments

// `progress` says whether to draw the progress bar on `err`.
int RunCheck(const Options& options, std::FILE* out, std::FILE* err, bool progress);
int RunShow(const Options& options, std::FILE* out, std::FILE* err, bool progress);

}  // namespace listings_cli

#endif
