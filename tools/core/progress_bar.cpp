/*
 * Draws a one-line progress bar that overwrites itself, or passes the same figures to an observer.
 * ProgressBar::Update decides whether a drawing is due, RenderProgressBar lays the line out
 * without any output, and Erase blanks it. shown_ links them: it is the width to blank, and 0
 * means nothing is on screen. The terminal queries at the end stand apart from the bar's state.
 */
#include "progress_bar.h"

#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace listings_cli {

std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter is
  // one column.
  for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

namespace {

ProgressObserver g_observer = nullptr;

// The first `columns` columns of UTF-8 text.
std::string CutColumns(const std::string& text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cut falls at the first byte of the character after the last one kept, so no character is
    // split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == columns)
      return text.substr(0, i);
  }
  return text;
}

std::string Rate(double per_second) {
  char text[32];
  if (per_second >= 1e6) {
    std::snprintf(text, sizeof text, " %.1fM rec/s", per_second / 1e6);
  } else if (per_second >= 1e3) {
    std::snprintf(text, sizeof text, " %.1fk rec/s", per_second / 1e3);
  } else {
    std::snprintf(text, sizeof text, " %.0f rec/s", per_second);
  }
  return text;
}

}  // namespace

std::string RenderProgressBar(const Progress& p, int width) {
  if (width <= 1) return std::string();
  const std::size_t room = static_cast<std::size_t>(width) - 1;
  std::int64_t position = p.position < 0 ? 0 : p.position;
  std::int64_t percent = 100;
  if (p.maximum > 0) {
    // Clamping keeps the percentage within its 4 columns and the filled cells within the bar.
    if (position > p.maximum) position = p.maximum;
    percent = position * 100 / p.maximum;
  }
  char label[8];
  std::snprintf(label, sizeof label, "%3d%%", static_cast<int>(percent));
  std::string pct = label;  // 4 columns
  if (room < pct.size()) return std::string();
  constexpr std::size_t kMinCells = 8, kMaxCells = 50;
  // "[" cells "] " before the percentage.
  if (room < pct.size() + kMinCells + 3) return pct;
  // At width 80, room is 79 and left is 72. "input.tsv 2/5 " takes 14 and " 1.2M rec/s" 11, which
  // leaves 47 cells, 23 of them full at 50%.
  std::size_t left = room - pct.size() - 3;
  std::string name = p.name;
  if (p.count > 1) name += " " + std::to_string(p.index) + "/" + std::to_string(p.count);
  // The name takes what the bar's smallest size leaves, cut if need be.
  std::string head;
  // At least 14 columns here make `can` at least 5, so can - 3 below cannot wrap around.
  if (!name.empty() && left >= kMinCells + 6) {
    std::size_t can = left - kMinCells - 1;
    std::size_t columns = Columns(name);
    head = columns <= can ? name : CutColumns(name, can - 3) + "...";
    head += " ";
    left -= Columns(head);
  }
  std::string rate = p.records_per_second > 0 ? Rate(p.records_per_second) : std::string();
  // The name has taken its share already, so the rate is the first piece to go.
  if (left < kMinCells + rate.size()) rate.clear();
  left -= rate.size();
  const std::size_t cells = left < kMaxCells ? left : kMaxCells;
  std::size_t full = 0;
  if (p.maximum > 0) {
    full = static_cast<std::size_t>(position * static_cast<std::int64_t>(cells) / p.maximum);
  } else {
    full = cells;
  }
  std::string bar = head + "[";
  bar.append(full, '#');
  bar.append(cells - full, '.');
  bar += "] ";
  bar += pct;
  bar += rate;
  return bar;
}

ProgressBar::ProgressBar(Output& stream, bool enabled, int width, const std::string& name,
                         int index, int count)
    : stream_(stream),
      enabled_(enabled),
      width_(width > 0 ? width : 80),
      progress_{0, 0, name, index, count, 0},
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

void ProgressBar::Update(std::int64_t position, std::int64_t maximum, std::uint64_t records) {
  // Reads the clock on calls 1, 257, 513 and so on, which keeps a call per record cheap.
  if (!enabled_ || (++calls_ & 255u) != 1u) return;
  auto now = std::chrono::steady_clock::now();
  // A file read in under half a second never draws one, as git's progress.
  if (shown_ == 0 && now - start_ < kProgressDelay) return;
  // With an observer shown_ stays 0, so it is tested separately; otherwise its calls would not be
  // spaced 100 ms apart.
  const bool showing = shown_ != 0 || g_observer != nullptr;
  if (showing && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  double seconds = std::chrono::duration<double>(now - start_).count();
  progress_.position = position;
  progress_.maximum = maximum;
  progress_.records_per_second = seconds > 0.2 ? static_cast<double>(records) / seconds : 0;
  if (g_observer != nullptr) {
    g_observer(progress_);
    return;
  }
  std::string bar = RenderProgressBar(progress_, width_);
  std::size_t columns = Columns(bar);
  // Pad over what a longer bar left.
  if (columns < shown_) bar.append(shown_ - columns, ' ');
  stream_.Write("\r" + bar);
  stream_.Flush();
  // Keeps the widest bar so far, so that Erase covers everything written.
  shown_ = columns > shown_ ? columns : shown_;
}

void ProgressBar::Erase() {
  if (!enabled_ || shown_ == 0) return;
  stream_.Write("\r" + std::string(shown_, ' ') + "\r");
  stream_.Flush();
  // Makes a second Erase, such as the destructor's, do nothing. start_ is unchanged, so a later
  // Update does not wait out the delay again.
  shown_ = 0;
}

void SetProgressObserver(ProgressObserver observer) {
  g_observer = observer;
}

bool IsTerminal(std::FILE* stream) {
  if (stream == nullptr) return false;
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

int TerminalWidth(std::FILE* stream) {
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  // The window's edges are inclusive: 0 to 79 is 80 columns.
  if (GetConsoleScreenBufferInfo(handle, &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
  struct winsize size;
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr) {
    long value = std::strtol(columns, nullptr, 10);
    // Text that is no number parses as 0 and is refused here.
    if (value > 0 && value < 10000) return static_cast<int>(value);
  }
  return 0;
}

}  // namespace listings_cli
