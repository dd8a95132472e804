// The settings of `listings show` (its XMLTV export's among them), its
// option rows and its entry point.
#ifndef LISTINGS_TOOLS_SHOW_OPTIONS_H
#define LISTINGS_TOOLS_SHOW_OPTIONS_H

#include <string>

#include "command_line.h"
#include "text_encoding.h"
#include "xmltv_options.h"

namespace listings_cli {

enum class ShowFormat { kTsv, kJsonl, kXmltv, kHtml };

struct ShowSettings : CommandSettings {
  // An option of the XMLTV export is refused with another format.
  bool Finish(std::string* error) override;

  ShowFormat format = ShowFormat::kTsv;
  bool strict = false;                // warnings count as errors for the exit status
  unsigned long max_gap_minutes = 0;  // --max-gap MINUTES (xmltv, html); 0: no gap is checked
  // --max-programmes N (html): a page drawing more is refused, as no
  // browser shows it.
  unsigned long max_programmes = 100000;
  bool max_programmes_given = false;
  Encoding encoding = Encoding::kCp1252;
  bool encoding_given = false;
  XmltvOptions xmltv;
  std::string xmltv_option_given;  // the first of them, for the message
};

extern const OptionSpec kShowOptions[];

// show_command.cpp; returns the exit status.
int RunShow(const ShowSettings& options, Io& io);

}  // namespace listings_cli

#endif
