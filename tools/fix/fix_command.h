// listings fix: repairs what can be repaired mechanically, checks through
// the library that no record read from a whole line is lost, and only then
// writes the result.
#ifndef LISTINGS_TOOLS_FIX_COMMAND_H
#define LISTINGS_TOOLS_FIX_COMMAND_H

#include <string>

#include "fix_file_writer.h"
#include "fix_options.h"
#include "fix_repair.h"
#include "file_format.h"
#include "output.h"

namespace listings_cli {

// Runs fix; returns the exit status: 0 when the result reads without a
// library error, 1 when errors remain, 2 when something failed (and then
// nothing was written). Reports go to `out`, or to `err` when `out` carries
// the repaired text or the diff.
int FixFile(const FixOptions& options, Output& out, Output& err,
            const FileOps& ops = RealFileOps());

}  // namespace listings_cli

#endif
