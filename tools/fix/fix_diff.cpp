#include "fix_diff.h"

#include <deque>

namespace listings_cli {

namespace {

constexpr std::size_t kContext = 3;

// The LF-ended lines of `text` (the last one maybe without its LF).
template <typename Visit>
void EachLfLine(std::string_view text, Visit visit) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t lf = text.find('\n', begin);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    visit(text.substr(begin, end - begin));
    begin = end;
  }
}

// Builds the hunks from a stream of lines: unchanged ones, and changes.
class HunkWriter {
 public:
  explicit HunkWriter(std::string* diff) : diff_(diff) {}

  void Same(std::string_view line) {
    ++old_no_, ++new_no_;
    if (!in_hunk_) {
      before_.push_back(line);
      if (before_.size() > kContext) before_.pop_front();
      return;
    }
    ops_.push_back({' ', line});
    // More unchanged lines than two contexts: the hunk ends after the first
    // context, the last lines open the next one.
    if (++since_change_ > 2 * kContext) {
      before_.clear();
      for (std::size_t k = 0; k < kContext; ++k) {
        before_.push_front(ops_.back().text);
        ops_.pop_back();
      }
      ops_.pop_back();
      Flush();
    }
  }

  void Change(char kind, std::string_view line) {
    if (!in_hunk_) {
      in_hunk_ = true;
      old_start_ = old_no_ - before_.size();
      new_start_ = new_no_ - before_.size();
      for (std::string_view b : before_) ops_.push_back({' ', b});
      before_.clear();
    }
    since_change_ = 0;
    (kind == '-' ? old_no_ : new_no_) += 1;
    ops_.push_back({kind, line});
  }

  void Finish() {
    if (!in_hunk_) return;
    // Trailing context beyond kContext is not part of the hunk.
    while (since_change_ > kContext) {
      ops_.pop_back();
      --since_change_;
    }
    Flush();
  }

 private:
  struct Op {
    char kind;
    std::string_view text;
  };

  void Flush() {
    std::size_t old_count = 0, new_count = 0;
    for (const Op& op : ops_) {
      old_count += op.kind != '+';
      new_count += op.kind != '-';
    }
    std::string& d = *diff_;
    d += "@@ -" + std::to_string(old_count == 0 ? old_start_ : old_start_ + 1) + "," +
         std::to_string(old_count) + " +" +
         std::to_string(new_count == 0 ? new_start_ : new_start_ + 1) + "," +
         std::to_string(new_count) + " @@\n";
    for (const Op& op : ops_) {
      d += op.kind;
      d += op.text;
      if (op.text.empty() || op.text.back() != '\n') d += "\n\\ No newline at end of file\n";
    }
    ops_.clear();
    in_hunk_ = false;
    since_change_ = 0;
    // The lines after this hunk start counting afresh.
    old_start_ = new_start_ = 0;
  }

  std::string* diff_;
  std::deque<std::string_view> before_;  // unchanged lines before the next change
  std::vector<Op> ops_;
  bool in_hunk_ = false;
  std::size_t since_change_ = 0;
  std::size_t old_no_ = 0, new_no_ = 0;  // lines passed on each side
  std::size_t old_start_ = 0, new_start_ = 0;
};

}  // namespace

std::string UnifiedDiff(const std::string& name, std::string_view bytes, const LineTable& all,
                        const RepairedText& result) {
  const std::size_t n = all.size();
  const std::string_view out = result.text;
  const OffsetTable& starts = result.line_start;
  auto in_end = [&](std::size_t i) { return i + 1 < n ? all[i + 1].begin : bytes.size(); };
  std::string body;
  HunkWriter hunks(&body);
  // fix repairs physical lines, which a lone CR also ends; a diff's lines end
  // at LF. Input lines are taken in runs that end at an LF on both sides
  // (or at the end), and a run is compared whole.
  std::size_t old_begin = 0, new_begin = 0;
  bool new_at_line_start = true;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t old_end = in_end(i), new_end = starts[i + 1];
    if (new_end > starts[i]) new_at_line_start = out[new_end - 1] == '\n';
    const bool last = i + 1 == n;
    if (!last && !(bytes[old_end - 1] == '\n' && new_at_line_start)) continue;
    const std::string_view old_run = bytes.substr(old_begin, old_end - old_begin);
    const std::string_view new_run = out.substr(new_begin, new_end - new_begin);
    if (old_run == new_run) {
      EachLfLine(old_run, [&](std::string_view line) { hunks.Same(line); });
    } else {
      EachLfLine(old_run, [&](std::string_view line) { hunks.Change('-', line); });
      EachLfLine(new_run, [&](std::string_view line) { hunks.Change('+', line); });
    }
    old_begin = old_end;
    new_begin = new_end;
  }
  hunks.Finish();
  if (body.empty()) return body;
  return "--- a/" + name + "\n+++ b/" + name + "\n" + body;
}

std::string WholeDiff(const std::string& name, std::string_view before, std::string_view after) {
  if (before == after) return "";
  std::string body;
  HunkWriter hunks(&body);
  EachLfLine(before, [&](std::string_view line) { hunks.Change('-', line); });
  EachLfLine(after, [&](std::string_view line) { hunks.Change('+', line); });
  hunks.Finish();
  return "--- a/" + name + "\n+++ b/" + name + "\n" + body;
}

}  // namespace listings_cli
