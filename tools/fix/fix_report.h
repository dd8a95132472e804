// fix's report on a file where one repair repeats on thousands of lines:
// each kind is listed for its first lines, then counted on one line.
#ifndef LISTINGS_TOOLS_FIX_REPORT_H
#define LISTINGS_TOOLS_FIX_REPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "fix_repair.h"

namespace listings_cli {

// How many reports of one kind are listed before the rest are counted.
constexpr std::size_t kReportsPerKind = 10;

class ReportCollapser {
 public:
  // `verbose`: list every report.
  explicit ReportCollapser(bool verbose) : verbose_(verbose) {}
  // Whether the report is to be listed.
  bool Show(const FixReport& report);
  // One line for each kind with reports not listed, e.g. `fixed: 19127 more
  // like line 12 (time "9:30" written 0930)`, in the order the kinds came.
  std::vector<FixReport> Counts() const;

 private:
  struct Kind {
    std::string key;
    bool fixed;
    std::size_t first_line;
    std::string first_text;
    std::size_t count = 0;
  };
  bool verbose_;
  std::vector<Kind> kinds_;
};

// What makes reports one kind: the text with its quoted values and numbers
// taken out (`time "" written `).
std::string ReportKind(const std::string& text);

}  // namespace listings_cli

#endif
