/*
 * Turns the options of the check command into a CheckSettings. The table at the end pairs each
 * option with its help text and a setter, which converts the value and stores it in the settings
 * that RunCheck later reads. A setter that turns a value down returns false, explains it in *error
 * and leaves the setting's default or earlier value alone.
 */
#include "check_options.h"

namespace listings_cli {

namespace {

bool SetStrict(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<CheckSettings>(s).strict = true;
  return true;
}

bool SetMaxErrors(const std::string& value, CommandSettings* s, std::string* error) {
  // 0 means no limit, because the reading loop tests the limit only when it is not 0; with 3 it
  // stops at the third error of a file.
  if (ParseDigits(value, 9, &SettingsOf<CheckSettings>(s).max_errors)) return true;
  *error = InvalidArgument(value, "--max-errors", nullptr);
  return false;
}

bool SetMaxGap(const std::string& value, CommandSettings* s, std::string* error) {
  // The setting stays in minutes; RunCheck multiplies it by 60 for the schedule, so 5 becomes 300
  // there.
  return SetMaxGapMinutes(value, &SettingsOf<CheckSettings>(s).max_gap_minutes, error);
}

bool SetFormat(const std::string& value, CommandSettings* s, std::string* error) {
  // Case does not matter: JSONL is taken as jsonl, and the error message shows the lowered form.
  const std::string v = LowerAscii(value);
  CheckFormat& format = SettingsOf<CheckSettings>(s).format;
  if (v == "text") {
    format = CheckFormat::kText;
  } else if (v == "jsonl") {
    format = CheckFormat::kJsonl;
  } else if (v == "sarif") {
    format = CheckFormat::kSarif;
  } else {
    *error = InvalidArgument(v, "--format", "text, jsonl, sarif");
    return false;
  }
  return true;
}

bool SetChannelColumn(const std::string& value, CommandSettings* s, std::string* error) {
  // Exactly one digit, so 04 and 10 are refused and the subtraction below gives 1 to 7, counted
  // from 1.
  if (value.size() != 1 || value[0] < '1' || value[0] > '7') {
    *error = InvalidArgument(value, "--channel-column", "a column from 1 to 7");
    return false;
  }
  SettingsOf<CheckSettings>(s).schedule_channel_column = value[0] - '0';
  return true;
}

bool SetDateSystem(const std::string& value, CommandSettings* s, std::string* error) {
  if (value != "1900" && value != "1904") {
    *error = InvalidArgument(value, "--date-system", "1900, 1904");
    return false;
  }
  // 1900 stores false instead of leaving the field, so it undoes an earlier 1904.
  SettingsOf<CheckSettings>(s).date_system_1904 = value == "1904";
  return true;
}

}  // namespace

// The row without a name ends the table, since the extern declaration gives no size; new rows go
// above it. The words after a setter repeat the values that setter accepts, so change both
// together.
const OptionSpec kCheckOptions[] = {
    {"strict", 0, Argument::kNone, nullptr, "count warnings as errors for the exit status",
     SetStrict},
    {"max-errors", 0, Argument::kRequired, "N", "stop reading a file after N errors (0: no limit)",
     SetMaxErrors},
    {"format", 0, Argument::kRequired, "FORMAT",
     "text: lines for people (default)\n"
     "jsonl: one JSON object per diagnostic and per file\n"
     "sarif: one SARIF 2.1.0 document, for code scanning",
     SetFormat, "text jsonl sarif"},
    {"channel-column", 0, Argument::kRequired, "N",
     "the column of the channel's name, for the\n"
     "schedule checks (default 4)",
     SetChannelColumn, "1 2 3 4 5 6 7"},
    {"date-system", 0, Argument::kRequired, "SYSTEM",
     "where spreadsheet day numbers count from: 1900\n(default) or 1904", SetDateSystem,
     "1900 1904"},
    {"max-gap", 0, Argument::kRequired, "MINUTES",
     "warn of a gap of more than MINUTES between two\n"
     "programmes of a channel (default 0: no check)",
     SetMaxGap},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

}  // namespace listings_cli
