// The settings of `listings show`, its own option rows and its entry point;
// each output format's options are in its folder (formats/), bound to its
// own settings.
#ifndef LISTINGS_TOOLS_SHOW_OPTIONS_H
#define LISTINGS_TOOLS_SHOW_OPTIONS_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "show_sink.h"
#include "text_encoding.h"

namespace listings_cli {

struct ShowSettings : CommandSettings {
  ShowSettings();
  // An option of one format is refused with another.
  bool Finish(std::string* error) override;

  const ShowFormatSpec* format;       // --format; TSV by default
  bool strict = false;                // warnings count as errors for the exit status
  unsigned long max_gap_minutes = 0;  // --max-gap MINUTES (xmltv, html); 0: no gap is checked
  Encoding encoding = Encoding::kCp1252;
  bool encoding_given = false;

  // The settings of `spec`, made with their defaults at first use; an option
  // row of the format names itself in `option`.
  template <typename Settings>
  Settings& Of(const ShowFormatSpec& spec, const char* option) {
    FormatSettings& settings = Made(spec);
    if (settings.option_given.empty() && option != nullptr) settings.option_given = option;
    return static_cast<Settings&>(settings);
  }
  // Those of `spec` once Finish has run (the chosen format's are made then).
  template <typename Settings>
  const Settings& Of(const ShowFormatSpec& spec) const {
    return static_cast<const Settings&>(*Find(spec));
  }

 private:
  FormatSettings& Made(const ShowFormatSpec& spec);
  const FormatSettings* Find(const ShowFormatSpec& spec) const;

  std::vector<std::pair<const ShowFormatSpec*, std::unique_ptr<FormatSettings>>> formats_;
};

extern const OptionSpec kShowOptions[];
// Its option tables after its own: each format's rows (a CommandSpec's
// more_options).
const OptionSpec* ShowFormatOptions(std::size_t i);

// show_command.cpp; returns the exit status.
int RunShow(const ShowSettings& options, Io& io);

}  // namespace listings_cli

#endif
