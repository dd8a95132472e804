/*
 * Turns the argument list into an Options value in two stages, and builds the help text. One loop
 * sorts the words into operands and options, storing each option's value in a local result and
 * noting which command it belongs to. Only when the loop is done is the first operand read as the
 * command, and the noted options, the output format and the number of files are checked against
 * it. That order is what lets options stand before the command word.
 */
#include "command_line.h"

#include <cstdlib>

namespace listings_cli {

namespace {

// Which command an option belongs to, so that it is refused with the other.
enum class Scope { kAny, kCheck, kShow, kXmltv };

// Takes one to nine decimal digits. The cap keeps the number at 999999999 or less, which fits even
// a 32-bit unsigned long, so strtoul cannot overflow. The digit test matters because strtoul by
// itself would skip leading spaces and accept a sign. On failure *value is left as it was.
bool ParseCount(const std::string& text, unsigned long* value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::strtoul(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

// Works on a local copy, so a call that returns false leaves *options untouched and sets only
// *error.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options result;
  bool options_done = false;
  // Options tied to a command, under the name without any "=VALUE", kept until the command is
  // known.
  std::vector<std::pair<std::string, Scope>> used;
  std::vector<std::string> operands;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are shorter than two characters and so count as operands,
    // as does everything after "--".
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Returns at once: only the command field is written, and whatever was gathered in result is
    // dropped.
    if (arg == "--help" || arg == "--version") {
      options->command = arg == "--help" ? Command::kHelp : Command::kVersion;
      return true;
    }
    std::string name = arg;
    std::string value;
    bool has_value = false;
    std::size_t equals = arg.find('=');
    // Splits at the first '=', so a value may itself contain one: "--format=a=b" gives the value
    // "a=b". A word with a single dash is never split.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    }
    const bool takes_value =
        name == "--max-errors" || name == "--format" || name == "--encoding" || IsXmltvOption(name);
    // Only known flags get this message; any other unknown name with a value falls through to
    // "unrecognized option" below.
    if (!takes_value && has_value) {
      if (name == "--strict" || name == "--progress" || name == "--no-progress") {
        *error = "option '" + name + "' doesn't allow an argument";
        return false;
      }
    }
    // The next word is taken as the value even if it begins with a dash, and advancing i keeps the
    // loop from reading it again. "--max-errors=" does not come here: it has a value, the empty
    // one, which ParseCount refuses.
    if (takes_value && !has_value) {
      if (i + 1 >= args.size()) {
        *error = "option '" + name + "' requires an argument";
        return false;
      }
      value = args[++i];
    }
    if (name == "--strict") {
      result.strict = true;
      used.emplace_back(name, Scope::kCheck);
    } else if (name == "--max-errors") {
      if (!ParseCount(value, &result.max_errors)) {
        *error = "invalid argument '" + value + "' for '--max-errors'";
        return false;
      }
      used.emplace_back(name, Scope::kCheck);
    } else if (name == "--format") {
      if (value == "tsv") {
        result.format = OutputFormat::kTsv;
      } else if (value == "jsonl") {
        result.format = OutputFormat::kJsonl;
      } else if (value == "xmltv") {
        result.format = OutputFormat::kXmltv;
      } else {
        *error = "invalid argument '" + value + "' for '--format' (valid: tsv, jsonl, xmltv)";
        return false;
      }
      used.emplace_back(name, Scope::kShow);
    } else if (name == "--encoding") {
      if (value == "cp1252") {
        result.encoding = Encoding::kCp1252;
      } else if (value == "utf-8") {
        result.encoding = Encoding::kUtf8;
      } else {
        *error = "invalid argument '" + value + "' for '--encoding' (valid: cp1252, utf-8)";
        return false;
      }
      used.emplace_back(name, Scope::kShow);
    } else if (IsXmltvOption(name)) {
      // No message is set here, since SetXmltvOption is handed error itself.
      if (!SetXmltvOption(name, value, &result.xmltv, error)) return false;
      used.emplace_back(name, Scope::kXmltv);
    } else if (name == "--progress") {
      // Not added to used, so both commands accept the progress options; the last one given wins.
      result.progress = ProgressMode::kOn;
    } else if (name == "--no-progress") {
      result.progress = ProgressMode::kOff;
    } else {
      *error = arg.compare(0, 2, "--") == 0 ? "unrecognized option '" + arg + "'"
                                            : "invalid option -- '" + arg.substr(1, 1) + "'";
      return false;
    }
  }

  if (operands.empty()) {
    *error = "missing command (check or show)";
    return false;
  }
  const std::string& command = operands.front();
  if (command == "check") {
    result.command = Command::kCheck;
  } else if (command == "show") {
    result.command = Command::kShow;
  } else {
    *error = "unknown command '" + command + "' (check or show)";
    return false;
  }
  const Scope scope = result.command == Command::kCheck ? Scope::kCheck : Scope::kShow;
  // Waits for the end of the loop because "--format xmltv" may follow the options that depend on
  // it. With show, such an option is refused unless the format is xmltv; with check, its scope
  // differs from kCheck and it is reported as not valid for that command.
  for (const auto& option : used) {
    if (option.second == Scope::kXmltv && scope == Scope::kShow) {
      if (result.format != OutputFormat::kXmltv) {
        *error = "option '" + option.first + "' needs '--format xmltv'";
        return false;
      }
    } else if (option.second != scope) {
      *error = "option '" + option.first + "' is not valid for '" + command + "'";
      return false;
    }
  }
  // The first operand was the command; the rest are files.
  result.files.assign(operands.begin() + 1, operands.end());
  if (result.files.empty()) {
    *error = "missing file operand";
    return false;
  }
  // As tsv is the default format, "show a b" is refused, while "show --format xmltv a b" passes.
  // check has no such limit.
  if (result.command == Command::kShow && result.format != OutputFormat::kXmltv &&
      result.files.size() > 1) {
    *error = "'show' takes one file, not " + std::to_string(result.files.size());
    return false;
  }
  *options = result;
  return true;
}

// The usage lines and most options are written out by hand, so a change to the options parsed
// above needs one here too; the XMLTV options bring their own text through XmltvHelpText.
std::string HelpText() {
  return std::string(
             "Usage: listings check [--strict] [--max-errors N] FILE...\n"
             "  or:  listings show [--format tsv|jsonl] [--encoding cp1252|utf-8] FILE\n"
             "  or:  listings show --format xmltv [XMLTV OPTION]... [--encoding E] FILE...\n"
             "Read programme listings files through the listings library.\n"
             "\n"
             "check prints each problem as FILE:LINE: error: TEXT or FILE:LINE: warning: TEXT,\n"
             "where LINE is the physical line on which the record starts, then a summary\n"
             "line FILE: R records, E errors, W warnings for each file.\n"
             "show prints each record read, one a line; errors go to stderr.\n"
             "\n"
             "      --strict          count warnings as errors for the exit status\n"
             "      --max-errors N    stop reading a file after N errors (0: no limit)\n"
             "      --format tsv      YYYY-MM-DD, HH:MM, duration and the four texts,\n"
             "                          tab-separated, bytes as in the file (default)\n"
             "      --format jsonl    one JSON object a line, in UTF-8\n"
             "      --encoding cp1252 decode texts as Windows-1252 for JSON (default)\n"
             "      --encoding utf-8  take texts as UTF-8 for JSON; invalid bytes\n"
             "                          become U+FFFD\n") +
         XmltvHelpText() +
         "      --progress        draw a progress bar on stderr\n"
         "      --no-progress     never draw it (default: only on a terminal)\n"
         "      --help            display this help and exit\n"
         "      --version         output version information and exit\n"
         "\n"
         "Exit status:\n"
         " 0  if no file has an error,\n"
         " 1  if some file has an error (or, with --strict, a warning),\n"
         " 2  if a file cannot be opened or read, or the arguments are wrong.\n";
}

}  // namespace listings_cli
