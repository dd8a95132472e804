#include "fix/fix_diff.h"

#include "core/text_encoding.h"

namespace listings_cli {

namespace {

constexpr std::size_t kContext = 3;

// One line with its line end, shown by the rule of every message
// (EscapeForTerminal), but line ends as \r and \n, a backslash doubled so that
// they cannot be mistaken for one, TAB as it is, and a byte-order mark at the
// start as its bytes, as it is invisible otherwise.
std::string Shown(std::string_view bytes, std::size_t begin, std::size_t end) {
  std::string out;
  std::size_t i = begin;
  if (begin == 0 && end >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    out += "\\xef\\xbb\\xbf";
    i = 3;
  }
  std::string run;  // bytes between the ones shown here
  for (; i < end; ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n' && c != '\\' && c != '\t') {
      run += c;
      continue;
    }
    AppendEscaped(run, &out);
    run.clear();
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : "\t";
  }
  AppendEscaped(run, &out);
  return out;
}

}  // namespace

std::string UnifiedDiff(const std::string& name, std::string_view bytes,
                        const std::vector<FixLine>& all, const RepairedText& result) {
  const std::size_t n = all.size();
  const std::string& out = result.text;
  const std::vector<std::uint32_t>& starts = result.line_start;
  auto in_end = [&](std::size_t i) { return i + 1 < n ? all[i + 1].begin : bytes.size(); };
  auto changed = [&](std::size_t i) {
    std::size_t length = in_end(i) - all[i].begin;
    return starts[i + 1] - starts[i] != length ||
           out.compare(starts[i], length, bytes.substr(all[i].begin, length)) != 0;
  };
  // The output line number of each input line is counted on the way.
  std::string diff;
  std::size_t i = 0, out_line = 0;  // lines of the result before line i
  while (i < n) {
    if (!changed(i)) {
      out_line += starts[i + 1] > starts[i];
      ++i;
      continue;
    }
    // A hunk: from kContext lines before the change to kContext after the
    // last change that lies within 2 * kContext of the one before.
    std::size_t first = i >= kContext ? i - kContext : 0;
    std::size_t last = i;  // last changed line
    std::size_t j = i + 1;
    while (j < n && j <= last + 2 * kContext) {
      if (changed(j)) last = j;
      ++j;
    }
    std::size_t stop = last + kContext + 1 < n ? last + kContext + 1 : n;
    std::size_t out_first = out_line;
    for (std::size_t c = first; c < i; ++c) out_first -= starts[c + 1] > starts[c];
    std::string body;
    std::size_t old_count = 0, new_count = 0;
    for (std::size_t c = first; c < stop; ++c) {
      bool kept = starts[c + 1] > starts[c];
      if (!changed(c)) {
        body += " " + Shown(bytes, all[c].begin, in_end(c)) + "\n";
        ++old_count, ++new_count;
        continue;
      }
      body += "-" + Shown(bytes, all[c].begin, in_end(c)) + "\n";
      ++old_count;
      if (kept) {
        body += "+" + Shown(out, starts[c], starts[c + 1]) + "\n";
        ++new_count;
      }
    }
    for (std::size_t c = i; c < stop; ++c) out_line += starts[c + 1] > starts[c];
    std::string header = "@@ -" + std::to_string(old_count == 0 ? first : first + 1) + "," +
                         std::to_string(old_count) + " +" +
                         std::to_string(new_count == 0 ? out_first : out_first + 1) + "," +
                         std::to_string(new_count) + " @@\n";
    if (diff.empty()) {
      diff += "--- ";
      diff += name;
      diff += "\n+++ ";
      diff += name;
      diff += " (fixed)\n";
    }
    diff += header + body;
    i = stop;
  }
  return diff;
}

}  // namespace listings_cli
