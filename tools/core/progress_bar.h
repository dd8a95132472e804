// The progress bar drawn on standard error while a file is read.
#ifndef LISTINGS_TOOLS_PROGRESS_BAR_H
#define LISTINGS_TOOLS_PROGRESS_BAR_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "output.h"

namespace listings_cli {

struct Progress {
  std::int64_t position;  // bytes read
  std::int64_t maximum;   // of the file; 0 or less counts as done
  std::string name;       // the file, escaped for the terminal
  int index;              // 1-based, of `count` files
  int count;
  double records_per_second;  // 0: not known yet
};

// The bar for a terminal `width` columns wide, at most width - 1 columns
// (the last column would wrap on some terminals), e.g.
//   "input.tsv 2/5 [#####.....]  50% 1.2M rec/s"
// The pieces go as the width shrinks: the rate, the name, the bar; the
// percentage alone is left when narrow, and nothing below 5 columns.
std::string RenderProgressBar(const Progress& progress, int width);

// Columns the text takes on a terminal: its UTF-8 code points.
std::size_t Columns(const std::string& text);

// How long a file is read before the bar first appears.
constexpr std::chrono::milliseconds kProgressDelay{500};

// Draws the bar with a carriage return in front, at most a few times a
// second and only once the file has taken kProgressDelay, and erases it
// again; does nothing when disabled.
class ProgressBar {
 public:
  // `width` 0: the terminal's width is not known, 80 is taken.
  ProgressBar(Output& stream, bool enabled, int width, const std::string& name, int index,
              int count);
  ~ProgressBar() { Erase(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(std::int64_t position, std::int64_t maximum, std::uint64_t records);
  // Blanks the bar out, leaving the cursor at the start of the line.
  void Erase();

 private:
  Output& stream_;
  bool enabled_;
  int width_;
  Progress progress_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  unsigned calls_ = 0;
  std::size_t shown_ = 0;  // columns on screen
};

// Where the progress goes instead of a terminal (the web page's worker):
// once set, every bar hands it what it would draw, at the same pace, and
// writes nothing to its stream.
using ProgressObserver = void (*)(const Progress& progress);
void SetProgressObserver(ProgressObserver observer);

// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);
// Columns of the terminal behind the stream, else $COLUMNS, else 0.
int TerminalWidth(std::FILE* stream);

}  // namespace listings_cli

#endif
