// The commands of the tool, each with its function and its option rows (in
// the command's folder), and the options every command takes: this table
// drives the parsing and the help (command_line.cpp).
#include "command_table.h"

#include "check_options.h"
#include "fix_options.h"
#include "show_options.h"

namespace listings_cli {

namespace {

// The value is kept as text: whether 2 is a sheet's name or its position is not settled here. An
// empty one, as "--sheet=" gives, is refused and leaves the setting as it was.
bool SetSheet(const std::string& value, CommandSettings* s, std::string* error) {
  if (value.empty()) {
    *error = InvalidArgument(value, "--sheet", "a sheet's name or number");
    return false;
  }
  s->sheet = value;
  return true;
}

bool SetQuiet(const std::string&, CommandSettings* s, std::string*) {
  s->quiet = true;
  return true;
}
bool SetProgress(const std::string&, CommandSettings* s, std::string*) {
  s->progress = ProgressMode::kOn;
  return true;
}
// Writes the same field as SetProgress. Options are applied in the order written, so of --progress
// --no-progress the last one holds.
bool SetNoProgress(const std::string&, CommandSettings* s, std::string*) {
  s->progress = ProgressMode::kOff;
  return true;
}
bool SetColor(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  // The empty value is a bare --color. The scanner takes an optional value only after an equals
  // sign, so in "--color never" the word never is read as an operand. The match is on a lower-case
  // copy, while the error quotes the value as typed.
  if (v.empty() || v == "always" || v == "yes" || v == "force") {
    s->color = ColorMode::kAlways;
  } else if (v == "never" || v == "no" || v == "none") {
    s->color = ColorMode::kNever;
  } else if (v == "auto" || v == "tty" || v == "if-tty") {
    s->color = ColorMode::kAuto;
  } else {
    *error = InvalidArgument(value, "--color", "auto, always, never");
    return false;
  }
  return true;
}

}  // namespace

// The extern declarations in command_table.h give this and the constants below external linkage; a
// const at namespace scope would otherwise be private to this file. GeneralHelp adds the full stop
// and the line end.
const char kToolSummary[] =
    "Check, show and fix programme listings files through the listings library";
const char kToolDescription[] = "A FILE of - is standard input.\n";
// The list ends at the null text, not at status 0, which is a real status in the first row. The
// help indents whatever follows a line break inside a text, so the texts carry no indentation.
const ExitStatusText kExitStatuses[] = {
    {0, "if no file has an error,"},
    {1, "if some file has an error (or, with --strict, a warning),"},
    {2,
     "if a file cannot be opened or read, an output cannot be written, or\n"
     "the arguments are wrong."},
    {0, nullptr},
};

// The order here is the order in the help and in the messages that list the commands. The null
// entries of help matter: without make_settings its operands are read as a topic, and without a
// run function HelpText falls back to the general help.
const CommandSpec kCommands[] = {
    {"check", "FILE...", "report every problem of each file, on its line",
     "Read each FILE through the listings library and report every problem as\n"
     "FILE:LINE: error: TEXT or FILE:LINE: warning: TEXT, where LINE is the line of\n"
     "the file on which the record starts. Errors are the library's own texts,\n"
     "followed by what was read and what is accepted; warnings name what the\n"
     "library reads without a word but wrongly. A summary line per file follows,\n"
     "and a total line when there are several files.\n",
     true, kCheckOptions, MakeSettings<CheckSettings>, RunWith<CheckSettings, RunCheck>},
    {"show", "FILE...", "print the records the library reads, as TSV, JSON Lines, XMLTV or HTML",
     "Print each record that the listings library reads from each FILE, one a\n"
     "line; errors go to standard error as FILE:LINE: error: TEXT.\n"
     "With --format xmltv, write one XMLTV document of all the files instead: a\n"
     "channel for each name in the channel column, a programme for each record\n"
     "that XMLTV can hold; the records it cannot hold are reported as warnings.\n"
     "The files carry no time zone: --utc-offset or --timezone says which one they\n"
     "are in.\n",
     true, kShowOptions, MakeSettings<ShowSettings>, RunWith<ShowSettings, RunShow>,
     ShowFormatOptions},
    {"fix", "FILE", "repair what can be repaired mechanically, losing no programme",
     "Repair FILE where the repair is unambiguous: a spreadsheet's UTF-16 or\n"
     "comma-separated text, a header row, quoted cells, a byte-order mark, blank\n"
     "lines, mixed line ends, the empty columns 6 and 7 an editor stripped, times\n"
     "written 9:30, 940 or 9h30, durations written 1:30 or 90min, ISO and dotted\n"
     "dates, NUL bytes and a DOS end-of-file byte; with --to-cp1252 UTF-8 text,\n"
     "with --date-order dates in another order. Each repair is reported as\n"
     "FILE:LINE: fixed: WHAT, what cannot be repaired as FILE:LINE: not fixed: WHY,\n"
     "and that is left as it was. Before anything is written, the input (converted\n"
     "to TAB-separated Windows-1252 where it was not) and the result are read through\n"
     "the library: every record read from one whole line must come out the same.\n"
     "The result goes to standard output (the reports then to standard error),\n"
     "to OUT, or with --in-place over FILE by rename, never half-written.\n"
     "Exit status: 0 when the result reads without an error, 1 when errors\n"
     "remain, 2 when something failed, and then nothing is written.\n",
     true, kFixOptions, MakeSettings<FixOptions>, RunWith<FixOptions, RunFix>},
    {"help", "[COMMAND]", "show the help of the tool or of one command",
     "Show the help of the tool, or of COMMAND.\n", false, nullptr, nullptr, nullptr},
};
// The header declares kCommands without a size, so the count is taken here, where the array is
// complete.
const std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// These rows are searched before a command's own, so a command's option of the same name or letter
// would never be found. The rows help and version have no function to apply, because
// ParseCommandLine looks for them by name before it applies options. The null name ends the table
// for every loop over it.
const OptionSpec kCommonOptions[] = {
    {"quiet", 'q', Argument::kNone, nullptr,
     "print no diagnostics, nothing but why a file or an\n"
     "output fails (show still writes its records, fix\n"
     "its result); the exit status tells the result",
     SetQuiet},
    {"color", 0, Argument::kOptional, "WHEN",
     "colour the diagnostics: auto (on a terminal, unless\n"
     "NO_COLOR is set; the default), always or never",
     SetColor, "auto always never"},
    {"progress", 0, Argument::kNone, nullptr, "draw a progress bar on standard error", SetProgress},
    {"no-progress", 0, Argument::kNone, nullptr, "never draw it (default: only on a terminal)",
     SetNoProgress},
    {"sheet", 0, Argument::kRequired, "NAME|N",
     "read a workbook's (.xlsx, .ods) sheet NAME, or its\n"
     "Nth (default: the first)",
     SetSheet},
    {"help", 'h', Argument::kNone, nullptr, "display this help and exit", nullptr},
    {"version", 'V', Argument::kNone, nullptr, "output version information and exit", nullptr},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

// The values are matched to the members by position, so their order must follow the declaration of
// CommandTable.
const CommandTable kToolCommands = {kCommands,    kCommandCount,    kCommonOptions,
                                    kToolSummary, kToolDescription, kExitStatuses};

}  // namespace listings_cli
