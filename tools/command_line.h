// The tool's command line: commands, options and the help text.
#ifndef LISTINGS_TOOLS_COMMAND_LINE_H
#define LISTINGS_TOOLS_COMMAND_LINE_H

#include <string>
#include <vector>

#include "text_encoding.h"
#include "xmltv_options.h"

namespace listings_cli {

enum class Command { kCheck, kShow, kHelp, kVersion };
enum class OutputFormat { kTsv, kJsonl, kXmltv };
enum class ProgressMode { kAuto, kOn, kOff };

struct Options {
  Command command = Command::kHelp;
  bool strict = false;
  unsigned long max_errors = 0;  // per file; 0 is no limit
  OutputFormat format = OutputFormat::kTsv;
  Encoding encoding = Encoding::kCp1252;
  ProgressMode progress = ProgressMode::kAuto;
  XmltvOptions xmltv;
  std::vector<std::string> files;
};

// Parses the arguments after the program name. Options may come before or
// after the command and the files, "--opt VALUE" or "--opt=VALUE"; "--" ends
// the options. --help and --version win over everything else. On a mistake
// returns false with a message in GNU wording in *error.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The text of --help.
std::string HelpText();

}  // namespace listings_cli

#endif
