// The change `listings fix` makes, as a unified diff of the bytes that patch
// and git apply take.
#ifndef LISTINGS_TOOLS_FIX_DIFF_H
#define LISTINGS_TOOLS_FIX_DIFF_H

#include <string>
#include <string_view>

#include "fix_repair.h"

namespace listings_cli {

// The diff from `bytes` (lines `lines`) to `result`, three lines of context,
// headed `--- a/NAME` and `+++ b/NAME` (`patch -p1`, `git apply`). Lines are
// the bytes up to each LF, line ends as they are (a CR LF keeps its CR, a
// lone CR stays inside its line), with "\ No newline at end of file" after a
// last line without an LF; empty when nothing changed.
std::string UnifiedDiff(const std::string& name, std::string_view bytes, const LineTable& lines,
                        const RepairedText& result);

// The diff that replaces all of `before` by `after`: for an input fix
// converted (UTF-16, comma-separated, ...), whose lines are not the result's.
std::string WholeDiff(const std::string& name, std::string_view before, std::string_view after);

}  // namespace listings_cli

#endif
