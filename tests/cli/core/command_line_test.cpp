/*
 * Tests how the words of a command line become a command with its settings, a request for help or
 * the version, or an error message, using the tool's real command tables. Most tests hand
 * ParseCommandLine a list of words and read the CommandLine it fills, casting its settings to the
 * type that belongs to the command. Describe turns that result into one short text, so that a
 * table of cases can compare it. Messages are compared word for word, so a new command or format
 * changes expectations here. The last test walks the option tables themselves and holds them to
 * rules the parser needs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "check_options.h"
#include "command_line.h"
#include "command_table.h"
#include "fix_options.h"
#include "show_options.h"
#include "formats/xmltv/xmltv_format.h"

namespace {

using listings_cli::Argument;
using listings_cli::CheckFormat;
using listings_cli::CheckSettings;
using listings_cli::ColorMode;
using listings_cli::CommandLine;
using listings_cli::CommandSettings;
using listings_cli::DateOrder;
using listings_cli::Encoding;
using listings_cli::FixOptions;
using listings_cli::HelpText;
using listings_cli::kCommandCount;
using listings_cli::kCommands;
using listings_cli::kCommonOptions;
using listings_cli::kToolCommands;
using listings_cli::LineEndChoice;
using listings_cli::OptionSpec;
using listings_cli::ParseCommandLine;
using listings_cli::ProgressMode;
using listings_cli::ShowSettings;
using listings_cli::XmltvOptions;
using listings_cli::XmltvOptionsOf;
using Args = std::vector<std::string>;

// Gives a printable name even when no command was found, since help and version are accepted
// without one.
const char* Name(const CommandLine& line) {
  return line.command != nullptr ? line.command->name : "(none)";
}

// The settings of a parsed line, of the command's type.
template <typename Settings>
const Settings& SettingsOf(const CommandLine& line) {
  // The cast is unchecked, so the caller must name the type that goes with the parsed command. The
  // reference points into the line's settings object, which is why the tests take it again after
  // each parse into the same line.
  EXPECT_NE(line.settings, nullptr);
  return static_cast<const Settings&>(*line.settings);
}

TEST(ParseCommandLine, Check) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(
      kToolCommands, {"check", "--strict", "a.tsv", "--max-errors", "3", "b.tsv"}, &line, &error));
  EXPECT_STREQ(Name(line), "check");
  const CheckSettings* o = &SettingsOf<CheckSettings>(line);
  EXPECT_TRUE(o->strict);
  EXPECT_EQ(o->max_errors, 3u);
  EXPECT_EQ(o->files, (Args{"a.tsv", "b.tsv"}));
  EXPECT_EQ(o->progress, ProgressMode::kAuto);
  EXPECT_EQ(o->format, CheckFormat::kText);  // the default

  // Options may stand before the command. The --strict here follows "--" and so is a file, and
  // strict is false again though the same line held true after the first parse: nothing carries
  // over. A limit of 0 is a valid number, not a mistake.
  ASSERT_TRUE(ParseCommandLine(kToolCommands,
                               {"--no-progress", "-q", "check", "--max-errors=0", "--", "--strict"},
                               &line, &error));
  o = &SettingsOf<CheckSettings>(line);
  EXPECT_FALSE(o->strict);
  EXPECT_TRUE(o->quiet);
  EXPECT_EQ(o->max_errors, 0u);
  EXPECT_EQ(o->progress, ProgressMode::kOff);
  EXPECT_EQ(o->files, (Args{"--strict"}));  // a file after "--"

  // The value of an option before the command is not the command.
  ASSERT_TRUE(ParseCommandLine(kToolCommands, {"--max-errors", "2", "check", "--format=JSONL", "x"},
                               &line, &error));
  EXPECT_STREQ(Name(line), "check");
  // Names of formats match in either case, and the value may be joined with "=" or be the next
  // word.
  EXPECT_EQ(SettingsOf<CheckSettings>(line).format, CheckFormat::kJsonl);
  ASSERT_TRUE(ParseCommandLine(kToolCommands, {"check", "--format=jsonl", "--format", "Text", "x"},
                               &line, &error));
  EXPECT_EQ(SettingsOf<CheckSettings>(line).format, CheckFormat::kText);  // the last one counts
}

TEST(ParseCommandLine, Show) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(kToolCommands, {"show", "x.tsv", "y.tsv"}, &line, &error));
  EXPECT_STREQ(Name(line), "show");
  const ShowSettings* o = &SettingsOf<ShowSettings>(line);
  EXPECT_STREQ(o->format->name, "tsv");
  EXPECT_EQ(o->encoding, Encoding::kCp1252);
  // The encoding alone can't tell a default from a choice of the same value, so a separate flag
  // records that the option was written.
  EXPECT_FALSE(o->encoding_given);
  EXPECT_EQ(o->files, (Args{"x.tsv", "y.tsv"}));
  ASSERT_TRUE(ParseCommandLine(kToolCommands,
                               {"show", "--format=jsonl", "--encoding", "UTF8", "--progress", "-"},
                               &line, &error));
  o = &SettingsOf<ShowSettings>(line);
  EXPECT_STREQ(o->format->name, "jsonl");
  EXPECT_EQ(o->encoding, Encoding::kUtf8);
  EXPECT_TRUE(o->encoding_given);
  EXPECT_EQ(o->progress, ProgressMode::kOn);
  EXPECT_EQ(o->files, (Args{"-"}));  // a plain "-" is a file name
}

TEST(ParseCommandLine, ShowXmltv) {
  CommandLine line;
  std::string error;
  // XMLTV options stand both before and after --format xmltv here, so whether they are allowed can
  // only be decided once the whole line is read.
  ASSERT_TRUE(ParseCommandLine(kToolCommands,
                               {"show", "--utc-offset", "-0500", "a.tsv", "--format", "xmltv",
                                "--desc-column=none", "--title-column", "6", "b.tsv"},
                               &line, &error))
      << error;
  const ShowSettings& o = SettingsOf<ShowSettings>(line);
  EXPECT_STREQ(o.format->name, "xmltv");
  // The offset is kept in minutes: -0500 is minus 5 times 60, so -300.
  EXPECT_EQ(XmltvOptionsOf(o).utc_offset_minutes, -300);  // a value may start with '-'
  // Columns count from 1, which leaves 0 free to mean none.
  EXPECT_EQ(XmltvOptionsOf(o).desc_column, 0);
  EXPECT_EQ(XmltvOptionsOf(o).title_column, 6);
  EXPECT_EQ(XmltvOptionsOf(o).channel_column, 4);
  EXPECT_EQ(o.files, (Args{"a.tsv", "b.tsv"}));
  // Without an option of its own the format has its defaults.
  ASSERT_TRUE(
      ParseCommandLine(kToolCommands, {"show", "--format", "xmltv", "a.tsv"}, &line, &error));
  EXPECT_EQ(XmltvOptionsOf(SettingsOf<ShowSettings>(line)).channel_id_suffix, ".listings");
}

TEST(ParseCommandLine, ShowXmltvValues) {
  struct Case {
    const char* name;
    const char* value;
    bool valid;
  };
  // Both ends of the range 1 to 7 are tried, with the numbers just outside. "07" is refused
  // although it would read as 7, "none" is taken for the description but not for the channel, and
  // the suffix "tv" is refused without its dot.
  const Case cases[] = {
      {"--channel-column", "1", true},      {"--channel-column", "7", true},
      {"--channel-column", "0", false},     {"--channel-column", "8", false},
      {"--channel-column", "none", false},  {"--title-column", "07", false},
      {"--title-column", "", false},        {"--desc-column", "none", true},
      {"--sub-title-column", "7", true},    {"--category-column", "-1", false},
      {"--utc-offset", "+0100", true},      {"--utc-offset", "1", false},
      {"--duration-unit", "seconds", true}, {"--duration-unit", "hours", false},
      {"--channel-id-suffix", ".tv", true}, {"--channel-id-suffix", "tv", false},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    EXPECT_EQ(ParseCommandLine(kToolCommands, {"show", "--format=xmltv", c.name, c.value, "a"},
                               &line, &error),
              c.valid)
        << c.name << " " << c.value;
    // A refused value must leave a message and an accepted one must not. The string is new in each
    // round, so nothing is left from the case before.
    EXPECT_EQ(error.empty(), c.valid) << error;
  }
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(kToolCommands,
                               {"show", "--format=xmltv", "--desc-column", "none",
                                "--category-column", "7", "--utc-offset", "-0130", "a"},
                               &line, &error));
  const XmltvOptions& o = XmltvOptionsOf(SettingsOf<ShowSettings>(line));
  EXPECT_EQ(o.desc_column, 0);
  EXPECT_EQ(o.category_column, 7);
  // -0130 is minus (60 + 30) minutes: the sign covers the minutes as well as the hours.
  EXPECT_EQ(o.utc_offset_minutes, -90);
  EXPECT_FALSE(ParseCommandLine(
      kToolCommands, {"show", "--format=xmltv", "--utc-offset", "0100", "a"}, &line, &error));
  EXPECT_EQ(error,
            "invalid argument '0100' for '--utc-offset' (valid: +HHMM or -HHMM, such as +0100 or "
            "-0500)");
}

TEST(ParseCommandLine, Fix) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(
      kToolCommands,
      {"fix", "--line-ends", "CRLF", "--date-order=mdy", "--to-cp1252", "-o", "out.tsv", "in.tsv"},
      &line, &error))
      << error;
  const FixOptions* o = &SettingsOf<FixOptions>(line);
  EXPECT_EQ(o->settings.line_ends, LineEndChoice::kCrLf);
  EXPECT_EQ(o->settings.date_order, DateOrder::kMdy);
  EXPECT_TRUE(o->settings.to_cp1252);
  EXPECT_EQ(o->output, "out.tsv");
  EXPECT_EQ(o->file, "in.tsv");
  ASSERT_TRUE(ParseCommandLine(
      kToolCommands, {"fix", "--in-place", "--backup", ".orig", "-q", "in.tsv"}, &line, &error));
  o = &SettingsOf<FixOptions>(line);
  EXPECT_TRUE(o->in_place);
  EXPECT_TRUE(o->quiet);
  EXPECT_EQ(o->backup, ".orig");
  // This line names neither choice, so these two values are the defaults. The first parse set
  // others, and none of that may remain.
  EXPECT_EQ(o->settings.line_ends, LineEndChoice::kKeep);
  EXPECT_EQ(o->settings.date_order, DateOrder::kDmy);
  ASSERT_TRUE(ParseCommandLine(kToolCommands, {"fix", "--line-ends=lf", "--date-order", "YMD", "a"},
                               &line, &error));
  o = &SettingsOf<FixOptions>(line);
  EXPECT_EQ(o->settings.line_ends, LineEndChoice::kLf);
  EXPECT_EQ(o->settings.date_order, DateOrder::kYmd);
  // The last one counts, the default among them.
  ASSERT_TRUE(ParseCommandLine(kToolCommands,
                               {"fix", "--line-ends", "crlf", "--line-ends", "keep", "--date-order",
                                "mdy", "--date-order", "dmy", "a"},
                               &line, &error));
  o = &SettingsOf<FixOptions>(line);
  EXPECT_EQ(o->settings.line_ends, LineEndChoice::kKeep);
  EXPECT_EQ(o->settings.date_order, DateOrder::kDmy);
}

TEST(ParseCommandLine, Encodings) {
  const std::pair<const char*, Encoding> cases[] = {
      {"cp1252", Encoding::kCp1252},       {"CP1252", Encoding::kCp1252},
      {"windows-1252", Encoding::kCp1252}, {"Windows-1252", Encoding::kCp1252},
      {"utf-8", Encoding::kUtf8},          {"UTF-8", Encoding::kUtf8},
      {"utf8", Encoding::kUtf8},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(kToolCommands, {"show", std::string("--encoding=") + c.first, "a"},
                                 &line, &error))
        << c.first;
    EXPECT_EQ(SettingsOf<ShowSettings>(line).encoding, c.second) << c.first;
  }
}

TEST(ParseCommandLine, Color) {
  // --color has an optional value, which is taken only when joined with "=". Alone it means
  // always, and without it the mode is auto. Were the next word taken as its value, "a" would be
  // lost and the line would have no file.
  const std::pair<Args, ColorMode> cases[] = {
      {{"check", "a"}, ColorMode::kAuto},
      {{"check", "--color", "a"}, ColorMode::kAlways},
      {{"check", "--color=always", "a"}, ColorMode::kAlways},
      {{"--color=never", "show", "a"}, ColorMode::kNever},
      {{"check", "--color=auto", "a"}, ColorMode::kAuto},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(kToolCommands, c.first, &line, &error)) << error;
    EXPECT_EQ(line.settings->color, c.second) << testing::PrintToString(c.first);
    EXPECT_EQ(line.settings->files, Args{"a"})
        << testing::PrintToString(c.first);  // --color takes no "a"
  }
}

TEST(ParseCommandLine, HelpAndVersionWin) {
  // The first of the two counts; neither needs a file. The command, when
  // there is a known one, chooses the help.
  struct Case {
    Args args;
    bool help;
    const char* command;
  };
  // A later mistake does not matter once help is found: --bogus is no option, yet "show -h
  // --bogus" succeeds. An unknown command is no mistake here either and leaves the command null,
  // which Name prints as (none). In the row with both, --version stands first and wins.
  const Case cases[] = {
      {{"--help"}, true, "(none)"},
      {{"-h"}, true, "(none)"},
      {{"--version"}, false, "(none)"},
      {{"-V"}, false, "(none)"},
      {{"check", "--help"}, true, "check"},
      {{"show", "-h", "--bogus"}, true, "show"},
      {{"show", "--format", "jsonl", "--version", "--help"}, false, "show"},
      {{"bogus", "--help"}, true, "(none)"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(kToolCommands, c.args, &line, &error)) << error;
    EXPECT_EQ(line.help, c.help) << testing::PrintToString(c.args);
    EXPECT_EQ(line.version, !c.help) << testing::PrintToString(c.args);
    EXPECT_STREQ(Name(line), c.command) << testing::PrintToString(c.args);
    // No settings are made for help or version, so code that uses a line must look at those two
    // flags before it touches the settings.
    EXPECT_EQ(line.settings, nullptr) << testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, HelpCommand) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(kToolCommands, {"help"}, &line, &error));
  EXPECT_STREQ(Name(line), "help");
  EXPECT_EQ(line.help_topic, "");
  ASSERT_TRUE(ParseCommandLine(kToolCommands, {"help", "show"}, &line, &error));
  EXPECT_EQ(line.help_topic, "show");
}

// What a command line asks for, in a few words: "version", "help show",
// "error: TEXT" or the command with its files, -q and fix's -o and --backup.
std::string Describe(const Args& args) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(kToolCommands, args, &line, &error)) return "error: " + error;
  // The order matters: help and version leave the settings null, so both must return before the
  // settings are read below.
  if (line.version) return "version";
  if (line.help) return std::string("help ") + Name(line);
  std::string text = Name(line);
  if (line.settings->quiet) text += " -q";
  if (std::strcmp(Name(line), "fix") == 0) {
    const FixOptions& fix = SettingsOf<FixOptions>(line);
    if (!fix.output.empty()) text += " -o " + fix.output;
    if (!fix.backup.empty()) text += " --backup " + fix.backup;
  }
  // Brackets keep file names apart from options: [-V] is a file called -V, while a bare -q is the
  // option.
  for (const std::string& file : line.settings->files) text += " [" + file + "]";
  return text;
}

// Short options as getopt reads them: a word of several letters is several
// options, and the letter of an option with a value takes the rest of the
// word or the next word, whatever it starts with.
TEST(ParseCommandLine, ShortOptionsBundle) {
  // Help and version win over mistakes inside a bundle too: "check -xh" gives help although x is
  // unknown, while -qx has neither and is an error. Finding them takes knowing which letters have
  // a value, since the -h in "-o -h" names the output file. In -ooq the first o takes the rest of
  // the word, so the output is "oq" and q is no option. An -o before fix works too, so its need
  // for a value has to be known before the command is.
  const std::pair<Args, const char*> cases[] = {
      {{"-qV"}, "version"},
      {{"-Vq"}, "version"},
      {{"-qh"}, "help (none)"},
      {{"check", "-qh"}, "help check"},
      {{"show", "-qV", "a"}, "version"},
      {{"check", "-qx", "a"}, "error: invalid option -- 'x'"},
      {{"check", "-xh", "a"}, "help check"},
      {{"check", "-qq", "a"}, "check -q [a]"},
      {{"fix", "-qo", "out.tsv", "in.tsv"}, "fix -q -o out.tsv [in.tsv]"},
      {{"fix", "-qoout.tsv", "in.tsv"}, "fix -q -o out.tsv [in.tsv]"},
      {{"fix", "-ooq", "in.tsv"}, "fix -o oq [in.tsv]"},
      {{"fix", "-o", "-h", "in.tsv"}, "fix -o -h [in.tsv]"},
      {{"fix", "-o-V", "in.tsv"}, "fix -o -V [in.tsv]"},
      {{"fix", "--backup", "-V", "--in-place", "a"}, "fix --backup -V [a]"},
      {{"-o", "x.tsv", "fix", "a"}, "fix -o x.tsv [a]"},
      {{"fix", "a", "-o"}, "error: option requires an argument -- 'o'"},
      {{"fix", "a", "-qo"}, "error: option requires an argument -- 'o'"},
      {{"check", "-o", "x", "a"}, "error: invalid option -- 'o'"},
      {{"check", "-q", "--", "-V", "-"}, "check -q [-V] [-]"},
      {{"check", "-", "-q"}, "check -q [-]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(c.first), c.second) << testing::PrintToString(c.first);
}

// One command line that must be refused, and its message in full.
struct Mistake {
  Args args;
  const char* error;
};

TEST(ParseCommandLine, Mistakes) {
  // A letter is named alone even when it stood in a bundle, as the s of -qs. 9999999999 is past 32
  // bits and is refused rather than wrapped. An option that belongs to another command is told
  // apart from an unknown one: --title-column is "not valid for" check, while --fast is
  // unrecognized. Several fix rows join options that are each valid alone, so they can only be
  // judged together.
  const Mistake cases[] = {
      {{}, "missing command (check, show, fix or help)"},
      {{"a.tsv"}, "unknown command 'a.tsv' (check, show, fix or help)"},
      {{"check"}, "missing file operand"},
      {{"show"}, "missing file operand"},
      {{"fix"}, "missing file operand"},
      {{"check", "--fast", "a"}, "unrecognized option '--fast'"},
      {{"check", "-s", "a"}, "invalid option -- 's'"},
      {{"check", "-qs", "a"}, "invalid option -- 's'"},
      {{"check", "--strict=yes", "a"}, "option '--strict' doesn't allow an argument"},
      {{"check", "a", "--max-errors"}, "option '--max-errors' requires an argument"},
      {{"check", "--max-errors", "-1", "a"}, "invalid argument '-1' for '--max-errors'"},
      {{"check", "--max-errors=", "a"}, "invalid argument '' for '--max-errors'"},
      {{"check", "--max-errors", "9999999999", "a"},
       "invalid argument '9999999999' for '--max-errors'"},
      {{"show", "--format", "csv", "a"},
       "invalid argument 'csv' for '--format' (valid: tsv, jsonl, xmltv, html)"},
      {{"show", "--utc-offset", "+0100", "a"}, "option '--utc-offset' needs '--format xmltv'"},
      {{"show", "--format=jsonl", "--desc-column=7", "a"},
       "option '--desc-column' needs '--format xmltv'"},
      {{"check", "--title-column", "5", "a"}, "option '--title-column' is not valid for 'check'"},
      {{"show", "--format", "xmltv", "--title-column", "8", "a"},
       "invalid argument '8' for '--title-column' (valid: a column from 1 to 7)"},
      {{"check", "--format", "tsv", "a"},
       "invalid argument 'tsv' for '--format' (valid: text, jsonl, sarif)"},
      {{"show", "--encoding=latin1", "a"},
       "invalid argument 'latin1' for '--encoding' (valid: cp1252 or windows-1252, utf-8 or "
       "utf8)"},
      {{"check", "--color=sometimes", "a"},
       "invalid argument 'sometimes' for '--color' (valid: auto, always, never)"},
      {{"show", "--max-errors", "1", "a"}, "option '--max-errors' is not valid for 'show'"},
      {{"--encoding", "utf-8", "check", "a"}, "option '--encoding' is not valid for 'check'"},
      {{"help", "bogus"}, "unknown command 'bogus' (check, show, fix or help)"},
      {{"help", "check", "show"}, "'help' takes one command, not 2"},
      {{"fix", "a", "b"}, "'fix' takes one file, not 2"},
      {{"fix", "--dry-run", "--diff", "a"}, "--dry-run and --diff exclude each other"},
      {{"fix", "-o", "x", "--in-place", "a"}, "-o and --in-place exclude each other"},
      {{"fix", "--diff", "-o", "x", "a"},
       "--diff writes nothing: it takes neither -o nor --in-place"},
      {{"fix", "--backup", ".orig", "a"}, "--backup needs --in-place"},
      {{"fix", "--backup", "a/b", "--in-place", "a"},
       "invalid argument 'a/b' for '--backup' (a suffix such as .orig)"},
      {{"fix", "--in-place", "-"}, "--in-place needs a file, not standard input"},
      {{"fix", "--line-ends", "cr", "a"},
       "invalid argument 'cr' for '--line-ends' (valid: keep, crlf, lf)"},
      {{"fix", "--date-order", "dym", "a"},
       "invalid argument 'dym' for '--date-order' (valid: dmy, mdy, ymd)"},
      {{"fix", "-o", "", "a"}, "invalid argument '' for '-o'"},
  };
  for (const Mistake& c : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(kToolCommands, c.args, &line, &error))
        << testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error) << testing::PrintToString(c.args);
  }
}

// Every row of every table, with the table's command (null: every command).
std::vector<std::pair<const OptionSpec*, const listings_cli::CommandSpec*>> AllRows() {
  std::vector<std::pair<const OptionSpec*, const listings_cli::CommandSpec*>> rows;
  for (const OptionSpec* o = kCommonOptions; o->name != nullptr; ++o) rows.push_back({o, nullptr});
  // A command may have no table at all, hence the test for null before the first row is read. A
  // table ends at a row with a null name.
  for (std::size_t c = 0; c < kCommandCount; ++c)
    for (const OptionSpec* o = kCommands[c].options; o != nullptr && o->name != nullptr; ++o)
      rows.push_back({o, &kCommands[c]});
  return rows;
}

// Rows of one option name, or of one short name, agree on their argument
// (the command is found before it is known which rows apply); no command
// repeats an option of every command; every option shows up in the help of
// its command.
TEST(OptionTable, ConsistentAndDocumented) {
  const auto rows = AllRows();
  for (const auto& a : rows) {
    // Each pair is met in both orders. Equal pointers are the row itself, which would otherwise
    // clash with its own name.
    for (const auto& b : rows) {
      if (a.first == b.first) continue;
      const bool same_name = std::strcmp(a.first->name, b.first->name) == 0;
      // Zero means no short name. Without this test, rows that lack one would count as sharing a
      // letter.
      const bool same_letter =
          a.first->short_name != 0 && a.first->short_name == b.first->short_name;
      if (same_name || same_letter) {
        // In "--max-errors 2 check" the "2" must be skipped as a value while the command is still
        // being looked for, which works only if rows of one name agree on taking a value.
        EXPECT_EQ(a.first->argument, b.first->argument) << a.first->name;
        // Sharing is allowed only between two different commands, as check and show share
        // --format. A null command stands for all of them, so a common option may clash with no
        // other row, nor may one command list a name twice.
        EXPECT_TRUE(a.second != nullptr && b.second != nullptr && a.second != b.second)
            << a.first->name;
      }
    }
    const std::string help = HelpText(kToolCommands, a.second);
    EXPECT_NE(help.find(std::string("--") + a.first->name), std::string::npos) << a.first->name;
    const bool found_first =
        std::strcmp(a.first->name, "help") == 0 || std::strcmp(a.first->name, "version") == 0;
    // Rows for help and version have no function to apply, since they end in a line without
    // settings. Any other row must have one, and the comparison checks both directions.
    EXPECT_EQ(a.first->apply == nullptr, found_first) << a.first->name;
  }
  const std::string general = HelpText(kToolCommands, nullptr);
  // The spaces around the name keep a longer word that contains it from matching.
  for (std::size_t c = 0; c < kCommandCount; ++c)
    EXPECT_NE(general.find(std::string("  ") + kCommands[c].name + " "), std::string::npos);
}

}  // namespace
