// The tool's commands for the web page (tools/web/page): the same parsing
// and the same command functions as the command line, over the page's
// in-memory file system. The page's worker writes the chosen file there,
// runs one command line with listings_web_run and reads what it wrote.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_table.h"
#include "commands.h"
#include "output.h"
#include "progress_bar.h"

namespace {

using namespace listings_cli;

// Hands the progress of a file to the page, at the bar's pace.
EM_JS(void, PostProgress, (double position, double maximum), {
  if (Module["onProgress"]) Module["onProgress"](position, maximum);
});

void OnProgress(const Progress& progress) {
  PostProgress(static_cast<double>(progress.position), static_cast<double>(progress.maximum));
}

// Standard output and standard error of one run, as files the page reads.
std::FILE* OpenStream(const char* path) {
  std::FILE* stream = std::fopen(path, "wb");
  // Few and large writes: each one crosses into the page's file system.
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
  return stream;
}

}  // namespace

// Runs the command line `argv` (without the program's name), writing its
// standard output to `out_path` and its standard error to `err_path`;
// returns the exit status the tool would.
extern "C" EMSCRIPTEN_KEEPALIVE int listings_web_run(int argc, const char* const* argv,
                                                     const char* out_path, const char* err_path) {
  std::FILE* out_stream = OpenStream(out_path);
  std::FILE* err_stream = OpenStream(err_path);
  if (out_stream == nullptr || err_stream == nullptr) {
    if (out_stream != nullptr) std::fclose(out_stream);
    if (err_stream != nullptr) std::fclose(err_stream);
    return kExitTrouble;
  }
  SetProgressObserver(OnProgress);
  // What a shell gives: emscripten starts with a umask of 0777, under which
  // fix's new files could not be read back.
  ::umask(022);
  Output out(out_stream);
  Output err(err_stream);
  int status = kExitTrouble;
  CommandLine line;
  std::string error;
  std::vector<std::string> args(argv, argv + argc);
  if (!ParseCommandLine(kToolCommands, args, &line, &error)) {
    err.Printf("listings: %s\n", error.c_str());
  } else if (line.settings == nullptr) {
    err.Printf("listings: the page runs commands only\n");
  } else {
    // No terminal: no colour; the progress goes to the page.
    Io io{out, err, !line.settings->quiet && line.settings->progress != ProgressMode::kOff, false,
          0};
    status = RunCommand(line, io);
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
