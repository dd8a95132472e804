// show --format tsv (the default): a record a line, its date, time and
// duration and its four texts, TAB-separated.
#ifndef LISTINGS_TOOLS_SHOW_TSV_FORMAT_H
#define LISTINGS_TOOLS_SHOW_TSV_FORMAT_H

#include "show_sink.h"

namespace listings_cli {

extern const ShowFormatSpec kTsvFormat;

}  // namespace listings_cli

#endif
