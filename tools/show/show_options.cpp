#include "show_options.h"

namespace listings_cli {

bool ShowSettings::Finish(std::string* error) {
  if (!xmltv_option_given.empty() && format != ShowFormat::kXmltv) {
    *error = "option '" + xmltv_option_given + "' needs '--format xmltv'";
    return false;
  }
  if (max_programmes_given && format != ShowFormat::kHtml) {
    *error = "option '--max-programmes' needs '--format html'";
    return false;
  }
  return true;
}

namespace {

bool SetFormat(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  ShowFormat& format = SettingsOf<ShowSettings>(s).format;
  if (v == "tsv") {
    format = ShowFormat::kTsv;
  } else if (v == "jsonl") {
    format = ShowFormat::kJsonl;
  } else if (v == "xmltv") {
    format = ShowFormat::kXmltv;
  } else if (v == "html") {
    format = ShowFormat::kHtml;
  } else {
    *error = InvalidArgument(v, "--format", "tsv, jsonl, xmltv, html");
    return false;
  }
  return true;
}

bool SetStrict(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<ShowSettings>(s).strict = true;
  return true;
}

bool SetMaxGap(const std::string& value, CommandSettings* s, std::string* error) {
  return SetMaxGapMinutes(value, &SettingsOf<ShowSettings>(s).max_gap_minutes, error);
}

bool SetMaxProgrammes(const std::string& value, CommandSettings* s, std::string* error) {
  ShowSettings& show = SettingsOf<ShowSettings>(s);
  if (!ParseDigits(value, 9, &show.max_programmes) || show.max_programmes == 0) {
    *error = InvalidArgument(value, "--max-programmes", "a number of programmes from 1");
    return false;
  }
  show.max_programmes_given = true;
  return true;
}

bool SetEncoding(const std::string& value, CommandSettings* s, std::string* error) {
  ShowSettings& show = SettingsOf<ShowSettings>(s);
  if (!ParseEncodingName(value, &show.encoding)) {
    *error = InvalidArgument(value, "--encoding", "cp1252 or windows-1252, utf-8 or utf8");
    return false;
  }
  show.encoding_given = true;
  return true;
}

// The options of --format xmltv, each read by SetXmltvOption.
template <const char* kName>
bool SetXmltv(const std::string& value, CommandSettings* s, std::string* error) {
  ShowSettings& show = SettingsOf<ShowSettings>(s);
  if (show.xmltv_option_given.empty()) show.xmltv_option_given = kName;
  return SetXmltvOption(kName, value, &show.xmltv, error);
}
constexpr char kChannelColumn[] = "--channel-column";
constexpr char kTitleColumn[] = "--title-column";
constexpr char kSubTitleColumn[] = "--sub-title-column";
constexpr char kDescColumn[] = "--desc-column";
constexpr char kCategoryColumn[] = "--category-column";
constexpr char kUtcOffset[] = "--utc-offset";
constexpr char kDurationUnit[] = "--duration-unit";
constexpr char kChannelIdSuffix[] = "--channel-id-suffix";
constexpr char kTimezone[] = "--timezone";

}  // namespace

const OptionSpec kShowOptions[] = {
    {"strict", 0, Argument::kNone, nullptr, "count warnings as errors for the exit status",
     SetStrict},
    {"format", 0, Argument::kRequired, "FORMAT",
     "tsv: YYYY-MM-DD, HH:MM, duration and the four texts,\n"
     "tab-separated (default)\n"
     "jsonl: one JSON object a line, in UTF-8\n"
     "xmltv: one XMLTV document of all the files\n"
     "html: one page of the files' schedule, a column\n"
     "a channel and a section a day",
     SetFormat, "tsv jsonl xmltv html"},
    {"encoding", 0, Argument::kRequired, "NAME",
     "decode the texts from NAME to UTF-8: cp1252\n"
     "(windows-1252, the default for JSON) or utf-8\n"
     "(utf8; invalid bytes become U+FFFD). Without it,\n"
     "TSV output keeps the file's bytes as they are",
     SetEncoding, "cp1252 windows-1252 utf-8 utf8"},
    {"channel-column", 0, Argument::kRequired, "N",
     "xmltv: the column of the channel's name (default 4)", SetXmltv<kChannelColumn>,
     "1 2 3 4 5 6 7"},
    {"title-column", 0, Argument::kRequired, "N", "xmltv: the column of <title> (default 5)",
     SetXmltv<kTitleColumn>, "1 2 3 4 5 6 7"},
    {"sub-title-column", 0, Argument::kRequired, "N",
     "xmltv: the column of <sub-title> (default none)", SetXmltv<kSubTitleColumn>,
     "1 2 3 4 5 6 7 none"},
    {"desc-column", 0, Argument::kRequired, "N", "xmltv: the column of <desc> (default 6)",
     SetXmltv<kDescColumn>, "1 2 3 4 5 6 7 none"},
    {"category-column", 0, Argument::kRequired, "N",
     "xmltv: the column of <category> (default none);\n"
     "N is 1 to 7, or none to leave an element out",
     SetXmltv<kCategoryColumn>, "1 2 3 4 5 6 7 none"},
    {"utc-offset", 0, Argument::kRequired, "+HHMM",
     "xmltv: the time zone the files' times are in\n"
     "(default +0000, UTC)",
     SetXmltv<kUtcOffset>},
    {"duration-unit", 0, Argument::kRequired, "UNIT", "xmltv: minutes (default) or seconds",
     SetXmltv<kDurationUnit>, "minutes seconds"},
    {"channel-id-suffix", 0, Argument::kRequired, "SUFFIX",
     "xmltv: what ends every channel id (default\n"
     ".listings)",
     SetXmltv<kChannelIdSuffix>},
    {"max-gap", 0, Argument::kRequired, "MINUTES",
     "warn of a gap of more than MINUTES between two\n"
     "programmes of a channel (default 0: no check)",
     SetMaxGap},
    {"max-programmes", 0, Argument::kRequired, "N",
     "html: draw at most N programmes (default 100000);\n"
     "a page of more is refused",
     SetMaxProgrammes},
    {"timezone", 0, Argument::kRequired, "ZONE",
     "xmltv: the IANA time zone the files' times are in,\n"
     "such as Europe/London, instead of --utc-offset",
     SetXmltv<kTimezone>, "@zone"},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

}  // namespace listings_cli
