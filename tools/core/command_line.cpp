/*
 * Turns the arguments into a CommandLine and writes the help, both driven by the tables it is
 * handed. ParseCommandLine scans the arguments up to three times, each time with a fresh Scanner:
 * to find the command word while the options of all commands are accepted, to find --help or
 * --version, and to apply the options to the command's settings. The later scans depend on the
 * command found by the first. RunCommand then hands the settings to the command, and HelpText
 * walks the same option rows that the scanner searches.
 */
#include "command_line.h"

#include <cstdlib>

#include <cstring>
#include <utility>

namespace listings_cli {

// ParseCommandLine calls this last, when options and files are all in, so a check across several
// options belongs here. This one accepts everything.
bool CommandSettings::Finish(std::string*) {
  return true;
}

// For the value blue of --color this gives: invalid argument 'blue' for '--color' (valid: auto,
// always, never). A null `valid` leaves out the part in brackets.
std::string InvalidArgument(const std::string& value, const char* option, const char* valid) {
  std::string text = "invalid argument '" + value + "' for '" + option + "'";
  if (valid != nullptr) text += std::string(" (valid: ") + valid + ")";
  return text;
}

// Leaves *number alone on failure. The digits are checked first because strtoul by itself would
// take leading spaces, a sign or trailing text. The caller's max_digits must keep the number
// within unsigned long; leading zeros count towards it.
bool ParseDigits(const std::string& value, std::size_t max_digits, unsigned long* number) {
  bool digits = !value.empty() && value.size() <= max_digits;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (digits) *number = std::strtoul(value.c_str(), nullptr, 10);
  return digits;
}

bool SetMaxGapMinutes(const std::string& value, unsigned long* minutes, std::string* error) {
  if (ParseDigits(value, 7, minutes)) return true;
  *error = InvalidArgument(value, "--max-gap", "minutes, 0 for no check");
  return false;
}

// Compares bytes instead of asking the locale, so bytes beyond ASCII pass through unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

const char* HelpOf(const OptionSpec& option) {
  return option.help_text != nullptr ? option.help_text() : option.help;
}

const char* ChoicesOf(const OptionSpec& option) {
  return option.choices_text != nullptr ? option.choices_text() : option.choices;
}

// Numbers a command's tables for the loops over them: 0 is its own, 1 and up come from
// more_options(0) and on. Null ends the loop, so a command with null options is never asked for
// more.
const OptionSpec* OptionTable(const CommandSpec& command, std::size_t i) {
  if (i == 0) return command.options;
  return command.more_options != nullptr ? command.more_options(i - 1) : nullptr;
}

const CommandSpec* FindCommand(const CommandTable& table, const std::string& name) {
  for (std::size_t i = 0; i < table.count; ++i)
    if (name == table.commands[i].name) return &table.commands[i];
  return nullptr;
}

namespace {

// The row in `table` (ending in a null name) with the long or short name.
const OptionSpec* FindIn(const OptionSpec* table, const std::string& name, char short_name) {
  // A nonzero letter selects by letter alone, so rows without a short name, which hold 0, cannot
  // match it. A null table is simply empty.
  for (const OptionSpec* o = table; o != nullptr && o->name != nullptr; ++o)
    if (short_name != 0 ? o->short_name == short_name : name == o->name) return o;
  return nullptr;
}

// The row of the command's tables with the long or short name.
const OptionSpec* FindInCommand(const CommandSpec& command, const std::string& name,
                                char short_name) {
  for (std::size_t i = 0; const OptionSpec* rows = OptionTable(command, i); ++i)
    if (const OptionSpec* o = FindIn(rows, name, short_name)) return o;
  return nullptr;
}

// The row for the command, or with a null command the row of any command
// (before the command is known; rows of one name agree on their argument).
const OptionSpec* FindOption(const CommandTable& table, const std::string& name, char short_name,
                             const CommandSpec* command) {
  if (const OptionSpec* o = FindIn(table.common_options, name, short_name)) return o;
  if (command != nullptr) return FindInCommand(*command, name, short_name);
  // The first match in table order stands for all. It only has to tell whether a value follows: in
  // "-o OUT fix", OUT must not be taken for the command.
  for (std::size_t i = 0; i < table.count; ++i)
    if (const OptionSpec* o = FindInCommand(table.commands[i], name, short_name)) return o;
  return nullptr;
}

// "check, show, fix or help"
std::string CommandList(const CommandTable& table) {
  std::string list;
  for (std::size_t i = 0; i < table.count; ++i) {
    if (i > 0) list += i + 1 == table.count ? " or " : ", ";
    list += table.commands[i].name;
  }
  return list;
}

// One step of the command line as getopt_long reads it.
struct Item {
  enum class Kind { kEnd, kOperand, kOption, kMistake };
  Kind kind = Kind::kEnd;
  std::size_t index = 0;               // of an operand in the arguments
  const OptionSpec* option = nullptr;  // with its value, empty for a flag
  std::string value;
  std::string error;  // of a mistake
};

// Reads the arguments one option or operand at a time with the rows of one
// command (null: of any command). After a mistake it goes on with the next
// option, so that a scan for --help can pass over mistakes.
class Scanner {
 public:
  // The table and the arguments are held by reference and must outlive the scanner.
  Scanner(const CommandTable& table, const std::vector<std::string>& args,
          const CommandSpec* command)
      : table_(table), args_(args), command_(command) {}

  Item Next() {
    // A started word of short options is finished first; next_ still points at that word until its
    // last letter is read.
    if (bundle_ != 0) return NextShort();
    if (next_ >= args_.size()) return Item{};
    const std::string& arg = args_[next_];
    // A lone "-" is shorter than two characters and so an operand, the name of standard input.
    // After "--" every word is one.
    if (options_done_ || arg.size() < 2 || arg[0] != '-') return Operand(next_++);
    if (arg == "--") {
      options_done_ = true;
      ++next_;
      // Goes one level deep at most, since options_done_ now makes the next word an operand.
      return Next();
    }
    if (arg[1] != '-') {
      word_ = &arg;
      bundle_ = 1;
      return NextShort();
    }
    return NextLong();
  }

 private:
  static Item Operand(std::size_t index) {
    Item item;
    item.kind = Item::Kind::kOperand;
    item.index = index;
    return item;
  }
  static Item Option(const OptionSpec* option, std::string value) {
    Item item;
    item.kind = Item::Kind::kOption;
    item.option = option;
    item.value = std::move(value);
    return item;
  }
  static Item Mistake(std::string error) {
    Item item;
    item.kind = Item::Kind::kMistake;
    item.error = std::move(error);
    return item;
  }

  // The next letter of "-abc"; one with a value takes the rest of the word
  // ("-oOUT") or, at its end, the next word ("-o OUT").
  Item NextShort() {
    const std::string& arg = *word_;
    const char letter = arg[bundle_++];
    const bool last = bundle_ >= arg.size();
    // In "-qoOUT" with a flag q, the first call returns q and leaves bundle_ at 2; the second
    // reads o, takes OUT as its value and moves on to the next word.
    const OptionSpec* o = FindOption(table_, "", letter, command_);
    const bool takes_value = o != nullptr && o->argument == Argument::kRequired;
    std::string value = takes_value && !last ? arg.substr(bundle_) : std::string();
    if (last || takes_value) {  // the word is done
      bundle_ = 0;
      ++next_;
    }
    if (o == nullptr) return Mistake(std::string("invalid option -- '") + letter + "'");
    if (takes_value && last) {
      if (next_ >= args_.size())
        return Mistake(std::string("option requires an argument -- '") + letter + "'");
      // next_ is already past the option's word, so this is the word after it, taken even if it
      // begins with a dash.
      value = args_[next_++];
    }
    return Option(o, value);
  }

  // "--name", "--name=VALUE" or "--name VALUE".
  Item NextLong() {
    // Stepping past the word before any check means that a mistake cannot make the scan read it
    // again.
    const std::string& arg = args_[next_++];
    std::string name = arg.substr(2);
    std::string value;
    // Only the first equals sign splits, so "--sheet=a=b" has the value a=b.
    const std::size_t equals = name.find('=');
    const bool has_value = equals != std::string::npos;
    if (has_value) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionSpec* o = FindOption(table_, name, 0, command_);
    if (o == nullptr) {
      // With a null command_ the search above already covered every command, so this one fails as
      // well and command_->name below is not reached.
      const OptionSpec* other = FindOption(table_, name, 0, nullptr);
      if (other == nullptr) return Mistake("unrecognized option '" + arg + "'");
      // Another command's option: its value is no operand of this one.
      if (other->argument == Argument::kRequired && !has_value && next_ < args_.size()) ++next_;
      return Mistake("option '--" + name + "' is not valid for '" + command_->name + "'");
    }
    // Even "--quiet=" is refused, since the sign counts and not the length of the value.
    if (o->argument == Argument::kNone && has_value)
      return Mistake("option '--" + name + "' doesn't allow an argument");
    if (o->argument == Argument::kRequired && !has_value) {
      if (next_ >= args_.size()) return Mistake("option '--" + name + "' requires an argument");
      value = args_[next_++];
    }
    return Option(o, value);
  }

  const CommandTable& table_;
  const std::vector<std::string>& args_;
  const CommandSpec* command_;
  std::size_t next_ = 0;               // the word read next
  const std::string* word_ = nullptr;  // a word of short options being read,
  std::size_t bundle_ = 0;             // at this letter; 0: none
  bool options_done_ = false;
};

// The first operand of the command line: the command.
bool FindCommandWord(const CommandTable& table, const std::vector<std::string>& args,
                     std::size_t* index) {
  // Mistakes are passed over here and reported by a later step. In "--sheet 2 check a.txt" the 2
  // is the option's value, so *index becomes 2, the place of check.
  Scanner scanner(table, args, nullptr);
  for (Item item = scanner.Next(); item.kind != Item::Kind::kEnd; item = scanner.Next()) {
    if (item.kind == Item::Kind::kOperand) {
      *index = item.index;
      return true;
    }
  }
  return false;
}

// The first --help or --version, whatever mistakes are around it.
bool FindHelpOrVersion(const CommandTable& table, const std::vector<std::string>& args,
                       CommandLine* line) {
  // Needs line->command to be set already. A --help that is the value of another option, or that
  // comes after "--", does not count.
  Scanner scanner(table, args, line->command);
  for (Item item = scanner.Next(); item.kind != Item::Kind::kEnd; item = scanner.Next()) {
    if (item.kind != Item::Kind::kOption) continue;
    const bool help = std::strcmp(item.option->name, "help") == 0;
    if (help || std::strcmp(item.option->name, "version") == 0) {
      line->help = help;
      line->version = !help;
      return true;
    }
  }
  return false;
}

// Applies the options of the command line to `settings` and collects its
// operands but the command itself.
bool ApplyOptions(const CommandTable& table, const std::vector<std::string>& args,
                  std::size_t command_index, const CommandSpec* command, CommandSettings* settings,
                  std::string* error) {
  // Applies options in the order written, so a later one can override an earlier one. It stops at
  // the first failure, with the settings partly filled.
  Scanner scanner(table, args, command);
  for (Item item = scanner.Next(); item.kind != Item::Kind::kEnd; item = scanner.Next()) {
    if (item.kind == Item::Kind::kMistake) {
      *error = item.error;
      return false;
    }
    if (item.kind == Item::Kind::kOperand) {
      // The command word is told by its place, not its text, so in "check check" the second word
      // is a file.
      if (item.index != command_index) settings->files.push_back(args[item.index]);
    } else if (item.option->apply != nullptr && !item.option->apply(item.value, settings, error)) {
      return false;
    }
  }
  return true;
}

// help [COMMAND]
bool ReadHelpTopic(const CommandTable& table, const std::vector<std::string>& topics,
                   CommandLine* line, std::string* error) {
  if (topics.size() > 1) {
    *error = "'help' takes one command, not " + std::to_string(topics.size());
    return false;
  }
  if (!topics.empty() && FindCommand(table, topics.front()) == nullptr) {
    *error = "unknown command '" + topics.front() + "' (" + CommandList(table) + ")";
    return false;
  }
  line->help_topic = topics.empty() ? "" : topics.front();
  return true;
}

}  // namespace

bool ParseCommandLine(const CommandTable& table, const std::vector<std::string>& args,
                      CommandLine* line, std::string* error) {
  *line = CommandLine();
  // One past the last argument, which matches no operand's index.
  std::size_t command_index = args.size();
  const bool has_command_word = FindCommandWord(table, args, &command_index);
  const CommandSpec* command = has_command_word ? FindCommand(table, args[command_index]) : nullptr;
  line->command = command;
  // Comes before the complaints about the command, so that --help works without one or with an
  // unknown one. The settings then stay null.
  if (FindHelpOrVersion(table, args, line)) return true;
  if (!has_command_word) {
    *error = "missing command (" + CommandList(table) + ")";
    return false;
  }
  if (command == nullptr) {
    *error = "unknown command '" + args[command_index] + "' (" + CommandList(table) + ")";
    return false;
  }
  // The operands, collected as files, serve as the help topic here, and line->settings stays null.
  if (command->make_settings == nullptr) {
    CommandSettings settings;  // the options of every command are taken, and do nothing
    return ApplyOptions(table, args, command_index, command, &settings, error) &&
           ReadHelpTopic(table, settings.files, line, error);
  }
  std::unique_ptr<CommandSettings> settings = command->make_settings();
  if (!ApplyOptions(table, args, command_index, command, settings.get(), error)) return false;
  if (command->needs_files && settings->files.empty()) {
    *error = "missing file operand";
    return false;
  }
  // The settings are handed over only after this check, so a failed parse leaves line->settings
  // null.
  if (!settings->Finish(error)) return false;
  line->settings = std::move(settings);
  return true;
}

// Only for a line whose settings were filled in: after --help, --version or the help command they
// are null.
int RunCommand(const CommandLine& line, Io& io) {
  return line.command->run(*line.settings, io);
}

namespace {

// "  -q, --quiet" or "      --max-errors N", the help starting in column 26.
void AppendOption(std::string& text, const OptionSpec& o) {
  std::string head = o.short_name != 0 ? std::string("  -") + o.short_name + ", " : "      ";
  head += "--";
  head += o.name;
  if (o.argument == Argument::kRequired) head += std::string(" ") + o.value;
  if (o.argument == Argument::kOptional) head += std::string("[=") + o.value + "]";
  // "  -q, --quiet" has 13 characters and gets 13 spaces. A head of 24 still keeps two spaces
  // before the help; a longer one stands on a line of its own.
  if (head.size() < 25) {
    head.append(26 - head.size(), ' ');
  } else {
    head += "\n" + std::string(26, ' ');
  }
  text += head;
  for (const char* p = HelpOf(o); *p != '\0'; ++p) {
    text += *p;
    // Continued lines are set two columns further in than the first.
    if (*p == '\n') text.append(28, ' ');
  }
  text += '\n';
}

void AppendOptions(std::string& text, const OptionSpec* table) {
  for (const OptionSpec* o = table; o != nullptr && o->name != nullptr; ++o) AppendOption(text, *o);
}

void AppendExitStatus(const CommandTable& table, std::string& text) {
  text += "\nExit status:\n";
  for (const ExitStatusText* s = table.exit_statuses; s->text != nullptr; ++s) {
    text += ' ' + std::to_string(s->status) + "  ";
    for (const char* p = s->text; *p != '\0'; ++p) {
      text += *p;
      // Four columns are the width of a one-digit status with its spaces, so continued lines align
      // with the text.
      if (*p == '\n') text.append(4, ' ');
    }
    text += '\n';
  }
}

std::string GeneralHelp(const CommandTable& table) {
  std::string text;
  text += "Usage: listings COMMAND [OPTION]... [FILE]...\n";
  text += std::string(table.summary) + ".\n";
  text += table.description;
  text += "\nCommands:\n";
  for (std::size_t i = 0; i < table.count; ++i) {
    std::string line = std::string("  ") + table.commands[i].name;
    // "  check" has 7 characters and gets 3 spaces; a name that reaches the column still gets one.
    line.append(line.size() < 10 ? 10 - line.size() : 1, ' ');
    text += line + table.commands[i].summary + "\n";
  }
  text += "\nOptions of every command:\n";
  AppendOptions(text, table.common_options);
  text +=
      "\nRun 'listings help COMMAND' or 'listings COMMAND --help' for a command's\n"
      "options.\n";
  AppendExitStatus(table, text);
  return text;
}

}  // namespace

std::string HelpText(const CommandTable& table, const CommandSpec* command) {
  // The help command has no run function, so help about it is the general help.
  if (command == nullptr || command->run == nullptr) return GeneralHelp(table);
  std::string text =
      std::string("Usage: listings ") + command->name + " [OPTION]... " + command->operands + "\n";
  text += command->description;
  text += "\nOptions:\n";
  for (std::size_t i = 0; const OptionSpec* rows = OptionTable(*command, i); ++i)
    AppendOptions(text, rows);
  AppendOptions(text, table.common_options);
  AppendExitStatus(table, text);
  return text;
}

}  // namespace listings_cli
