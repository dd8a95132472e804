// show --format html: the files' schedule as one self-contained page, a
// section a day, a column a channel, each programme a block as tall as it
// lasts; the schedule's problems drawn where they are and the records the
// library rejects listed under the grid. Inline CSS, no script, no network.
#ifndef LISTINGS_TOOLS_HTML_PAGE_H
#define LISTINGS_TOOLS_HTML_PAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "schedule.h"

namespace listings_cli {

// Pixels a minute of programme takes on the page.
constexpr int kHtmlPixelsPerMinute = 2;

// Items each list under the grid holds at most (the schedule's warnings,
// the lines rejected, the records not drawn); a line says how many more
// there are, and that check lists them all. It bounds the page's memory on
// a file of rejected lines, a record of memory each.
constexpr std::size_t kHtmlListed = 1000;

struct HtmlProgramme {
  std::size_t file;
  std::size_t line;
  std::uint32_t channel;   // index in the schedule's channels
  std::string title;       // UTF-8
  std::int64_t start;      // seconds on the files' clock
  std::int32_t minutes;    // > 0
  std::uint8_t marks = 0;  // HtmlMark bits
};

enum HtmlMark : std::uint8_t { kMarkOverlap = 1, kMarkDuplicate = 2, kMarkGap = 4 };

struct HtmlRejected {
  std::size_t file;
  std::size_t line;
  std::string message;  // UTF-8
};

// Everything the page shows.
struct HtmlSchedule {
  std::vector<std::string> files;     // names, UTF-8
  std::vector<std::string> channels;  // UTF-8, first seen first
  std::vector<HtmlProgramme> programmes;
  std::vector<ScheduleFinding> findings;
  std::vector<std::size_t> finding_files;  // the file each finding is reported in
  std::vector<std::string> finding_texts;  // its warning, UTF-8
  // The first kHtmlListed lines the library rejects, and how many it
  // rejects in all.
  std::vector<HtmlRejected> rejected;
  std::size_t rejected_count = 0;
  // Records the library accepts with no place in time (hour 24, a date not
  // in the calendar, a length not above 0), and why: the first kHtmlListed,
  // and the count of all.
  std::vector<HtmlRejected> undrawn;
  std::size_t undrawn_count = 0;
};

// The page of `schedule`.
std::string RenderHtmlPage(const HtmlSchedule& schedule);

}  // namespace listings_cli

#endif
