/*
 * Groups repair reports that differ only in quoted values and digits, so a repeated repair takes
 * few lines. Show tallies reports as they come; Counts sums up the tallies, so it belongs after
 * the last Show.
 */
#include "fix_report.h"

namespace listings_cli {

std::string ReportKind(const std::string& text) {
  std::string key;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // A doubled quote inside quotes stays inside.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
      key += c;
    } else if (!quoted && !(c >= '0' && c <= '9')) {
      key += c;
    }
  }
  return key;
}

bool ReportCollapser::Show(const FixReport& report) {
  // These reports skip the tally, so a verbose run leaves Counts empty.
  if (verbose_ || report.line == 0) return true;
  const std::string key = ReportKind(report.text);
  for (Kind& kind : kinds_) {
    if (kind.fixed != report.fixed || kind.key != key) continue;
    // The count keeps rising past the limit because Counts needs the total: 13 alike give ten true
    // answers, then "3 more lines".
    return ++kind.count <= kReportsPerKind;
  }
  kinds_.push_back({key, report.fixed, report.line, report.text, 1});
  return true;
}

std::vector<FixReport> ReportCollapser::Counts() const {
  std::vector<FixReport> lines;
  for (const Kind& kind : kinds_) {
    if (kind.count <= kReportsPerKind) continue;
    const std::size_t more = kind.count - kReportsPerKind;
    lines.push_back({0, kind.fixed,
                     std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                         " like line " + std::to_string(kind.first_line) + " (" + kind.first_text +
                         "); --verbose lists every one"});
  }
  return lines;
}

}  // namespace listings_cli
