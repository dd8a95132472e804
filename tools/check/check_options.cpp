#include "check/check_options.h"

#include <cstdlib>

namespace listings_cli {

namespace {

bool SetStrict(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<CheckSettings>(s).strict = true;
  return true;
}

bool SetMaxErrors(const std::string& value, CommandSettings* s, std::string* error) {
  bool digits = !value.empty() && value.size() <= 9;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    *error = InvalidArgument(value, "--max-errors", nullptr);
    return false;
  }
  SettingsOf<CheckSettings>(s).max_errors = std::strtoul(value.c_str(), nullptr, 10);
  return true;
}

bool SetFormat(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  CheckFormat& format = SettingsOf<CheckSettings>(s).format;
  if (v == "text") {
    format = CheckFormat::kText;
  } else if (v == "jsonl") {
    format = CheckFormat::kJsonl;
  } else {
    *error = InvalidArgument(v, "--format", "text, jsonl");
    return false;
  }
  return true;
}

}  // namespace

const OptionSpec kCheckOptions[] = {
    {"strict", 0, Argument::kNone, nullptr, "count warnings as errors for the exit status",
     SetStrict},
    {"max-errors", 0, Argument::kRequired, "N", "stop reading a file after N errors (0: no limit)",
     SetMaxErrors},
    {"format", 0, Argument::kRequired, "FORMAT",
     "text: lines for people (default)\n"
     "jsonl: one JSON object per diagnostic and per file",
     SetFormat},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

}  // namespace listings_cli
