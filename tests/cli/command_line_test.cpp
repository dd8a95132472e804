/*
 * Runs argument lists through ParseCommandLine and compares what it leaves in Options, or in the
 * error string when it returns false. The tests of accepted lines read the options only after an
 * ASSERT_TRUE on the result, so a refused line ends the test there. Check and Show parse twice
 * into one Options, which also shows that a parse starts again from the defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

using listings_cli::Command;
using listings_cli::Encoding;
using listings_cli::Options;
using listings_cli::OutputFormat;
using listings_cli::ParseCommandLine;
using listings_cli::ProgressMode;
using Args = std::vector<std::string>;

TEST(ParseCommandLine, Check) {
  Options o;
  std::string error;
  ASSERT_TRUE(
      ParseCommandLine({"check", "--strict", "a.tsv", "--max-errors", "3", "b.tsv"}, &o, &error));
  EXPECT_EQ(o.command, Command::kCheck);
  EXPECT_TRUE(o.strict);
  EXPECT_EQ(o.max_errors, 3u);
  EXPECT_EQ(o.files, (Args{"a.tsv", "b.tsv"}));
  EXPECT_EQ(o.progress, ProgressMode::kAuto);

  // The Options still holds strict, a limit of 3 and two files from the parse above; all of these
  // must be replaced or put back to the default. An option may also stand before the command.
  ASSERT_TRUE(
      ParseCommandLine({"--no-progress", "check", "--max-errors=0", "--", "--strict"}, &o, &error));
  EXPECT_FALSE(o.strict);
  EXPECT_EQ(o.max_errors, 0u);
  EXPECT_EQ(o.progress, ProgressMode::kOff);
  EXPECT_EQ(o.files, (Args{"--strict"}));  // a file after "--"
}

TEST(ParseCommandLine, Show) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"show", "x.tsv"}, &o, &error));
  EXPECT_EQ(o.command, Command::kShow);
  EXPECT_EQ(o.format, OutputFormat::kTsv);
  EXPECT_EQ(o.encoding, Encoding::kCp1252);
  // Values come both after '=' and as the next word. --progress takes none, so the "-" behind it
  // is left as a file.
  ASSERT_TRUE(ParseCommandLine({"show", "--format=jsonl", "--encoding", "utf-8", "--progress", "-"},
                               &o, &error));
  EXPECT_EQ(o.format, OutputFormat::kJsonl);
  EXPECT_EQ(o.encoding, Encoding::kUtf8);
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
  EXPECT_EQ(o.format, OutputFormat::kXmltv);
  // Signed hours and minutes: -0500 is -(5 * 60 + 0) = -300.
  EXPECT_EQ(o.xmltv.utc_offset_minutes, -300);  // a value may start with '-'
  // The word none is kept as 0.
  EXPECT_EQ(o.xmltv.desc_column, 0);
  EXPECT_EQ(o.xmltv.title_column, 6);
  // Not given on this line, so 4 is the default.
  EXPECT_EQ(o.xmltv.channel_column, 4);
  EXPECT_EQ(o.files, (Args{"a.tsv", "b.tsv"}));  // several files, merged
}

// In the fourth row jsonl is passed over as the value of --format, then --version comes before
// --help and wins. The unknown command of the last row is no error once help is asked for.
TEST(ParseCommandLine, HelpAndVersionWin) {
  // The first of the two counts; neither needs a command or a file.
  const std::pair<Args, Command> cases[] = {
      {{"--help"}, Command::kHelp},
      {{"--version"}, Command::kVersion},
      {{"check", "--help"}, Command::kHelp},
      {{"show", "--format", "jsonl", "--version", "--help"}, Command::kVersion},
      {{"bogus", "--help"}, Command::kHelp},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.first, &o, &error)) << error;
    EXPECT_EQ(o.command, c.second) << testing::PrintToString(c.first);
  }
}

struct Mistake {
  Args args;
  const char* error;
};

// Messages are compared whole, so rewording one in the parser means changing it here. A value that
// is present but unusable is reported as invalid, not as missing: the empty text after '=' is one,
// and so is -1, which isn't read as an option. Two files fail for show in its default format,
// while ShowXmltv above passes two.
TEST(ParseCommandLine, Mistakes) {
  const Mistake cases[] = {
      {{}, "missing command (check or show)"},
      {{"a.tsv"}, "unknown command 'a.tsv' (check or show)"},
      {{"check"}, "missing file operand"},
      {{"show"}, "missing file operand"},
      {{"show", "a", "b"}, "'show' takes one file, not 2"},
      {{"check", "--fast", "a"}, "unrecognized option '--fast'"},
      {{"check", "-s", "a"}, "invalid option -- 's'"},
      {{"check", "--strict=yes", "a"}, "option '--strict' doesn't allow an argument"},
      {{"check", "a", "--max-errors"}, "option '--max-errors' requires an argument"},
      {{"check", "--max-errors", "-1", "a"}, "invalid argument '-1' for '--max-errors'"},
      {{"check", "--max-errors=", "a"}, "invalid argument '' for '--max-errors'"},
      {{"check", "--max-errors", "9999999999", "a"},
       "invalid argument '9999999999' for '--max-errors'"},
      {{"show", "--format", "csv", "a"},
       "invalid argument 'csv' for '--format' (valid: tsv, jsonl, xmltv)"},
      {{"show", "--encoding=latin1", "a"},
       "invalid argument 'latin1' for '--encoding' (valid: cp1252, utf-8)"},
      {{"show", "--strict", "a"}, "option '--strict' is not valid for 'show'"},
      {{"check", "--format", "tsv", "a"}, "option '--format' is not valid for 'check'"},
      {{"--encoding", "utf-8", "check", "a"}, "option '--encoding' is not valid for 'check'"},
  };
  for (const Mistake& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &o, &error)) << testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error) << testing::PrintToString(c.args);
  }
}

}  // namespace
