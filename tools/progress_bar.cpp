#include "progress_bar.h"

#if defined(_WIN32)
#include <io.h>
#else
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
    percent = position * 100 / maximum;
    if (inner > 0) cells = position * inner / maximum;
  } else {
    cells = inner > 0 ? inner : 0;
  }
  char label[8];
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

ProgressBar::ProgressBar(std::FILE* stream, bool enabled, int width)
    : stream_(stream), enabled_(enabled), width_(width) {}

void ProgressBar::Update(std::int64_t position, std::int64_t maximum) {
  if (!enabled_) return;
  std::string bar = RenderProgressBar(position, maximum, width_);
  if (bar == shown_) return;
  std::fprintf(stream_, "\r%s", bar.c_str());
  std::fflush(stream_);
  shown_ = bar;
}

void ProgressBar::Erase() {
  if (!enabled_ || shown_.empty()) return;
  std::fprintf(stream_, "\r%s\r", std::string(shown_.size(), ' ').c_str());
  std::fflush(stream_);
  shown_.clear();
}

bool IsTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace listings_cli
