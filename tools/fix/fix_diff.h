// The change `listings fix` makes, as a unified diff with every line end shown.
#ifndef LISTINGS_TOOLS_FIX_DIFF_H
#define LISTINGS_TOOLS_FIX_DIFF_H

#include <string>
#include <string_view>

#include "fix/fix_repair.h"

namespace listings_cli {

// The diff from `bytes` (lines `lines`) to `result`, three lines of context.
// Line ends are written \n, \r\n or \r at the end of each line, and other
// control bytes \xNN, so that what changed is visible; empty when nothing did.
std::string UnifiedDiff(const std::string& name, std::string_view bytes,
                        const std::vector<FixLine>& lines, const RepairedText& result);

}  // namespace listings_cli

#endif
