#include "fix/fix_diff.h"

#include <cstdio>

namespace listings_cli {

namespace {

constexpr std::size_t kContext = 3;

// One line with its line end, shown.
std::string Shown(std::string_view bytes, std::size_t begin, std::size_t end) {
  const bool bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;  // invisible otherwise
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\\') {
      out += "\\\\";
    } else if ((b < 0x20 && b != '\t') || b == 0x7F || (begin == 0 && i < 3 && bom)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

}  // namespace

std::string UnifiedDiff(const std::string& name, std::string_view bytes,
                        const std::vector<FixLine>& all, const RepairedText& result) {
  const std::size_t n = all.size();
  const std::string& out = result.text;
  const std::vector<std::size_t>& starts = result.line_start;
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
