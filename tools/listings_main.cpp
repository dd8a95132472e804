// listings: checks, shows and fixes programme listings files through the
// library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "command_line.h"
#include "command_table.h"
#include "commands.h"
#include "output.h"
#include "progress_bar.h"
#include "text_encoding.h"
#include "version.h"

namespace {

using namespace listings_cli;

// A closed standard stream would be taken by the next file the tool or the
// library opens. Put a read-only /dev/null in its place: writes to it fail
// with EBADF, as they would on the closed descriptor, and are reported.
void GuardStandardStreams() {
#if !defined(_WIN32)
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
#endif
}

bool WantColor(ColorMode mode, bool on_terminal) {
  if (mode != ColorMode::kAuto) return mode == ColorMode::kAlways;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return on_terminal && (no_color == nullptr || *no_color == '\0') &&
         !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

// The bar is drawn when asked for, or by default when it goes to a terminal.
bool WantProgress(ProgressMode mode, bool on_terminal) {
  return mode == ProgressMode::kOn || (mode == ProgressMode::kAuto && on_terminal);
}

int Run(const std::vector<std::string>& args, Output& out, Output& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(kToolCommands, args, &line, &error)) {
    const CommandSpec* command = line.command;
    // An argument is echoed as file names are: escaped where it could drive
    // a terminal (ESC, BEL, the C1 byte 0x9B...).
    err.Printf("listings: %s\nTry 'listings %s%s--help' for more information.\n",
               EscapeForTerminal(error).c_str(),
               command != nullptr && command->run != nullptr ? command->name : "",
               command != nullptr && command->run != nullptr ? " " : "");
    return kExitTrouble;
  }
  if (line.version) {
    out.Printf("listings %s\n", LISTINGS_VERSION);
    return kExitClean;
  }
  const CommandSpec* command = line.command;
  if (line.settings == nullptr) {
    if (!line.help && !line.help_topic.empty())
      command = FindCommand(kToolCommands, line.help_topic);
    out.Write(HelpText(kToolCommands, command));
    return kExitClean;
  }
  const CommandSettings& settings = *line.settings;
  const bool out_terminal = IsTerminal(stdout);
  const bool err_terminal = IsTerminal(stderr);
  // Records on the same terminal as the bar would tear it apart.
  const bool progress_place =
      err_terminal && (std::strcmp(command->name, "check") == 0 || !out_terminal);
  Io io{out,
        err,
        !settings.quiet && WantProgress(settings.progress, progress_place),
        WantColor(settings.color, out_terminal),
        TerminalWidth(stderr),
        WantColor(settings.color, err_terminal)};
  return RunCommand(line, io);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Line ends go out as written, the same on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  GuardStandardStreams();
  // Diagnostics come by the million on some files: write them in big blocks.
  if (!IsTerminal(stdout)) {
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  }
  Output out(stdout);
  Output err(stderr);
  int status = kExitTrouble;
  // No exception leaves main: each ends the run with a reason and status 2.
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = Run(args, out, err);
  } catch (const std::bad_alloc&) {
    err.Printf("listings: out of memory\n");
    status = kExitTrouble;
  } catch (const std::exception& e) {
    err.Printf("listings: %s\n", e.what());
    status = kExitTrouble;
  } catch (...) {
    err.Printf("listings: unexpected failure\n");
    status = kExitTrouble;
  }
  out.Close();
  if (out.failed()) {
    err.Printf("listings: write error: %s\n", out.Reason().c_str());
    status = kExitTrouble;
  }
  err.Close();
  if (err.failed()) status = kExitTrouble;
  return status;
}
