// The output formats of show: one table, one row a format (its folder in
// formats/). --format, its help and its completion are made from it.
#ifndef LISTINGS_TOOLS_SHOW_FORMATS_H
#define LISTINGS_TOOLS_SHOW_FORMATS_H

#include <cstddef>
#include <string>

#include "show_sink.h"

namespace listings_cli {

extern const ShowFormatSpec* const kShowFormats[];  // the first is the default
extern const std::size_t kShowFormatCount;

// The format named `name` (lowercase); null for none.
const ShowFormatSpec* FindShowFormat(const std::string& name);
// "tsv, jsonl, xmltv, html" with `between` between the names.
std::string ShowFormatNames(const char* between);
// --format's help: each format's lines, the first marked the default.
const char* ShowFormatHelp();

}  // namespace listings_cli

#endif
