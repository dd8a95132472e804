#include "core/command_line.h"

#include <cstring>

namespace listings_cli {

namespace {

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}
bool IsVersion(const std::string& arg) {
  return arg == "--version" || arg == "-V";
}

// Any row of the long option; rows of one name agree on their argument.
const OptionSpec* FindLong(const std::string& name) {
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (name == kOptions[i].name) return &kOptions[i];
  return nullptr;
}

// The row of the option for the command, or null.
const OptionSpec* FindFor(const std::string& name, char short_name, const CommandSpec* command) {
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    const OptionSpec& o = kOptions[i];
    bool same = short_name != 0 ? o.short_name == short_name : name == o.name;
    if (same && OptionApplies(o, command)) return &o;
  }
  return nullptr;
}

// "check, show or help"
std::string CommandList() {
  std::string list;
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (i > 0) list += i + 1 == kCommandCount ? " or " : ", ";
    list += kCommands[i].name;
  }
  return list;
}

// "tsv, jsonl"
std::string Commas(const char* words) {
  std::string list;
  for (const char* p = words; *p != '\0'; ++p)
    list += *p == ' ' ? std::string(", ") : std::string(1, *p);
  return list;
}

// The first word of the command line that is not an option or an option's
// value: the command.
bool FindCommandWord(const std::vector<std::string>& args, std::size_t* index) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return i + 1 < args.size() ? (*index = i + 1, true) : false;
    if (arg.size() < 2 || arg[0] != '-') {
      *index = i;
      return true;
    }
    if (arg.compare(0, 2, "--") == 0 && arg.find('=') == std::string::npos) {
      const OptionSpec* o = FindLong(arg.substr(2));
      if (o != nullptr && o->argument == Argument::kRequired) ++i;
    }
  }
  return false;
}

}  // namespace

const CommandSpec* FindCommand(const std::string& name) {
  for (std::size_t i = 0; i < kCommandCount; ++i)
    if (name == kCommands[i].name) return &kCommands[i];
  return nullptr;
}

bool ListHas(const char* list, const std::string& word) {
  const char* p = list;
  while (*p != '\0') {
    const char* end = std::strchr(p, ' ');
    std::size_t length = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (word.size() == length && word.compare(0, length, p, length) == 0) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

bool OptionApplies(const OptionSpec& option, const CommandSpec* command) {
  if (option.commands == nullptr) return true;
  return command != nullptr && ListHas(option.commands, command->name);
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options result;
  std::size_t command_index = args.size();
  const bool has_command_word = FindCommandWord(args, &command_index);
  const CommandSpec* command = has_command_word ? FindCommand(args[command_index]) : nullptr;
  options->command = command;  // for the hint after a mistake

  // --help and --version win over everything else: the first of them counts.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (IsHelp(arg) || IsVersion(arg)) {
      result.help = IsHelp(arg);
      result.version = IsVersion(arg);
      result.command = command;
      *options = result;
      return true;
    }
  }
  if (!has_command_word) {
    *error = "missing command (" + CommandList() + ")";
    return false;
  }
  if (command == nullptr) {
    *error = "unknown command '" + args[command_index] + "' (" + CommandList() + ")";
    return false;
  }
  result.command = command;

  std::vector<std::string> operands;
  bool options_done = false;
  bool format_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == command_index) continue;
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg[1] != '-') {
      // A bundle of short flags, "-q".
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const OptionSpec* o = FindFor("", arg[k], command);
        if (o == nullptr) {
          *error = "invalid option -- '" + arg.substr(k, 1) + "'";
          return false;
        }
        std::string value;
        if (o->argument == Argument::kRequired) {
          // "-oOUT" or "-o OUT"
          if (k + 1 < arg.size()) {
            value = arg.substr(k + 1);
          } else if (i + 1 < args.size()) {
            value = args[++i];
          } else {
            *error = "option requires an argument -- '" + arg.substr(k, 1) + "'";
            return false;
          }
          k = arg.size();
        }
        if (!o->apply(value, &result, error)) return false;
      }
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    const OptionSpec* any = FindLong(name);
    if (any == nullptr) {
      *error = "unrecognized option '" + arg + "'";
      return false;
    }
    const OptionSpec* o = FindFor(name, 0, command);
    if (o == nullptr) {
      *error = "option '--" + name + "' is not valid for '" + command->name + "'";
      return false;
    }
    if (o->argument == Argument::kNone && has_value) {
      *error = "option '--" + name + "' doesn't allow an argument";
      return false;
    }
    if (o->argument == Argument::kRequired && !has_value) {
      if (i + 1 >= args.size()) {
        *error = "option '--" + name + "' requires an argument";
        return false;
      }
      value = args[++i];
    }
    if (!o->apply(value, &result, error)) return false;
    if (name == "format") format_given = true;
  }

  if (format_given && (command->formats == nullptr || !ListHas(command->formats, result.format))) {
    *error = "invalid argument '" + result.format + "' for '--format' (valid: " +
             Commas(command->formats != nullptr ? command->formats : "") + ")";
    return false;
  }
  if (!format_given && command->formats != nullptr) {
    const char* space = std::strchr(command->formats, ' ');
    result.format = space != nullptr ? std::string(command->formats, space) : command->formats;
  }
  if (!result.xmltv_option_given.empty() && result.format != "xmltv") {
    *error = "option '" + result.xmltv_option_given + "' needs '--format xmltv'";
    return false;
  }

  if (command->run == nullptr) {
    // help [COMMAND]
    if (operands.size() > 1) {
      *error = "'help' takes one command, not " + std::to_string(operands.size());
      return false;
    }
    if (!operands.empty() && FindCommand(operands.front()) == nullptr) {
      *error = "unknown command '" + operands.front() + "' (" + CommandList() + ")";
      return false;
    }
    result.help_topic = operands.empty() ? "" : operands.front();
    *options = result;
    return true;
  }
  if (command->needs_files && operands.empty()) {
    *error = "missing file operand";
    return false;
  }
  result.files = operands;
  *options = result;
  return true;
}

namespace {

// "  -q, --quiet" or "      --max-errors N", the help starting in column 26.
void AppendOption(std::string& text, const OptionSpec& o) {
  std::string head = o.short_name != 0 ? std::string("  -") + o.short_name + ", " : "      ";
  head += "--";
  head += o.name;
  if (o.argument == Argument::kRequired) head += std::string(" ") + o.value;
  if (o.argument == Argument::kOptional) head += std::string("[=") + o.value + "]";
  if (head.size() < 25) {
    head.append(26 - head.size(), ' ');
  } else {
    head += "\n" + std::string(26, ' ');
  }
  text += head;
  for (const char* p = o.help; *p != '\0'; ++p) {
    text += *p;
    if (*p == '\n') text.append(28, ' ');
  }
  text += '\n';
}

const char kExitStatus[] =
    "\n"
    "Exit status:\n"
    " 0  if no file has an error,\n"
    " 1  if some file has an error (or, with --strict, a warning),\n"
    " 2  if a file cannot be opened or read, an output cannot be written, or\n"
    "    the arguments are wrong.\n";

}  // namespace

std::string HelpText(const CommandSpec* command) {
  std::string text;
  if (command == nullptr || command->run == nullptr) {
    text += "Usage: listings COMMAND [OPTION]... [FILE]...\n";
    text += "Check and show programme listings files through the listings library.\n";
    text += "A FILE of - is standard input.\n\nCommands:\n";
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      std::string line = std::string("  ") + kCommands[i].name;
      line.append(line.size() < 10 ? 10 - line.size() : 1, ' ');
      text += line + kCommands[i].summary + "\n";
    }
    text += "\nOptions of every command:\n";
    for (std::size_t i = 0; i < kOptionCount; ++i)
      if (kOptions[i].commands == nullptr) AppendOption(text, kOptions[i]);
    text +=
        "\nRun 'listings help COMMAND' or 'listings COMMAND --help' for a command's\n"
        "options.\n";
    text += kExitStatus;
    return text;
  }
  text +=
      std::string("Usage: listings ") + command->name + " [OPTION]... " + command->operands + "\n";
  text += command->description;
  text += "\nOptions:\n";
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].commands != nullptr && OptionApplies(kOptions[i], command))
      AppendOption(text, kOptions[i]);
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].commands == nullptr) AppendOption(text, kOptions[i]);
  text += kExitStatus;
  return text;
}

}  // namespace listings_cli
