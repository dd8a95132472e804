#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"

namespace {

using listings_cli::Argument;
using listings_cli::ColorMode;
using listings_cli::Encoding;
using listings_cli::HelpText;
using listings_cli::kCommandCount;
using listings_cli::kCommands;
using listings_cli::kOptionCount;
using listings_cli::kOptions;
using listings_cli::Options;
using listings_cli::ParseCommandLine;
using listings_cli::ProgressMode;
using Args = std::vector<std::string>;

const char* Name(const Options& o) {
  return o.command != nullptr ? o.command->name : "(none)";
}

TEST(ParseCommandLine, Check) {
  Options o;
  std::string error;
  ASSERT_TRUE(
      ParseCommandLine({"check", "--strict", "a.tsv", "--max-errors", "3", "b.tsv"}, &o, &error));
  EXPECT_STREQ(Name(o), "check");
  EXPECT_TRUE(o.strict);
  EXPECT_EQ(o.max_errors, 3u);
  EXPECT_EQ(o.files, (Args{"a.tsv", "b.tsv"}));
  EXPECT_EQ(o.progress, ProgressMode::kAuto);
  EXPECT_EQ(o.format, "text");  // the command's first format

  ASSERT_TRUE(ParseCommandLine({"--no-progress", "-q", "check", "--max-errors=0", "--", "--strict"},
                               &o, &error));
  EXPECT_FALSE(o.strict);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.max_errors, 0u);
  EXPECT_EQ(o.progress, ProgressMode::kOff);
  EXPECT_EQ(o.files, (Args{"--strict"}));  // a file after "--"

  // The value of an option before the command is not the command.
  ASSERT_TRUE(ParseCommandLine({"--max-errors", "2", "check", "--format=JSONL", "x"}, &o, &error));
  EXPECT_STREQ(Name(o), "check");
  EXPECT_EQ(o.format, "jsonl");
}

TEST(ParseCommandLine, Show) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"show", "x.tsv", "y.tsv"}, &o, &error));
  EXPECT_STREQ(Name(o), "show");
  EXPECT_EQ(o.format, "tsv");
  EXPECT_EQ(o.encoding, Encoding::kCp1252);
  EXPECT_FALSE(o.encoding_given);
  EXPECT_EQ(o.files, (Args{"x.tsv", "y.tsv"}));
  ASSERT_TRUE(ParseCommandLine({"show", "--format=jsonl", "--encoding", "UTF8", "--progress", "-"},
                               &o, &error));
  EXPECT_EQ(o.format, "jsonl");
  EXPECT_EQ(o.encoding, Encoding::kUtf8);
  EXPECT_TRUE(o.encoding_given);
  EXPECT_EQ(o.progress, ProgressMode::kOn);
  EXPECT_EQ(o.files, (Args{"-"}));  // a plain "-" is a file name
}

TEST(ParseCommandLine, ShowXmltv) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"show", "--utc-offset", "-0500", "a.tsv", "--format", "xmltv",
                                "--desc-column=none", "--title-column", "6", "b.tsv"},
                               &o, &error))
      << error;
  EXPECT_EQ(o.format, "xmltv");
  EXPECT_EQ(o.xmltv.utc_offset_minutes, -300);  // a value may start with '-'
  EXPECT_EQ(o.xmltv.desc_column, 0);
  EXPECT_EQ(o.xmltv.title_column, 6);
  EXPECT_EQ(o.xmltv.channel_column, 4);
  EXPECT_EQ(o.files, (Args{"a.tsv", "b.tsv"}));
}

TEST(ParseCommandLine, Encodings) {
  const std::pair<const char*, Encoding> cases[] = {
      {"cp1252", Encoding::kCp1252},       {"CP1252", Encoding::kCp1252},
      {"windows-1252", Encoding::kCp1252}, {"Windows-1252", Encoding::kCp1252},
      {"utf-8", Encoding::kUtf8},          {"UTF-8", Encoding::kUtf8},
      {"utf8", Encoding::kUtf8},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"show", std::string("--encoding=") + c.first, "a"}, &o, &error))
        << c.first;
    EXPECT_EQ(o.encoding, c.second) << c.first;
  }
}

TEST(ParseCommandLine, Color) {
  const std::pair<Args, ColorMode> cases[] = {
      {{"check", "a"}, ColorMode::kAuto},
      {{"check", "--color", "a"}, ColorMode::kAlways},
      {{"check", "--color=always", "a"}, ColorMode::kAlways},
      {{"--color=never", "show", "a"}, ColorMode::kNever},
      {{"check", "--color=auto", "a"}, ColorMode::kAuto},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.first, &o, &error)) << error;
    EXPECT_EQ(o.color, c.second) << testing::PrintToString(c.first);
    EXPECT_EQ(o.files, Args{"a"}) << testing::PrintToString(c.first);  // --color takes no "a"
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
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, &o, &error)) << error;
    EXPECT_EQ(o.help, c.help) << testing::PrintToString(c.args);
    EXPECT_EQ(o.version, !c.help) << testing::PrintToString(c.args);
    EXPECT_STREQ(Name(o), c.command) << testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, HelpCommand) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"help"}, &o, &error));
  EXPECT_STREQ(Name(o), "help");
  EXPECT_EQ(o.help_topic, "");
  ASSERT_TRUE(ParseCommandLine({"help", "show"}, &o, &error));
  EXPECT_EQ(o.help_topic, "show");
}

struct Mistake {
  Args args;
  const char* error;
};

TEST(ParseCommandLine, Mistakes) {
  const Mistake cases[] = {
      {{}, "missing command (check, show, fix or help)"},
      {{"a.tsv"}, "unknown command 'a.tsv' (check, show, fix or help)"},
      {{"check"}, "missing file operand"},
      {{"show"}, "missing file operand"},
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
       "invalid argument 'csv' for '--format' (valid: tsv, jsonl, xmltv)"},
      {{"show", "--utc-offset", "+0100", "a"}, "option '--utc-offset' needs '--format xmltv'"},
      {{"show", "--format=jsonl", "--desc-column=7", "a"},
       "option '--desc-column' needs '--format xmltv'"},
      {{"check", "--title-column", "5", "a"}, "option '--title-column' is not valid for 'check'"},
      {{"show", "--format", "xmltv", "--title-column", "8", "a"},
       "invalid argument '8' for '--title-column' (valid: a column from 1 to 7)"},
      {{"check", "--format", "tsv", "a"},
       "invalid argument 'tsv' for '--format' (valid: text, jsonl)"},
      {{"show", "--encoding=latin1", "a"},
       "invalid argument 'latin1' for '--encoding' (valid: cp1252 or windows-1252, utf-8 or "
       "utf8)"},
      {{"check", "--color=sometimes", "a"},
       "invalid argument 'sometimes' for '--color' (valid: auto, always, never)"},
      {{"show", "--max-errors", "1", "a"}, "option '--max-errors' is not valid for 'show'"},
      {{"--encoding", "utf-8", "check", "a"}, "option '--encoding' is not valid for 'check'"},
      {{"help", "bogus"}, "unknown command 'bogus' (check, show, fix or help)"},
      {{"help", "check", "show"}, "'help' takes one command, not 2"},
  };
  for (const Mistake& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &o, &error)) << testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error) << testing::PrintToString(c.args);
  }
}

// Rows of one option name agree on their argument (the command is found
// before it is known which rows apply), and every option shows up in the
// help of some command.
TEST(OptionTable, ConsistentAndDocumented) {
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    for (std::size_t j = 0; j < kOptionCount; ++j) {
      if (std::string(kOptions[i].name) == kOptions[j].name) {
        EXPECT_EQ(kOptions[i].argument, kOptions[j].argument) << kOptions[i].name;
      }
    }
    bool shown = false;
    for (std::size_t c = 0; c < kCommandCount; ++c)
      shown = shown || HelpText(&kCommands[c]).find(std::string("--") + kOptions[i].name) !=
                           std::string::npos;
    EXPECT_TRUE(shown) << kOptions[i].name;
  }
  const std::string general = HelpText(nullptr);
  for (std::size_t c = 0; c < kCommandCount; ++c)
    EXPECT_NE(general.find(std::string("  ") + kCommands[c].name + " "), std::string::npos);
}

}  // namespace
