// The tool's command line. The command table (command_table.cpp) drives both
// the parsing and the help: each command's row holds its name, its function
// and its option rows, which live in the command's folder with its settings
// (check/check_options.h, show/show_options.h, fix/fix_options.h). A new
// command adds its folder and one row to the table.
#ifndef LISTINGS_TOOLS_COMMAND_LINE_H
#define LISTINGS_TOOLS_COMMAND_LINE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace listings_cli {

struct Io;

enum class ProgressMode { kAuto, kOn, kOff };
enum class ColorMode { kAuto, kAlways, kNever };

// What the command line sets for every command; each command's settings
// struct derives from it and adds its own.
struct CommandSettings {
  virtual ~CommandSettings() = default;
  // Checks what depends on several options, after the last one; on a
  // mistake returns false with a message in GNU wording in *error.
  virtual bool Finish(std::string* error);

  bool quiet = false;
  ColorMode color = ColorMode::kAuto;
  ProgressMode progress = ProgressMode::kAuto;
  std::string sheet;  // --sheet NAME|N: a workbook's sheet ("" the first)
  std::vector<std::string> files;
};

enum class Argument { kNone, kRequired, kOptional };

// One option, "--name", "--name VALUE" or "--name=VALUE", maybe also "-c"
// ("-cVALUE" or "-c VALUE" with a value). A table of them ends in a row
// whose name is null.
struct OptionSpec {
  const char* name;   // long name without the dashes
  char short_name;    // 0: none
  Argument argument;  // an optional one comes only as "--name=VALUE"
  const char* value;  // the value's name in the help, e.g. "N"
  const char* help;   // help text; "\n" starts a continuation line
  // Stores the option in the settings of the command whose table holds the
  // row (the options of every command: in CommandSettings); `value` is empty
  // for a flag. On a bad value returns false with what is wrong in *error.
  // Null for --help and --version, which are found before any option is
  // stored.
  bool (*apply)(const std::string& value, CommandSettings* settings, std::string* error);
  // The values the shell completes, separated by spaces; "@file" for a
  // file name, "@zone" for a time zone; null for none.
  const char* choices = nullptr;
  // The help and the choices made when they are shown, in place of `help`
  // and `choices` (show's --format: from its table of formats); null: none.
  const char* (*help_text)() = nullptr;
  const char* (*choices_text)() = nullptr;
};

// An option's help and its choices, however the row gives them.
const char* HelpOf(const OptionSpec& option);
const char* ChoicesOf(const OptionSpec& option);

// One command: its name, its function and its options.
struct CommandSpec {
  const char* name;
  const char* operands;       // after the options in the usage line, e.g. "FILE..."
  const char* summary;        // one line in the command list
  const char* description;    // the paragraphs of its help, each line ending in "\n"
  bool needs_files;           // at least one FILE operand
  const OptionSpec* options;  // its own rows; the options of every command follow
  // Its settings with their defaults, for the rows to fill; null for help.
  std::unique_ptr<CommandSettings> (*make_settings)();
  // Runs it on settings that make_settings made; returns the exit status.
  int (*run)(const CommandSettings& settings, Io& io);
  // The option tables of its parts after its own (show's output formats):
  // the i-th, or null past the last; null for none.
  const OptionSpec* (*more_options)(std::size_t i) = nullptr;
};

// A command's option tables: its own rows (0), then its parts'; null past
// the last.
const OptionSpec* OptionTable(const CommandSpec& command, std::size_t i);

// An exit status and what it means, "\n" starting a continuation line; a
// table of them ends in a row whose text is null.
struct ExitStatusText {
  int status;
  const char* text;
};

// The commands of a program, the options every command takes and what the
// help and the man page say of the whole program; the tool's table is
// beside its main().
struct CommandTable {
  const CommandSpec* commands;
  std::size_t count;
  const OptionSpec* common_options;
  const char* summary;      // one line, without its end
  const char* description;  // its lines each ending in "\n"
  const ExitStatusText* exit_statuses;
};

// The entries of a command's row for its settings type and its function.
template <typename Settings>
std::unique_ptr<CommandSettings> MakeSettings() {
  return std::unique_ptr<CommandSettings>(new Settings());
}
template <typename Settings, int (*Run)(const Settings&, Io&)>
int RunWith(const CommandSettings& settings, Io& io) {
  return Run(static_cast<const Settings&>(settings), io);
}
// The settings a command's row fills: those of the command's own type.
template <typename Settings>
Settings& SettingsOf(CommandSettings* settings) {
  return *static_cast<Settings*>(settings);
}

// "invalid argument 'VALUE' for '--NAME' (valid: VALID)"; no parentheses
// when `valid` is null.
std::string InvalidArgument(const std::string& value, const char* option, const char* valid);
// An option's value of 1 to `max_digits` decimal digits; false for anything else.
bool ParseDigits(const std::string& value, std::size_t max_digits, unsigned long* number);
// --max-gap MINUTES, of check and show alike.
bool SetMaxGapMinutes(const std::string& value, unsigned long* minutes, std::string* error);
// `text` with its ASCII letters lowercased.
std::string LowerAscii(std::string text);

const CommandSpec* FindCommand(const CommandTable& table, const std::string& name);

// What the command line asks for.
struct CommandLine {
  const CommandSpec* command = nullptr;  // null: the general help
  bool help = false;                     // --help: the command's help instead of running it
  bool version = false;
  std::string help_topic;  // the COMMAND of "help COMMAND"
  // The command's settings, filled; null with help, version or the help command.
  std::unique_ptr<CommandSettings> settings;
};

// Parses the arguments after the program name as getopt_long does, with a
// command: options may come before or after the command and the files;
// short options bundle ("-qV" is "-q -V"); "--" ends the options; "-" is a
// file (standard input). --help and --version win over mistakes in the rest.
// On a mistake returns false with a message in GNU wording in *error, and
// line->command set when the command is known (for the hint).
bool ParseCommandLine(const CommandTable& table, const std::vector<std::string>& args,
                      CommandLine* line, std::string* error);

// Runs the command of a parsed line that has settings.
int RunCommand(const CommandLine& line, Io& io);

// The general help (null) or a command's help.
std::string HelpText(const CommandTable& table, const CommandSpec* command);

}  // namespace listings_cli

#endif
