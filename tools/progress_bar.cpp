/*
 * Turns a byte position into a fixed-width text bar and keeps it current on one terminal line.
 * Update renders the bar and remembers what it wrote, and Erase uses that text's length to blank
 * it. Two helpers query the stream's terminal.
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

std::string RenderProgressBar(std::int64_t position, std::int64_t maximum, int width) {
  if (width <= 0) return std::string();
  std::int64_t percent = 100;
  std::int64_t cells = 0;
  const int inner = width - 7;  // "[", "]" and " 100%"
  if (maximum > 0) {
    if (position < 0) position = 0;
    if (position > maximum) position = maximum;
    // Multiplying first matters in integer division: 1 of 3 gives 33, where dividing first gives
    // 0.
    percent = position * 100 / maximum;
    if (inner > 0) cells = position * inner / maximum;
  } else {
    cells = inner > 0 ? inner : 0;
  }
  char label[8];
  // Padding to four characters keeps the width constant: 1 + inner + 2 + 4.
  std::snprintf(label, sizeof label, "%3d%%", static_cast<int>(percent));
  if (inner <= 0) {
    std::string text(label);
    if (text.size() >= static_cast<std::size_t>(width)) return text.substr(0, width);
    return std::string(width - text.size(), ' ') + text;
  }
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(cells), '#');
  bar.append(static_cast<std::size_t>(inner - cells), '.');
  bar += "] ";
  bar += label;
  return bar;
}

ProgressBar::ProgressBar(Output& stream, bool enabled, int width)
    : stream_(stream), enabled_(enabled), width_(width) {}

void ProgressBar::Update(std::int64_t position, std::int64_t maximum) {
  if (!enabled_) return;
  std::string bar = RenderProgressBar(position, maximum, width_);
  // A width of 0 gives an empty bar, equal to the initial shown_, so nothing is written.
  if (bar == shown_) return;
  stream_.Printf("\r%s", bar.c_str());
  stream_.Flush();
  shown_ = bar;
}

void ProgressBar::Erase() {
  if (!enabled_ || shown_.empty()) return;
  stream_.Printf("\r%s\r", std::string(shown_.size(), ' ').c_str());
  stream_.Flush();
  // Makes a second Erase, such as the destructor's, a no-op and lets the next Update redraw an
  // identical bar.
  shown_.clear();
}

bool IsTerminal(std::FILE* stream) {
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
  // Both edges are inclusive: 0 to 79 is 80 columns.
  if (GetConsoleScreenBufferInfo(handle, &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
  struct winsize size;
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr) {
    long value = std::strtol(columns, nullptr, 10);
    // Text without a leading number parses as 0 and falls through.
    if (value > 0 && value < 10000) return static_cast<int>(value);
  }
  return 0;
}

}  // namespace listings_cli
