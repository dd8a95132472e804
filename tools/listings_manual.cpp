// listings_manual: writes the tool's man page (--man) or its bash completion
// (--bash-completion) from the command table that also makes --help, so the
// three cannot disagree. Run by the build; its outputs are installed.
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line.h"
#include "command_table.h"
#include "version.h"

namespace {

using namespace listings_cli;

// Text for troff: a backslash is \e, a '-' is \- (a minus, so that an option
// can be searched for and copied), and a line that would start with '.' or
// '\'' is guarded by \&.
std::string Roff(const char* text) {
  std::string out;
  bool line_start = true;
  for (const char* p = text; *p != '\0'; ++p) {
    if (line_start && (*p == '.' || *p == '\'')) out += "\\&";
    line_start = *p == '\n';
    if (*p == '\\') {
      out += "\\e";
    } else if (*p == '-') {
      out += "\\-";
    } else {
      out += *p;
    }
  }
  return out;
}

// "\fB\-q\fR, \fB\-\-quiet\fR" and the value: the head of an option's entry.
std::string OptionHead(const OptionSpec& o) {
  std::string head;
  if (o.short_name != 0) head += std::string("\\fB\\-") + o.short_name + "\\fR, ";
  head += "\\fB\\-\\-" + Roff(o.name) + "\\fR";
  if (o.argument == Argument::kRequired) head += " \\fI" + Roff(o.value) + "\\fR";
  if (o.argument == Argument::kOptional) head += "[=\\fI" + Roff(o.value) + "\\fR]";
  return head;
}

// An option's help: its lines are filled, but a line that names a value
// ("jsonl: one JSON object ...") starts a line of its own, as in --help.
std::string OptionHelp(const char* help) {
  std::string text = Roff(help), out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t colon = line.find(": ");
    bool names_value = start > 0 && colon != std::string::npos && colon > 0;
    for (std::size_t k = 0; k < colon && names_value; ++k)
      names_value = (line[k] >= 'a' && line[k] <= 'z') || (line[k] >= '0' && line[k] <= '9') ||
                    line[k] == '\\' || line[k] == '-';
    if (names_value) out += ".br\n";
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

void ManOptions(std::string& page, const OptionSpec* table) {
  for (const OptionSpec* o = table; o != nullptr && o->name != nullptr; ++o)
    page += ".TP\n" + OptionHead(*o) + "\n" + OptionHelp(HelpOf(*o));
}

std::string ManPage() {
  std::string page;
  page += ".TH LISTINGS 1 \"\" \"listings " LISTINGS_VERSION "\" \"User Commands\"\n";
  std::string summary = kToolSummary;
  summary[0] = LowerAscii(summary.substr(0, 1))[0];
  page += ".SH NAME\nlistings \\- " + Roff(summary.c_str()) + "\n";
  page += ".SH SYNOPSIS\n";
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    const CommandSpec& c = kCommands[i];
    page += ".B listings\n.B " + Roff(c.name) + "\n";
    if (c.run != nullptr) page += "[\\fIOPTION\\fR]... ";
    page += "\\fI" + Roff(c.operands) + "\\fR\n.br\n";
  }
  page += ".SH DESCRIPTION\n" + Roff(kToolDescription);
  page += ".SH COMMANDS\n";
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    const CommandSpec& c = kCommands[i];
    page += ".SS \"" + Roff(c.name) + " " + Roff(c.operands) + "\"\n";
    page += Roff(c.description);
    if (c.options != nullptr && c.options->name != nullptr) {
      page += ".PP\nOptions of \\fB" + Roff(c.name) + "\\fR:\n";
      for (std::size_t t = 0; const OptionSpec* rows = OptionTable(c, t); ++t)
        ManOptions(page, rows);
    }
  }
  page += ".SH OPTIONS\nThe options of every command:\n";
  ManOptions(page, kCommonOptions);
  page += ".SH \"EXIT STATUS\"\n";
  for (const ExitStatusText* s = kExitStatuses; s->text != nullptr; ++s)
    page += ".TP\n.B " + std::to_string(s->status) + "\n" + Roff(s->text) + "\n";
  page +=
      ".SH ENVIRONMENT\n"
      ".TP\n.B NO_COLOR\nwhen set and not empty, no colour by default\n"
      ".TP\n.B TMPDIR\nwhere standard input is copied to a private file\n"
      ".SH \"SEE ALSO\"\n"
      "The tool's guide, docs/tool.md, and the format of the files, docs/format.md.\n";
  return page;
}

// The words a value of the option is completed from: its choices, or a
// call of a completion function for "@file" and "@zone".
std::string CompleteValue(const OptionSpec& o) {
  const char* choices = ChoicesOf(o);
  if (choices == nullptr) return "COMPREPLY=()";
  if (std::strcmp(choices, "@file") == 0)
    return "COMPREPLY=($(compgen -P \"$prefix\" -f -- \"$cur\"))";
  if (std::strcmp(choices, "@zone") == 0) return "_listings_zones";
  return std::string("COMPREPLY=($(compgen -P \"$prefix\" -W '") + choices + "' -- \"$cur\"))";
}

// The case arms for the values of a table's options, after COMMAND.
void ValueArms(std::string& script, const char* command, const OptionSpec* table) {
  for (const OptionSpec* o = table; o != nullptr && o->name != nullptr; ++o) {
    if (o->argument == Argument::kNone) continue;
    // An optional value comes only as --name=VALUE.
    const std::string arm = std::string(command) + ":--" + o->name;
    script += "    " + arm + "=";
    if (o->argument == Argument::kRequired) script += "|" + arm;
    if (o->short_name != 0) script += std::string("|") + command + ":-" + o->short_name;
    script += ") " + CompleteValue(*o) + "; return ;;\n";
  }
}

// "--a --b -c": a table's options as they are typed.
std::string Names(const OptionSpec* table) {
  std::string names;
  for (const OptionSpec* o = table; o != nullptr && o->name != nullptr; ++o) {
    names += std::string(" --") + o->name + (o->argument == Argument::kOptional ? "=" : "");
    if (o->short_name != 0) names += std::string(" -") + o->short_name;
  }
  return names;
}

std::string BashCompletion() {
  std::string commands, with_values;
  // The options that take the next word as their value.
  for (const OptionSpec* o = kCommonOptions; o->name != nullptr; ++o)
    if (o->argument == Argument::kRequired) with_values += std::string("|--") + o->name;
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    commands += std::string(i > 0 ? " " : "") + kCommands[i].name;
    for (std::size_t t = 0; const OptionSpec* rows = OptionTable(kCommands[i], t); ++t)
      for (const OptionSpec* o = rows; o->name != nullptr; ++o) {
        if (o->argument != Argument::kRequired) continue;
        with_values += std::string("|--") + o->name;
        if (o->short_name != 0) with_values += std::string("|-") + o->short_name;
      }
  }
  std::string script = R"(# bash completion of listings, made from its command table
_listings_zones() {
  local dir=/usr/share/zoneinfo
  [ -d "$dir" ] || return 0
  COMPREPLY=($(cd "$dir" && compgen -P "$prefix" -f -- "$cur"))
}
_listings() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local command= word i prefix= equals=
  # --name=VALUE: '=' is a word of its own where COMP_WORDBREAKS holds it
  if [ "$cur" = "=" ]; then
    cur= equals==
  elif [ "$prev" = "=" ]; then
    prev=${COMP_WORDS[COMP_CWORD-2]} equals==
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=} equals==
  fi
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [ "${COMP_WORDS[i+1]}" = "=" ]; then ((i += 2)); continue; fi
    case $word in
      )" + with_values.substr(1) +
                       R"() ((i++)) ;;
      -*) ;;
      *) command=$word; break ;;
    esac
  done
  case $command:$prev$equals in
)";
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    for (std::size_t t = 0; const OptionSpec* rows = OptionTable(kCommands[i], t); ++t)
      ValueArms(script, kCommands[i].name, rows);
    ValueArms(script, kCommands[i].name, kCommonOptions);
  }
  script += R"(  esac
  case $command:$cur in
    *:-*)
      case $command in
)";
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    std::string names;
    for (std::size_t t = 0; const OptionSpec* rows = OptionTable(kCommands[i], t); ++t)
      names += Names(rows);
    names += Names(kCommonOptions);
    script += std::string("        ") + kCommands[i].name + ") COMPREPLY=($(compgen -W '" +
              names.substr(1) + "' -- \"$cur\")) ;;\n";
  }
  script += "        *) COMPREPLY=($(compgen -W '" + Names(kCommonOptions).substr(1) +
            R"(' -- "$cur")) ;;
      esac
      # "--color=" waits for its value
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      ;;
    :*|help:*) COMPREPLY=($(compgen -W ')" +
            commands + R"(' -- "$cur")) ;;
    *) COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
}
complete -o filenames -F _listings listings
)";
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 2 ? argv[1] : "";
  std::string text;
  if (what == "--man") {
    text = ManPage();
  } else if (what == "--bash-completion") {
    text = BashCompletion();
  } else {
    std::fprintf(stderr, "usage: listings_manual --man | --bash-completion\n");
    return 2;
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::perror("listings_manual: write error");
    return 2;
  }
  return 0;
}
