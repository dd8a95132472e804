/*
 * Turns the options of show into a ShowSettings. The setters in kShowOptions store the common
 * options, while each format's own settings are made when one of its options first asks for them.
 * Finish then refuses options that belong to a format not chosen and makes the chosen format's
 * settings, which readers of the const settings rely on.
 */
#include "show_options.h"

#include "show_formats.h"

namespace listings_cli {

ShowSettings::ShowSettings() : format(kShowFormats[0]) {}

FormatSettings& ShowSettings::Made(const ShowFormatSpec& spec) {
  // Rows are told apart by address, not by name. Each settings object has its own allocation, so a
  // reference returned earlier stays valid when formats_ grows.
  for (const auto& made : formats_)
    if (made.first == &spec) return *made.second;
  formats_.emplace_back(&spec, spec.make_settings != nullptr
                                   ? spec.make_settings()
                                   : std::unique_ptr<FormatSettings>(new FormatSettings()));
  return *formats_.back().second;
}

const FormatSettings* ShowSettings::Find(const ShowFormatSpec& spec) const {
  for (const auto& made : formats_)
    if (made.first == &spec) return made.second.get();
  return nullptr;
}

bool ShowSettings::Finish(std::string* error) {
  for (const auto& made : formats_) {
    // Compared here and not in the option's setter, so a format's option may stand before the
    // --format that chooses it.
    if (made.first == format || made.second->option_given.empty()) continue;
    *error = "option '" + made.second->option_given + "' needs '--format " + made.first->name + "'";
    return false;
  }
  // Even with none of its options given, the chosen format needs an entry: the const Of
  // dereferences what Find returns.
  Made(*format);
  return true;
}

namespace {

bool SetFormat(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  const ShowFormatSpec* format = FindShowFormat(v);
  if (format == nullptr) {
    *error = InvalidArgument(v, "--format", ShowFormatNames(", ").c_str());
    return false;
  }
  SettingsOf<ShowSettings>(s).format = format;
  return true;
}

bool SetStrict(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<ShowSettings>(s).strict = true;
  return true;
}

bool SetMaxGap(const std::string& value, CommandSettings* s, std::string* error) {
  return SetMaxGapMinutes(value, &SettingsOf<ShowSettings>(s).max_gap_minutes, error);
}

bool SetEncoding(const std::string& value, CommandSettings* s, std::string* error) {
  ShowSettings& show = SettingsOf<ShowSettings>(s);
  if (!ParseEncodingName(value, &show.encoding)) {
    *error = InvalidArgument(value, "--encoding", "cp1252 or windows-1252, utf-8 or utf8");
    return false;
  }
  // Tells an explicit cp1252 from the default, which has the same value in encoding.
  show.encoding_given = true;
  return true;
}

const char* FormatChoices() {
  // Static because the caller gets a bare pointer into the string.
  static const std::string choices = ShowFormatNames(" ");
  return choices.c_str();
}

}  // namespace

const OptionSpec kShowOptions[] = {
    {"strict", 0, Argument::kNone, nullptr, "count warnings as errors for the exit status",
     SetStrict},
    {"format", 0, Argument::kRequired, "FORMAT", nullptr, SetFormat, nullptr, ShowFormatHelp,
     FormatChoices},
    {"encoding", 0, Argument::kRequired, "NAME",
     "decode the texts from NAME to UTF-8: cp1252\n"
     "(windows-1252, the default for JSON) or utf-8\n"
     "(utf8; invalid bytes become U+FFFD). Without it,\n"
     "TSV output keeps the file's bytes as they are",
     SetEncoding, "cp1252 windows-1252 utf-8 utf8"},
    {"max-gap", 0, Argument::kRequired, "MINUTES",
     "warn of a gap of more than MINUTES between two\n"
     "programmes of a channel (default 0: no check)",
     SetMaxGap},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

const OptionSpec* ShowFormatOptions(std::size_t i) {
  // The formats with rows, in the table's order.
  for (std::size_t k = 0; k < kShowFormatCount; ++k) {
    if (kShowFormats[k]->options == nullptr) continue;
    // Only formats with rows use up i: if the first had none and the next two had some, 0 would
    // give the second's, 1 the third's and 2 null, which ends the tables.
    if (i-- == 0) return kShowFormats[k]->options;
  }
  return nullptr;
}

}  // namespace listings_cli
