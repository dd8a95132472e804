// listings: checks and shows programme listings files through the library.
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "command_line.h"
#include "commands.h"
#include "progress_bar.h"

#ifndef LISTINGS_VERSION
#define LISTINGS_VERSION "unknown"
#endif

namespace {

// The bar is drawn when asked for, or by default when it goes to a terminal.
bool WantProgress(listings_cli::ProgressMode mode, bool on_terminal) {
  return mode == listings_cli::ProgressMode::kOn ||
         (mode == listings_cli::ProgressMode::kAuto && on_terminal);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace listings_cli;
#if defined(_WIN32)
  // Line ends go out as written, the same on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Options options;
  std::string error;
  if (!ParseCommandLine(args, &options, &error)) {
    std::fprintf(stderr, "listings: %s\nTry 'listings --help' for more information.\n",
                 error.c_str());
    return kExitTrouble;
  }
  switch (options.command) {
    case Command::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return kExitClean;
    case Command::kVersion:
      std::printf("listings %s\n", LISTINGS_VERSION);
      return kExitClean;
    case Command::kCheck:
      return RunCheck(options, stdout, stderr, WantProgress(options.progress, IsTerminal(stderr)));
    case Command::kShow:
      // Records on the same terminal would tear the bar apart.
      return RunShow(options, stdout, stderr,
                     WantProgress(options.progress, IsTerminal(stderr) && !IsTerminal(stdout)));
  }
  return kExitTrouble;
}
