// listings show --format xmltv: the records of one or more files as one
// XMLTV document.
#ifndef LISTINGS_TOOLS_XMLTV_EXPORT_H
#define LISTINGS_TOOLS_XMLTV_EXPORT_H

#include "commands.h"
#include "show_options.h"

namespace listings_cli {

// Writes the document of the files of `options` to io.out and the problems
// to io.err in the form of `check` (neither with --quiet). The files are read twice: once for the
// channel table, which the DTD puts before every programme, and once for the programmes, so that
// memory holds one file and the channels, never the programmes. Returns the exit status: 2 when a
// file cannot be read, 1 when the library rejects a record, else 0; main reports a failed write.
int RunShowXmltv(const ShowSettings& options, Io& io);

}  // namespace listings_cli

#endif
