/*
 * Reads listings files into one HtmlSchedule and writes it out as a single HTML page with its
 * style sheet inline. RunShowHtml drives both halves. PageReading takes the records one at a time
 * and gathers programmes, rejected lines, undrawn records and schedule findings; once the reading
 * is over, its page() adds the channel names and marks the programmes that findings point at.
 * PageWriter then appends the header, one section per day and the closing lists to one string.
 * Programmes and findings refer to files and channels by index, so those vectors must keep their
 * order. Input text becomes UTF-8 while reading and is escaped for HTML only while writing.
 */
#include "html_page.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <unordered_map>

#include "progress_bar.h"
#include "text_encoding.h"
#include "calendar.h"
#include "input_file.h"
#include "record_errors.h"
#include "listings_file.h"
#include "show_reading.h"

namespace listings_cli {

namespace {

// A programme longer than this is drawn this long, and says so.
constexpr std::int32_t kLongestDrawn = 48 * 60;

// UTF-8 text for HTML: markup characters as references; controls, which
// HTML cannot hold, as U+FFFD.
void AppendHtml(const std::string& utf8, std::string* out) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      case '\'':
        *out += "&#39;";
        break;
      default:
        // Tab and newline count as controls here too. A C1 control is two bytes in UTF-8, C2 then
        // 80 to 9F, so its second byte is skipped with it. Other bytes from 0x80 up are copied one
        // by one, which leaves multi-byte characters whole.
        if (c < 0x20 || c == 0x7f) {
          *out += "\xEF\xBF\xBD";
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
          *out += "\xEF\xBF\xBD";  // a C1 control
          ++i;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
}

std::string Html(const std::string& utf8) {
  std::string out;
  AppendHtml(utf8, &out);
  return out;
}

std::int64_t DayOf(std::int64_t seconds) {
  // Rounds down for times before day 0 as well: -1 gives (-1 - 86399) / 86400 = -1, where plain
  // division would give 0 and put the second in the wrong day.
  return (seconds >= 0 ? seconds : seconds - 86399) / 86400;
}

// "06:00"
std::string Clock(std::int64_t seconds) {
  // DayOf rounds down, so this lies in 0 to 86399 even for a negative time, and the text is five
  // characters at most. A programme ending at midnight shows 00:00.
  const std::int64_t in_day = seconds - DayOf(seconds) * 86400;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60));
  return text;
}

// "1 channel", "2 channels".
std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "30 min", "1 h", "1 h 30 min"
std::string Length(std::int64_t minutes) {
  // Whole hours drop the minutes: 60 gives "1 h", 90 gives "1 h 30 min" and 2880 gives "48 h".
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string text = std::to_string(minutes / 60) + " h";
  if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + " min";
  return text;
}

// "2019-03-04" and "Monday 4 March 2019"
std::string DateId(std::int64_t day) {
  // Header's links and Day's section ids are both "d" followed by this text, so the two must go on
  // using the same function for the links to find their targets.
  std::int64_t year;
  unsigned month, mday;
  CivilFromDays(day, &year, &month, &mday);
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(year), month, mday);
  return text;
}
std::string DateTitle(std::int64_t day) {
  static const char* const kWeekdays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                          "Monday",   "Tuesday", "Wednesday"};
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  std::int64_t year;
  unsigned month, mday;
  CivilFromDays(day, &year, &month, &mday);
  // Day 0 is 1 January 1970, a Thursday, which is why the table starts there. Adding 7 keeps the
  // index in range for earlier days: -1 % 7 is -1, then 6, Wednesday. Day 17959, 4 March 2019,
  // gives 4, Monday.
  const auto weekday = static_cast<std::size_t>(((day % 7) + 7) % 7);
  return std::string(kWeekdays[weekday]) + " " + std::to_string(mday) + " " + kMonths[month - 1] +
         " " + std::to_string(year);
}

// The hour lines repeat every 120px and the legend in Header quotes the same figure, so both have
// to agree with kHtmlPixelsPerMinute. Day sets --cols and --h on each grid. Blocks start 10px from
// the left to leave a strip for the 9px bands, and Block repeats that 10px in its own calc(). The
// class names overlap, dup and gap come from ProblemClass and Block.
const char* const kStyle =
    ":root{color-scheme:light}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0;font:14px/1.3 system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;"
    "color:#111;background:#fff}\n"
    "header,section{padding:0 12px}\n"
    "h1{font-size:1.4em;margin:.6em 0 .2em}h2{font-size:1.15em;margin:1em 0 .4em}\n"
    "nav a{margin-right:.8em;color:#0a4a94}\n"
    ".legend{list-style:none;padding:0;margin:.5em 0;display:flex;flex-wrap:wrap;gap:.4em 1.4em}\n"
    ".key{display:inline-block;width:2em;height:1.1em;vertical-align:middle;margin-right:.4em}\n"
    ".scroll{overflow-x:auto;overflow-y:hidden;border:1px solid #999}\n"
    ".grid{display:grid;grid-template-columns:3.6em repeat(var(--cols),minmax(min-content,1fr));"
    "min-width:min-content}\n"
    ".ch{font-weight:bold;padding:4px;border-bottom:2px solid #333;border-left:1px solid #999;"
    "min-width:7.5em;background:#f2f2f2}\n"
    ".corner{border-bottom:2px solid #333;background:#f2f2f2}\n"
    ".hours,.col{position:relative;height:var(--h)}\n"
    ".col{border-left:1px solid #999;"
    "background:repeating-linear-gradient(#fff 0 119px,#d0d0d0 119px 120px)}\n"
    ".hour{position:absolute;left:4px;font-size:12px;color:#333}\n"
    ".p{position:absolute;left:10px;width:calc(100% - 10px);overflow:hidden;padding:1px "
    "4px;font-size:12px;"
    "border:1px solid #1d4f7a;border-radius:3px;background:#dcebf8;color:#111}\n"
    // Words are never broken inside: a column is as wide as its channel's
    // longest word, and a title's word too long for its block is cut off.
    ".p b{display:block}\n"
    // Start and end each whole; in a narrow column the end goes below.
    ".p .t{display:block;font-variant-numeric:tabular-nums}.p .t span{white-space:nowrap}\n"
    ".p .f{display:block;white-space:nowrap;font-style:italic}\n"
    // FILE:LINE without a pointer: on focus (a tap) the block opens over the
    // ones below it and shows where it comes from.
    ".p .at{display:none;white-space:nowrap}\n"
    ".p:focus,.p:focus-within{overflow:visible;height:auto!important;min-height:1.3em;z-index:3;"
    "outline:2px solid #0a4a94}\n"
    ".p:focus .at,.p:focus-within .at{display:block}\n"
    ".p.overlap{border:2px solid #a00018;background:#fde2e5}\n"
    ".p.dup{border:2px dashed #7a3a00;background:#fbe6cf}\n"
    ".p.long{border-bottom-style:dotted}\n"
    ".band{position:absolute;left:0;width:9px;z-index:1}\n"
    ".band.gap{width:100%}\n"
    ".band.overlap,.key.overlap{background:repeating-linear-gradient(45deg,rgba(160,0,24,.45) 0 "
    "4px,transparent 4px 8px);border:1px solid #a00018}\n"
    ".band.dup,.key.dup{background:repeating-linear-gradient(-45deg,rgba(122,58,0,.45) 0 4px,"
    "transparent 4px 8px);border:1px dashed #7a3a00}\n"
    ".band.gap,.key.gap{background:repeating-linear-gradient(0deg,rgba(60,60,60,.3) 0 3px,"
    "transparent 3px 6px);border:1px dotted #333}\n"
    ".key.p{position:static;display:inline-block;width:2em;height:1.1em}\n"
    "ol.issues li,ol.rejected li{margin:.2em 0}\n"
    "code{font-family:ui-monospace,Menlo,Consolas,monospace}\n"
    "@media (max-width:600px){body{font-size:13px}.p{font-size:11px;padding:0 2px}"
    ".ch{min-width:6em}"
    ".grid{grid-template-columns:2.9em repeat(var(--cols),minmax(min-content,1fr))}}\n"
    "@media print{nav{display:none}.scroll{overflow:visible;border:0}"
    "section.day{break-before:page}.grid{min-width:0}"
    ".p,.band,.col,.key{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    ".p{break-inside:avoid}}\n";

// Why an accepted record is not drawn (the schedule leaves it out too).
std::string NoPlaceInTime(const ListingsRecord& r) {
  // Called only for a record the schedule did not take. The date is blamed by elimination, once
  // time and duration have passed, so the order of the tests matters. The hour and minute go
  // through int16_t so that a wrapped negative reads as one: 65535 prints as -1.
  char text[96];
  if (r.start.wHour > 23 || r.start.wMinute > 59) {
    std::snprintf(text, sizeof text, "time read as hour %d, minute %d is outside 00:00-23:59",
                  static_cast<int>(static_cast<std::int16_t>(r.start.wHour)),
                  static_cast<int>(static_cast<std::int16_t>(r.start.wMinute)));
  } else if (r.duration <= 0) {
    std::snprintf(text, sizeof text, "duration %ld is not positive", static_cast<long>(r.duration));
  } else {
    std::snprintf(text, sizeof text, "date %u/%u/%u is not in the calendar",
                  static_cast<unsigned>(r.start.wDay), static_cast<unsigned>(r.start.wMonth),
                  static_cast<unsigned>(r.start.wYear));
  }
  return text;
}

// The result is used as a CSS class. An empty string means the problem has no stretch of time to
// shade, and Bands skips it.
const char* ProblemClass(ScheduleProblem p) {
  switch (p) {
    case ScheduleProblem::kOverlap:
      return "overlap";
    case ScheduleProblem::kDuplicate:
      return "dup";
    case ScheduleProblem::kGap:
      return "gap";
    case ScheduleProblem::kTimeGoesBack:
      break;
  }
  return "";
}

// The lane of each programme of a channel's day (sorted by start), and how
// many lanes share its run of programmes that overlap one another.
void PlaceInLanes(const HtmlSchedule& s, const std::vector<std::size_t>& column,
                  std::vector<std::size_t>* lanes, std::vector<std::size_t>* widths) {
  // The column must be sorted by start. Results are indexed by position in the column, not by
  // programme. With 06:00-08:00, 06:30-07:00 and 07:00-07:30 the lanes are 0, 1, 1 and each width
  // is 2: the third takes lane 1 again, since that lane ends just as it starts. A programme at
  // 08:00 would begin a new run of width 1.
  lanes->assign(column.size(), 0);
  widths->assign(column.size(), 0);
  std::vector<std::int64_t> lane_ends;
  std::size_t run_begin = 0;
  std::int64_t run_end = 0;
  // The number of lanes is known only when a run is over, so the widths of its programmes are
  // filled in afterwards.
  auto close_run = [&](std::size_t end) {
    for (std::size_t k = run_begin; k < end; ++k) (*widths)[k] = lane_ends.size();
    lane_ends.clear();
    run_begin = end;
  };
  for (std::size_t k = 0; k < column.size(); ++k) {
    const HtmlProgramme& p = s.programmes[column[k]];
    const std::int64_t stop = p.start + std::int64_t{p.minutes} * 60;
    // A run ends when a programme starts at or after the latest stop so far, not merely after the
    // previous programme's stop. Closing sets run_begin to k, so the next line restarts run_end
    // instead of extending the old one.
    if (k > run_begin && p.start >= run_end) close_run(k);
    if (k == run_begin) run_end = stop;
    run_end = std::max(run_end, stop);
    std::size_t lane = 0;
    while (lane < lane_ends.size() && lane_ends[lane] > p.start) ++lane;
    // The 0 is a placeholder that the next line overwrites with this programme's stop.
    if (lane == lane_ends.size()) lane_ends.push_back(0);
    lane_ends[lane] = stop;
    (*lanes)[k] = lane;
  }
  // The last run has no later programme to close it. For an empty column this does nothing.
  close_run(column.size());
}

// A day's section: from the hour of its first start to the end of its last
// programme (`bottom`, in minutes from `start`).
struct DaySection {
  // The day is a day number as DayOf counts them, while start is in seconds and bottom in minutes,
  // hence the factor of 60 in end().
  std::int64_t day;
  std::int64_t start;
  std::int64_t bottom;
  std::int64_t end() const { return start + bottom * 60; }
};

// The page, a part at a time.
class PageWriter {
 public:
  explicit PageWriter(const HtmlSchedule& s) : s_(s) {
    page_.reserve(1024 + s.programmes.size() * 160);
  }
  std::string Write();

 private:
  // The days, and in each the programmes starting then.
  using Days = std::map<std::int64_t, std::vector<std::size_t>>;
  void Header(const Days& days);
  void Day(std::int64_t day, const std::vector<std::size_t>& programmes);
  void Hours(const DaySection& section);
  void Column(std::size_t channel, std::vector<std::size_t>* column, const DaySection& section);
  void Block(const HtmlProgramme& p, std::size_t lane, std::size_t width,
             const DaySection& section);
  void Bands(std::size_t channel, const DaySection& section);
  void Lists();
  void Item(std::size_t file, std::size_t line, const std::string& text);

  // Held by reference, so the schedule has to outlive the writer.
  const HtmlSchedule& s_;
  std::string page_;
};

std::string PageWriter::Write() {
  // The map keeps the days in date order, and a day on which nothing starts gets no section. A
  // programme running past midnight belongs only to the day it starts in.
  Days days;
  for (std::size_t i = 0; i < s_.programmes.size(); ++i)
    days[DayOf(s_.programmes[i].start)].push_back(i);
  Header(days);
  for (const auto& day : days) Day(day.first, day.second);
  Lists();
  page_ += "</main>\n</body>\n</html>\n";
  // Moves the text out of the member, so Write is good for one call per writer.
  return std::move(page_);
}

void PageWriter::Header(const Days& days) {
  std::string files;
  for (std::size_t i = 0; i < s_.files.size(); ++i) files += (i > 0 ? ", " : "") + s_.files[i];
  page_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page_ += "<title>Listings: " + Html(files) + "</title>\n<style>\n";
  page_ += kStyle;
  page_ += "</style>\n</head>\n<body>\n<header>\n<h1>Listings: " + Html(files) + "</h1>\n";
  page_ += "<p>" + Counted(s_.programmes.size(), "programme", "programmes") + " on " +
           Counted(s_.channels.size(), "channel", "channels") + " over " +
           Counted(days.size(), "day", "days") + "; " +
           Counted(s_.findings.size(), "schedule warning", "schedule warnings") + ", " +
           Counted(s_.rejected.size(), "line rejected", "lines rejected") +
           (s_.undrawn.empty()
                ? std::string()
                : ", " + Counted(s_.undrawn.size(), "record not drawn", "records not drawn")) +
           ".</p>\n";
  // Without a single drawn programme there are no days, hence no links and no sections, but the
  // counts above and the lists at the end are still written.
  if (!days.empty()) {
    page_ += "<nav>Days:";
    for (const auto& day : days)
      page_ += " <a href=\"#d" + DateId(day.first) + "\">" + DateTitle(day.first) + "</a>";
    page_ += "</nav>\n";
  }
  page_ +=
      "<ul class=\"legend\"><li><span class=\"key p\"></span>a programme, as tall as it lasts "
      "(an hour is 120 px)</li><li><span class=\"key overlap\"></span>overlap: two programmes at "
      "once</li><li><span class=\"key dup\"></span>duplicate: the same programme twice</li>"
      "<li><span class=\"key gap\"></span>gap longer than --max-gap</li></ul>\n";
  page_ += "</header>\n<main>\n";
}

void PageWriter::Day(std::int64_t day, const std::vector<std::size_t>& programmes) {
  // Begins at the next midnight, which is later than every start in this day, so the loop ends
  // with the earliest of them.
  std::int64_t first = day * 86400 + 86400;
  for (std::size_t i : programmes) first = std::min(first, s_.programmes[i].start);
  // Rounds the first start down to its hour, so that hour labels and grid lines fall on full
  // hours: 06:25 is 23100 seconds into the day, 23100 % 3600 is 1500, and the section starts at
  // 06:00. The section is at least 60 minutes tall.
  DaySection section{day, first - (first - day * 86400) % 3600, 60};
  for (std::size_t i : programmes) {
    const HtmlProgramme& p = s_.programmes[i];
    // The section may run past midnight. Starting at 06:00, a 90-minute programme at 23:30 gives
    // 1050 + 90 = 1140 minutes, so it reaches 01:00. Using the capped length keeps one huge
    // duration from stretching the page.
    section.bottom = std::max<std::int64_t>(
        section.bottom, (p.start - section.start) / 60 + std::min(p.minutes, kLongestDrawn));
  }
  // Per channel, its programmes of the day in lanes, so overlapping ones
  // stand side by side.
  std::vector<std::vector<std::size_t>> columns(s_.channels.size());
  // Channels with nothing on this day keep an empty column, since the grid needs a cell under each
  // heading.
  for (std::size_t i : programmes) columns[s_.programmes[i].channel].push_back(i);
  const std::string id = DateId(day);
  page_ += "<section class=\"day\" id=\"d" + id + "\">\n<h2>" + DateTitle(day) + "</h2>\n";
  page_ += "<div class=\"scroll\"><div class=\"grid\" style=\"--cols:" +
           std::to_string(s_.channels.size()) +
           ";--h:" + std::to_string(section.bottom * kHtmlPixelsPerMinute) + "px\">\n";
  page_ += "<div class=\"corner\"></div>";
  // The grid places its cells in the order written: the corner and the headings fill the first
  // row, the hours and the columns the second. Leaving out or adding a cell would shift the ones
  // after it under the wrong heading.
  for (const std::string& channel : s_.channels)
    page_ += "<div class=\"ch\">" + Html(channel) + "</div>";
  Hours(section);
  for (std::size_t c = 0; c < columns.size(); ++c) Column(c, &columns[c], section);
  page_ += "</div></div>\n</section>\n";
}

void PageWriter::Hours(const DaySection& section) {
  page_ += "\n<div class=\"hours\">";
  for (std::int64_t hour = 0; hour * 60 < section.bottom; ++hour) {
    char label[96];
    // Labels wrap at midnight: a section that starts at 22:00 and lasts five hours shows 22, 23,
    // 00, 01 and 02. The position counts from the section's start, not from midnight.
    std::snprintf(label, sizeof label, "<div class=\"hour\" style=\"top:%dpx\">%02d:00</div>",
                  static_cast<int>(hour * 60 * kHtmlPixelsPerMinute),
                  static_cast<int>((hour + (section.start - section.day * 86400) / 3600) % 24));
    page_ += label;
  }
  page_ += "</div>\n";
}

void PageWriter::Column(std::size_t channel, std::vector<std::size_t>* column,
                        const DaySection& section) {
  // PlaceInLanes depends on this order. The sort is stable, so programmes with the same start keep
  // the order they were read in, and with it their lanes.
  std::stable_sort(column->begin(), column->end(), [&](std::size_t a, std::size_t b) {
    return s_.programmes[a].start < s_.programmes[b].start;
  });
  std::vector<std::size_t> lanes, widths;
  PlaceInLanes(s_, *column, &lanes, &widths);
  page_ += "<div class=\"col\" data-channel=\"" + Html(s_.channels[channel]) + "\">\n";
  for (std::size_t k = 0; k < column->size(); ++k)
    Block(s_.programmes[(*column)[k]], lanes[k], widths[k], section);
  Bands(channel, section);
  page_ += "</div>\n";
}

void PageWriter::Block(const HtmlProgramme& p, std::size_t lane, std::size_t width,
                       const DaySection& section) {
  // Only the height is capped, at 2880 minutes. The text, the end time and data-minutes keep the
  // full length, and the class "long" dots the lower border to show the cut.
  const std::int32_t drawn = std::min(p.minutes, kLongestDrawn);
  page_ += "<div class=\"p";
  // A gap mark adds no class here; a gap is shown by its band alone.
  if (p.marks & kMarkOverlap) page_ += " overlap";
  if (p.marks & kMarkDuplicate) page_ += " dup";
  if (drawn != p.minutes) page_ += " long";
  page_ +=
      "\" style=\"top:" + std::to_string((p.start - section.start) / 60 * kHtmlPixelsPerMinute) +
      "px;height:" + std::to_string(drawn * kHtmlPixelsPerMinute) + "px";
  // A programme alone in its run keeps the style sheet's full width. Otherwise the space right of
  // the 10px strip is shared out: lane 1 of 2 starts at 0.5 of it and is half as wide. The doubled
  // percent signs are snprintf's escape for one.
  if (width > 1) {
    char place[96];
    std::snprintf(place, sizeof place,
                  ";left:calc(10px + (100%% - 10px) * %.4g);width:calc((100%% - 10px) / %u)",
                  static_cast<double>(lane) / static_cast<double>(width),
                  static_cast<unsigned>(width));
    page_ += place;
  }
  // The time first, so that a short programme's block shows it; where the
  // page has several files, the file's name.
  const std::string at = Html(s_.files[p.file]) + ":" + std::to_string(p.line);
  // The tabindex lets the block take focus, which the .p:focus rules need to open it and reveal
  // its FILE:LINE.
  page_ += "\" tabindex=\"0\" data-line=\"" + std::to_string(p.line) + "\" data-channel=\"" +
           Html(s_.channels[p.channel]) + "\" data-minutes=\"" + std::to_string(p.minutes) +
           "\" title=\"" + at + "\"><span class=\"t\"><span>" + Clock(p.start) +
           "</span><wbr><span>\xE2\x80\x93" + Clock(p.start + std::int64_t{p.minutes} * 60) +
           "</span></span><b>" + Html(p.title) + "</b>";
  if (s_.files.size() > 1) page_ += "<span class=\"f\">" + Html(s_.files[p.file]) + "</span>";
  page_ += Length(p.minutes) + "<span class=\"at\">" + at + "</span></div>\n";
}

// The problems' bands on a channel, where they cross the section.
void PageWriter::Bands(std::size_t channel, const DaySection& section) {
  for (std::size_t k = 0; k < s_.findings.size(); ++k) {
    const ScheduleFinding& f = s_.findings[k];
    // The finding's file and text sit at the same index k in finding_files and finding_texts.
    const char* kind = ProblemClass(f.problem);
    if (f.channel != channel || *kind == '\0' || f.band_end < section.start ||
        f.band_begin >= section.end())
      continue;
    // The band is clipped to this section, so one that crosses midnight can appear in more than
    // one day, each with its own part.
    const std::int64_t begin = std::max(f.band_begin, section.start);
    const std::int64_t end = std::min(f.band_end, section.end());
    const std::int64_t top = (begin - section.start) / 60 * kHtmlPixelsPerMinute;
    // A band shorter than a minute divides down to zero, so it gets 2px to remain visible.
    const std::int64_t height =
        std::max<std::int64_t>(2, (end - begin) / 60 * kHtmlPixelsPerMinute);
    page_ += "<div class=\"band " + std::string(kind) + "\" style=\"top:" + std::to_string(top) +
             "px;height:" + std::to_string(height) + "px\" title=\"" +
             Html(s_.files[s_.finding_files[k]]) + ":" + std::to_string(f.line) + ": " +
             Html(s_.finding_texts[k]) + "\"></div>\n";
  }
}

// Under the grid: the schedule's warnings, the rejected lines and the
// records not drawn.
void PageWriter::Lists() {
  if (!s_.findings.empty()) {
    page_ += "<section class=\"issues\">\n<h2>Schedule warnings</h2>\n<ol class=\"issues\">\n";
    for (std::size_t k = 0; k < s_.findings.size(); ++k)
      Item(s_.finding_files[k], s_.findings[k].line, s_.finding_texts[k]);
    page_ += "</ol>\n</section>\n";
  }
  // This section is written even when nothing was rejected, and then says so; the other two lists
  // are left out when empty.
  page_ += "<section class=\"rejected\">\n<h2>Lines the library rejects</h2>\n";
  if (s_.rejected.empty()) {
    page_ += "<p>None.</p>\n";
  } else {
    page_ += "<ol class=\"rejected\">\n";
    for (const HtmlRejected& r : s_.rejected) Item(r.file, r.line, r.message);
    page_ += "</ol>\n";
  }
  page_ += "</section>\n";
  if (!s_.undrawn.empty()) {
    page_ += "<section class=\"undrawn\">\n<h2>Records with no place in time</h2>\n<ol>\n";
    for (const HtmlRejected& r : s_.undrawn) Item(r.file, r.line, r.message);
    page_ += "</ol>\n</section>\n";
  }
}

// "<li><code>FILE:LINE</code> text</li>"
void PageWriter::Item(std::size_t file, std::size_t line, const std::string& text) {
  // Both the file name and the text are escaped here, so callers pass them unescaped.
  page_ += "<li><code>" + Html(s_.files[file]) + ":" + std::to_string(line) + "</code> " +
           Html(text) + "</li>\n";
}

}  // namespace

std::string RenderHtmlPage(const HtmlSchedule& s) {
  return PageWriter(s).Write();
}

namespace {

// The files read into the page's schedule: the rejected lines, the records
// with no place in time and the schedule's warnings told on standard error
// too, as check tells them.
class PageReading : public ShowReading {
 public:
  // The option is in minutes and the schedule works in seconds; widening before the multiplication
  // keeps a large value from overflowing 32 bits.
  PageReading(const ShowSettings& options, Io& io)
      : ShowReading(io),
        options_(options),
        schedule_(60, static_cast<std::int64_t>(options.max_gap_minutes) * 60) {}

  // The page, once the files are read.
  HtmlSchedule& page();
  // Whether anything was warned of.
  bool warned() const { return warned_; }

 private:
  void BeginFile(const InputFile& input) override;
  void Line(ListingsFile& file, const RecordRead& read, ProgressBar& bar) override;
  void EndFile(const InputFile&) override;
  void Programme(const RecordRead& read, const std::string_view* fields, ProgressBar& bar);
  void MarkProblems();

  const ShowSettings& options_;
  Schedule schedule_;
  HtmlSchedule page_;
  // Index in page_.files of the file being read, stored with each programme, rejected line,
  // undrawn record and finding.
  std::size_t file_index_ = 0;
  bool warned_ = false;
};

void PageReading::BeginFile(const InputFile& input) {
  // Taken before the push, so it is the index the new name is about to get.
  file_index_ = page_.files.size();
  page_.files.push_back(SanitizeUtf8(input.name()));
  schedule_.BeginFile(input.name());
}

void PageReading::Line(ListingsFile& file, const RecordRead& read, ProgressBar& bar) {
  // These are views into the file's data, so whatever the page keeps is copied into strings during
  // this call.
  std::string_view fields[7];
  for (int k = 0; k < 7; ++k) fields[k] = file.View(read.fields[k]);
  if (read.is_record) {
    Programme(read, fields, bar);
    return;
  }
  Rejected();
  const Diagnostic error = ExplainError(read, fields);
  page_.rejected.push_back({file_index_, read.line, ToUtf8(error.message, options_.encoding)});
  // Quiet drops only the message on the terminal; the line is already in the page's list.
  if (!options_.quiet) {
    bar.Erase();
    diagnostics_.Emit(error);
  }
}

// An accepted record: a block, or one of the records not drawn.
void PageReading::Programme(const RecordRead& read, const std::string_view* fields,
                            ProgressBar& bar) {
  // Whether the schedule took the record shows only in its size, so this must be read before
  // AddRecord. If the size does not change, the record goes to the undrawn list.
  const std::size_t before = schedule_.size();
  schedule_.AddRecord(read, fields, 4);
  if (schedule_.size() != before) {
    const ListingsRecord& r = read.record;
    // The channel's index is asked for after AddRecord has seen the record. The final 0 is the
    // marks, which MarkProblems sets once all findings are known.
    page_.programmes.push_back(
        {file_index_, read.line, schedule_.ChannelIndex(fields[3]),
         ToUtf8(std::string(fields[4]), options_.encoding),
         LocalSeconds(r.start.wYear, r.start.wMonth, r.start.wDay, r.start.wHour, r.start.wMinute),
         r.duration, 0});
    return;
  }
  page_.undrawn.push_back({file_index_, read.line, NoPlaceInTime(read.record)});
  // Set whether or not quiet is on, so that --strict gives the same exit status either way.
  warned_ = true;
  if (!options_.quiet) {
    bar.Erase();
    diagnostics_.Emit({read.line, Severity::kWarning, "not-drawn",
                       page_.undrawn.back().message + "; the programme is not drawn", "", ""});
  }
}

void PageReading::EndFile(const InputFile&) {
  schedule_.EndFile([&](const ScheduleFinding& f) {
    warned_ = true;
    // Three vectors grow together, one entry per finding, because Bands, Lists and MarkProblems
    // read them by a common index.
    page_.findings.push_back(f);
    page_.finding_files.push_back(file_index_);
    page_.finding_texts.push_back(ToUtf8(schedule_.Describe(f).message, options_.encoding));
    if (!options_.quiet) diagnostics_.Emit(schedule_.Describe(f));
  });
}

HtmlSchedule& PageReading::page() {
  // Call this once, after the last file: a second call would append the channel names again. They
  // go in by index, so a programme's channel number finds its name.
  for (std::uint32_t c = 0; c < schedule_.channel_count(); ++c)
    page_.channels.push_back(ToUtf8(schedule_.channel_name(c), options_.encoding));
  MarkProblems();
  return page_;
}

// Each programme a problem names is marked.
void PageReading::MarkProblems() {
  std::unordered_map<std::uint64_t, std::size_t> at;
  auto key = [](std::size_t file, std::size_t line) {
    return (static_cast<std::uint64_t>(file) << 32) | static_cast<std::uint64_t>(line);
  };
  for (std::size_t i = 0; i < page_.programmes.size(); ++i)
    at.emplace(key(page_.programmes[i].file, page_.programmes[i].line), i);
  for (std::size_t k = 0; k < page_.findings.size(); ++k) {
    const ScheduleFinding& f = page_.findings[k];
    // A finding that time goes back maps to 0, which leaves the marks as they are.
    const std::uint8_t mark = f.problem == ScheduleProblem::kOverlap     ? kMarkOverlap
                              : f.problem == ScheduleProblem::kDuplicate ? kMarkDuplicate
                              : f.problem == ScheduleProblem::kGap       ? kMarkGap
                                                                         : 0;
    // Both records a finding names are marked. The other one may be in an earlier file, so
    // other_file must count files just as page_.files does.
    for (const std::uint64_t k2 :
         {key(page_.finding_files[k], f.line), key(f.other_file, f.other_line)}) {
      auto found = at.find(k2);
      // Marks are combined, so a programme can be both an overlap and a duplicate. A key that
      // matches no drawn programme is passed over.
      if (found != at.end()) page_.programmes[found->second].marks |= mark;
    }
  }
}

}  // namespace

int RunShowHtml(const ShowSettings& options, Io& io) {
  PageReading reading(options, io);
  reading.ReadAll(options.files, options.sheet, options.quiet);
  // Must follow ReadAll, as the channels and marks are complete only then.
  const HtmlSchedule& page = reading.page();
  // -q silences diagnostics only: the page is the output.
  io.out.Write(RenderHtmlPage(page));
  io.out.Flush();
  int status = reading.status();
  // Under --strict a warning raises only a clean status; one that already reports something else
  // is kept.
  if (options.strict && reading.warned() && status == kExitClean) status = kExitErrors;
  return status;
}

}  // namespace listings_cli
