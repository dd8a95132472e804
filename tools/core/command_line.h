// The tool's command line. Two tables drive both the parsing and the help:
// the commands (command_table.cpp, kCommands) and the options (kOptions),
// each option naming the commands it belongs to. A new command adds its
// row to kCommands, its options to kOptions and its settings to Options.
#ifndef LISTINGS_TOOLS_COMMAND_LINE_H
#define LISTINGS_TOOLS_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "core/text_encoding.h"
#include "xmltv/xmltv_options.h"

namespace listings_cli {

struct Io;
struct CommandSpec;

enum class ProgressMode { kAuto, kOn, kOff };
enum class ColorMode { kAuto, kAlways, kNever };

// Everything the command line sets. A command reads what belongs to it.
struct Options {
  const CommandSpec* command = nullptr;  // null: the general help
  bool help = false;                     // --help: the command's help instead of running it
  bool version = false;
  std::string help_topic;  // the COMMAND of "help COMMAND"
  bool quiet = false;
  ColorMode color = ColorMode::kAuto;
  ProgressMode progress = ProgressMode::kAuto;
  // check
  bool strict = false;
  unsigned long max_errors = 0;  // per file; 0 is no limit
  // check, show: one of the command's formats; empty is its first (default)
  std::string format;
  // show
  Encoding encoding = Encoding::kCp1252;
  bool encoding_given = false;
  // fix
  bool dry_run = false;
  bool diff = false;
  bool in_place = false;
  std::string output;  // -o OUT
  std::string backup;  // --backup SUFFIX
  std::string line_ends = "keep";
  bool to_cp1252 = false;
  std::string date_order = "dmy";
  std::string from;      // --from csv or tsv; empty: recognised from the file
  bool verbose = false;  // --verbose: every report, none counted
  // show --format xmltv; the first of its options given, for the message
  // when the format is another
  XmltvOptions xmltv;
  std::string xmltv_option_given;
  std::vector<std::string> files;
};

// One command. `run` returns the exit status.
struct CommandSpec {
  const char* name;
  const char* operands;     // after the options in the usage line, e.g. "FILE..."
  const char* summary;      // one line in the command list
  const char* description;  // the paragraphs of its help, each line ending in "\n"
  const char* formats;      // the --format values, space-separated, default first; or null
  bool needs_files;         // at least one FILE operand
  int (*run)(const Options& options, Io& io);
};

enum class Argument { kNone, kRequired, kOptional };

// One option, "--name", "--name VALUE" or "--name=VALUE", maybe also "-c".
struct OptionSpec {
  const char* name;      // long name without the dashes
  char short_name;       // 0: none
  Argument argument;     // an optional one comes only as "--name=VALUE"
  const char* value;     // the value's name in the help, e.g. "N"
  const char* commands;  // space-separated command names; null: every command
  const char* help;      // help text; "\n" starts a continuation line
  // Stores the option; `value` is empty for a flag. On a bad value returns
  // false with what is wrong in *error.
  bool (*apply)(const std::string& value, Options* options, std::string* error);
};

extern const CommandSpec kCommands[];
extern const std::size_t kCommandCount;
extern const OptionSpec kOptions[];
extern const std::size_t kOptionCount;

const CommandSpec* FindCommand(const std::string& name);
// Whether the option belongs to the command (null: the general help).
bool OptionApplies(const OptionSpec& option, const CommandSpec* command);
// Whether `word` is one of the space-separated words of `list`.
bool ListHas(const char* list, const std::string& word);

// Parses the arguments after the program name. Options may come before or
// after the command and the files; "--" ends the options; "-" is a file
// (standard input). --help and --version win over mistakes in the rest. On a
// mistake returns false with a message in GNU wording in *error.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The general help (null) or a command's help.
std::string HelpText(const CommandSpec* command);

}  // namespace listings_cli

#endif
