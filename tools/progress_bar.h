// The progress bar drawn on stderr while a file is read.
#ifndef LISTINGS_TOOLS_PROGRESS_BAR_H
#define LISTINGS_TOOLS_PROGRESS_BAR_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "output.h"

namespace listings_cli {

// The bar for `position` of `maximum` bytes, exactly `width` characters:
// "[#####.....]  50%". The position is clamped to 0..maximum; a maximum of 0
// or less counts as done. With fewer than 8 characters there is no room for
// the bar, and only the percentage is left, padded or cut to `width`.
std::string RenderProgressBar(std::int64_t position, std::int64_t maximum, int width);

// Draws the bar with a carriage return in front, only when it changes, and
// erases it again; does nothing when disabled.
class ProgressBar {
 public:
  ProgressBar(Output& stream, bool enabled, int width);
  ~ProgressBar() { Erase(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(std::int64_t position, std::int64_t maximum);
  // Blanks the bar out, leaving the cursor at the start of the line.
  void Erase();

 private:
  Output& stream_;
  bool enabled_;
  int width_;
  std::string shown_;
};

// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);
// Columns of the terminal behind the stream, else $COLUMNS, else 0.
int TerminalWidth(std::FILE* stream);

}  // namespace listings_cli

#endif
