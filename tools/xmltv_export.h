// listings show --format xmltv: the records of one or more files as one
// XMLTV document.
#ifndef LISTINGS_TOOLS_XMLTV_EXPORT_H
#define LISTINGS_TOOLS_XMLTV_EXPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "text_encoding.h"
#include "xmltv_options.h"

namespace listings_cli {

// Writes the document of `files` to `out` and the problems to `err` in the
// form of `check`. The files are read twice: once for the channel table,
// which the DTD puts before every programme, and once for the programmes, so
// that memory holds one file and the channels, never the programmes.
// Returns the exit status: 2 when a file cannot be read or `out` cannot be
// written, 1 when the library rejects a record, else 0.
int RunShowXmltv(const std::vector<std::string>& files, const XmltvOptions& xmltv,
                 Encoding encoding, const std::string& generator, std::FILE* out, std::FILE* err,
                 bool progress);

}  // namespace listings_cli

#endif
