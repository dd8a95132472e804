// show --format html: the files' schedule as one page (html_page.h draws
// it), the rejected lines, the records with no place in time and the
// schedule's warnings also told on standard error, as check tells them.
#ifndef LISTINGS_TOOLS_SHOW_HTML_FORMAT_H
#define LISTINGS_TOOLS_SHOW_HTML_FORMAT_H

#include "show_sink.h"

namespace listings_cli {

// The format's settings: --max-programmes N, above which a page is refused,
// as no browser shows it.
struct HtmlSettings : FormatSettings {
  unsigned long max_programmes = 100000;
};

extern const ShowFormatSpec kHtmlFormat;

}  // namespace listings_cli

#endif
