// show --format jsonl: a JSON object a record, in UTF-8, with its
// physical line.
#ifndef LISTINGS_TOOLS_SHOW_JSONL_FORMAT_H
#define LISTINGS_TOOLS_SHOW_JSONL_FORMAT_H

#include "show_sink.h"

namespace listings_cli {

extern const ShowFormatSpec kJsonlFormat;

}  // namespace listings_cli

#endif
