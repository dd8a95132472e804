// The commands and options of the tool: these two tables drive the parsing
// and the help (command_line.cpp). To add a command: a row in kCommands with
// its run function (commands.h), its options in kOptions naming it, and its
// settings in Options.
#include <cctype>
#include <cstdlib>

#include "core/command_line.h"
#include "core/commands.h"
#include "xmltv/xmltv_options.h"

namespace listings_cli {

namespace {

// Works on a copy, so a setter still has the value as typed to quote in its error message. The
// inner cast to unsigned char matters: std::tolower is undefined for negative values other than
// EOF, which is what a byte above 0x7F becomes where char is signed. The result follows the
// current C locale.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A flag's setter has nothing to check, so it ignores the value and the error text and returns
// true; the parameters are there because a row of kOptions holds one kind of function pointer.
// Giving a flag twice does no more than giving it once.
bool SetQuiet(const std::string&, Options* o, std::string*) {
  o->quiet = true;
  return true;
}
// Only records the request. Printing the help is left to whoever reads the settings afterwards,
// and the same holds for SetVersion.
bool SetHelp(const std::string&, Options* o, std::string*) {
  o->help = true;
  return true;
}
bool SetVersion(const std::string&, Options* o, std::string*) {
  o->version = true;
  return true;
}
// Shares one field with SetNoProgress, so whichever of the two is stored last wins. With neither
// given, the field keeps the default that Options gives it.
bool SetProgress(const std::string&, Options* o, std::string*) {
  o->progress = ProgressMode::kOn;
  return true;
}
bool SetNoProgress(const std::string&, Options* o, std::string*) {
  o->progress = ProgressMode::kOff;
  return true;
}
bool SetStrict(const std::string&, Options* o, std::string*) {
  o->strict = true;
  return true;
}
// Accepts any text and returns true, because the three "format" rows share this setter and it
// isn't told which command it is filling. "JSONL" is stored as "jsonl", so the later comparison
// can be exact.
bool SetFormat(const std::string& value, Options* o, std::string*) {
  o->format = Lower(value);  // checked against the command's formats afterwards
  return true;
}

// Several spellings lead to each mode, but the message names only the main three. For example
// "--color=IF-TTY" is lowercased to "if-tty" and gives kAuto, while "--color=maybe" is refused,
// quoted as typed, and leaves the earlier setting alone.
bool SetColor(const std::string& value, Options* o, std::string* error) {
  const std::string v = Lower(value);
  // The argument is optional, so a plain --color arrives here with an empty value and means
  // always. Without the empty test it would be refused as an invalid argument.
  if (v.empty() || v == "always" || v == "yes" || v == "force") {
    o->color = ColorMode::kAlways;
  } else if (v == "never" || v == "no" || v == "none") {
    o->color = ColorMode::kNever;
  } else if (v == "auto" || v == "tty" || v == "if-tty") {
    o->color = ColorMode::kAuto;
  } else {
    *error = "invalid argument '" + value + "' for '--color' (valid: auto, always, never)";
    return false;
  }
  return true;
}

bool SetMaxErrors(const std::string& value, Options* o, std::string* error) {
  // Nine digits give at most 999999999, which fits even a 32-bit unsigned long, so strtoul below
  // can't overflow. The limit counts characters, not size: "0000000001" has ten and is refused
  // although it means 1.
  bool digits = !value.empty() && value.size() <= 9;
  // Checked by hand because strtoul itself is more lenient: it skips leading spaces, takes a sign,
  // turns "-1" into a huge number and stops quietly at the "x" of "5x". All of these are refused
  // here.
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    *error = "invalid argument '" + value + "' for '--max-errors'";
    return false;
  }
  // Base 10 is spelled out so that a leading zero isn't taken for octal: "010" is 10. A result of
  // 0 is valid and stands for no limit, as the option's help says.
  o->max_errors = std::strtoul(value.c_str(), nullptr, 10);
  return true;
}

bool SetEncoding(const std::string& value, Options* o, std::string* error) {
  if (!ParseEncodingName(value, &o->encoding)) {
    *error = "invalid argument '" + value +
             "' for '--encoding' (valid: cp1252 or windows-1252, utf-8 or utf8)";
    return false;
  }
  // Tells an encoding that was asked for from the default one, which the value alone can't do:
  // without --encoding, TSV output keeps the file's bytes, even though cp1252 is the default for
  // JSON. Set only once the name has been accepted.
  o->encoding_given = true;
  return true;
}

bool SetDryRun(const std::string&, Options* o, std::string*) {
  o->dry_run = true;
  return true;
}
// The flags of fix are stored independently: this one doesn't look at --dry-run, --in-place or
// --output, so a combination of them reaches the settings with each field set.
bool SetDiff(const std::string&, Options* o, std::string*) {
  o->diff = true;
  return true;
}
bool SetInPlace(const std::string&, Options* o, std::string*) {
  o->in_place = true;
  return true;
}
bool SetToCp1252(const std::string&, Options* o, std::string*) {
  o->to_cp1252 = true;
  return true;
}
// The path is kept exactly as typed, with no lowercasing, since case can matter in file names. The
// message says '-o' even when the option was written as --output, because the setter isn't told
// which form was used.
bool SetOutput(const std::string& value, Options* o, std::string* error) {
  if (value.empty()) {
    *error = "invalid argument '' for '-o'";
    return false;
  }
  o->output = value;
  return true;
}
bool SetBackup(const std::string& value, Options* o, std::string* error) {
  // The suffix is appended to FILE, so "list.txt" with ".orig" becomes "list.txt.orig". An empty
  // suffix would name FILE itself, and a separator could move the backup to another directory, as
  // "/../x" would. Both kinds of slash are refused on every platform.
  if (value.empty() || value.find_first_of("/\\") != std::string::npos) {
    *error = "invalid argument '" + value + "' for '--backup' (a suffix such as .orig)";
    return false;
  }
  o->backup = value;
  return true;
}
bool SetLineEnds(const std::string& value, Options* o, std::string* error) {
  const std::string v = Lower(value);
  if (v != "keep" && v != "crlf" && v != "lf") {
    *error = "invalid argument '" + value + "' for '--line-ends' (valid: keep, crlf, lf)";
    return false;
  }
  // The lowercased word is stored, not the typed one, so code that reads the setting can compare
  // with "keep", "crlf" or "lf" directly. SetDateOrder and SetFrom keep the same rule for their
  // words.
  o->line_ends = v;
  return true;
}
bool SetDateOrder(const std::string& value, Options* o, std::string* error) {
  const std::string v = Lower(value);
  if (v != "dmy" && v != "mdy" && v != "ymd") {
    *error = "invalid argument '" + value + "' for '--date-order' (valid: dmy, mdy, ymd)";
    return false;
  }
  o->date_order = v;
  return true;
}

// fix --from: the input's format.
bool SetFrom(const std::string& value, Options* o, std::string* error) {
  const std::string v = Lower(value);
  // No word asks for detection: that is what happens when the option is absent, so a maintainer
  // who adds one must keep it apart from the untouched default of the field.
  if (v != "csv" && v != "tsv") {
    *error = "invalid argument '" + value + "' for '--from' (valid: csv, tsv)";
    return false;
  }
  o->from = v;
  return true;
}

bool SetVerbose(const std::string&, Options* o, std::string*) {
  o->verbose = true;
  return true;
}

// The options of --format xmltv, each stored by SetXmltvOption.
bool SetXmltv(const char* name, const std::string& value, Options* o, std::string* error) {
  // Keeps the first such option only: after --title-column 3 --utc-offset +0100 it still holds
  // "--title-column". A non-empty text therefore means that at least one was given. It is set
  // before the value is checked, so it is filled even when SetXmltvOption then refuses the value.
  if (o->xmltv_option_given.empty()) o->xmltv_option_given = name;
  return SetXmltvOption(name, value, &o->xmltv, error);
}
// A setter isn't told the name of its option, so each of these wrappers supplies it. That name is
// all that tells SetXmltvOption which setting is meant, so it must be spelled as in kOptions, with
// the two dashes added that the table leaves out.
bool SetChannelColumn(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--channel-column", v, o, e);
}
bool SetTitleColumn(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--title-column", v, o, e);
}
bool SetSubTitleColumn(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--sub-title-column", v, o, e);
}
bool SetDescColumn(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--desc-column", v, o, e);
}
bool SetCategoryColumn(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--category-column", v, o, e);
}
bool SetUtcOffset(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--utc-offset", v, o, e);
}
bool SetDurationUnit(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--duration-unit", v, o, e);
}
bool SetChannelIdSuffix(const std::string& v, Options* o, std::string* e) {
  return SetXmltv("--channel-id-suffix", v, o, e);
}

}  // namespace

// The text after each description lists the formats the command accepts, separated by spaces, in
// lower case because SetFormat lowercases what was typed. The first one is the format that the
// help calls the default. The help row has neither formats nor a run function, so its null entries
// must be tested before use.
const CommandSpec kCommands[] = {
    {"check", "FILE...", "report every problem of each file, on its line",
     "Read each FILE through the listings library and report every problem as\n"
     "FILE:LINE: error: TEXT or FILE:LINE: warning: TEXT, where LINE is the line of\n"
     "the file on which the record starts. Errors are the library's own texts,\n"
     "followed by what was read and what is accepted; warnings name what the\n"
     "library reads without a word but wrongly. A summary line per file follows,\n"
     "and a total line when there are several files.\n",
     "text jsonl", true, RunCheck},
    {"show", "FILE...", "print the records the library reads, as TSV, JSON Lines or XMLTV",
     "Print each record that the listings library reads from each FILE, one a\n"
     "line; errors go to standard error as FILE:LINE: error: TEXT.\n"
     "With --format xmltv, write one XMLTV document of all the files instead: a\n"
     "channel for each name in the channel column, a programme for each record\n"
     "that XMLTV can hold; the records it cannot hold are reported as warnings.\n"
     "The files carry no time zone: --utc-offset says which one they are in.\n",
     "tsv jsonl xmltv", true, RunShow},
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
     "text jsonl", true, RunFix},
    {"help", "[COMMAND]", "show the help of the tool or of one command",
     "Show the help of the tool, or of COMMAND.\n", nullptr, false, nullptr},
};
// Follows the table by itself when a row is added. The division works only here, where kCommands
// is a complete array; on a pointer it would give a wrong count.
const std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// The fifth entry names the commands that take the option, separated by spaces; null means all of
// them. A long name isn't unique: "format" has one row each for check, show and fix, with
// different help, so a lookup must match the command as well as the name. Rows without a short
// letter hold 0 there. A "\n" inside a help text splits it into lines, so its length is chosen by
// hand.
const OptionSpec kOptions[] = {
    {"strict", 0, Argument::kNone, nullptr, "check show fix",
     "count warnings (fix: what is not fixed) as errors\n"
     "for the exit status",
     SetStrict},
    {"max-errors", 0, Argument::kRequired, "N", "check",
     "stop reading a file after N errors (0: no limit)", SetMaxErrors},
    {"format", 0, Argument::kRequired, "FORMAT", "check",
     "text: lines for people (default)\n"
     "jsonl: one JSON object per diagnostic and per file",
     SetFormat},
    {"format", 0, Argument::kRequired, "FORMAT", "show",
     "tsv: YYYY-MM-DD, HH:MM, duration and the four texts,\n"
     "tab-separated (default)\n"
     "jsonl: one JSON object a line, in UTF-8\n"
     "xmltv: one XMLTV document of all the files",
     SetFormat},
    {"encoding", 0, Argument::kRequired, "NAME", "show",
     "decode the texts from NAME to UTF-8: cp1252\n"
     "(windows-1252, the default for JSON) or utf-8\n"
     "(utf8; invalid bytes become U+FFFD). Without it,\n"
     "TSV output keeps the file's bytes as they are",
     SetEncoding},
    {"channel-column", 0, Argument::kRequired, "N", "show",
     "xmltv: the column of the channel's name (default 4)", SetChannelColumn},
    {"title-column", 0, Argument::kRequired, "N", "show",
     "xmltv: the column of <title> (default 5)", SetTitleColumn},
    {"sub-title-column", 0, Argument::kRequired, "N", "show",
     "xmltv: the column of <sub-title> (default none)", SetSubTitleColumn},
    {"desc-column", 0, Argument::kRequired, "N", "show", "xmltv: the column of <desc> (default 6)",
     SetDescColumn},
    {"category-column", 0, Argument::kRequired, "N", "show",
     "xmltv: the column of <category> (default none);\n"
     "N is 1 to 7, or none to leave an element out",
     SetCategoryColumn},
    {"utc-offset", 0, Argument::kRequired, "+HHMM", "show",
     "xmltv: the time zone the files' times are in\n"
     "(default +0000, UTC)",
     SetUtcOffset},
    {"duration-unit", 0, Argument::kRequired, "UNIT", "show", "xmltv: minutes (default) or seconds",
     SetDurationUnit},
    {"channel-id-suffix", 0, Argument::kRequired, "SUFFIX", "show",
     "xmltv: what ends every channel id (default\n"
     ".listings)",
     SetChannelIdSuffix},
    {"dry-run", 0, Argument::kNone, nullptr, "fix", "only report what would be repaired",
     SetDryRun},
    {"diff", 0, Argument::kNone, nullptr, "fix",
     "print the change as a unified diff that patch -p1\n"
     "and git apply take; nothing is written",
     SetDiff},
    {"output", 'o', Argument::kRequired, "OUT", "fix",
     "write the result to OUT (by rename, flushed to disk)", SetOutput},
    {"in-place", 0, Argument::kNone, nullptr, "fix",
     "replace FILE by the result (by rename, flushed to disk)", SetInPlace},
    {"backup", 0, Argument::kRequired, "SUFFIX", "fix",
     "with --in-place, keep the original as FILE+SUFFIX", SetBackup},
    {"line-ends", 0, Argument::kRequired, "STYLE", "fix",
     "keep: the file's most common line end (default);\n"
     "crlf or lf: that one on every line",
     SetLineEnds},
    {"to-cp1252", 0, Argument::kNone, nullptr, "fix",
     "convert UTF-8 text to Windows-1252 where every\n"
     "character of the line has a byte there",
     SetToCp1252},
    {"date-order", 0, Argument::kRequired, "ORDER", "fix",
     "the order of the file's dates: dmy (default), mdy\n"
     "or ymd; dates are rewritten day/month/year",
     SetDateOrder},
    {"from", 0, Argument::kRequired, "FORMAT", "fix",
     "csv: FILE is comma-separated; tsv: it is not\n"
     "(default: comma-separated when every line is)",
     SetFrom},
    {"format", 0, Argument::kRequired, "FORMAT", "fix",
     "text: report lines for people (default)\n"
     "jsonl: one JSON object per report (every one) and\n"
     "for the summary",
     SetFormat},
    {"verbose", 0, Argument::kNone, nullptr, "fix",
     "report every repair (by default a kind repeated\n"
     "after its first 10 lines is counted on one line)",
     SetVerbose},
    {"quiet", 'q', Argument::kNone, nullptr, nullptr,
     "print no diagnostics, nothing but why a file or an\n"
     "output fails (show still writes its records, fix\n"
     "its result); the exit status tells the result",
     SetQuiet},
    {"color", 0, Argument::kOptional, "WHEN", nullptr,
     "colour the diagnostics: auto (on a terminal, unless\n"
     "NO_COLOR is set; the default), always or never",
     SetColor},
    {"progress", 0, Argument::kNone, nullptr, nullptr, "draw a progress bar on standard error",
     SetProgress},
    {"no-progress", 0, Argument::kNone, nullptr, nullptr,
     "never draw it (default: only on a terminal)", SetNoProgress},
    {"help", 'h', Argument::kNone, nullptr, nullptr, "display this help and exit", SetHelp},
    {"version", 'V', Argument::kNone, nullptr, nullptr, "output version information and exit",
     SetVersion},
};
// Counts rows, not distinct names: the three "format" rows count as three.
const std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

}  // namespace listings_cli
