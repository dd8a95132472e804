/*
 * Turns a filled HtmlSchedule into one HTML page held in a string. PageWriter groups the
 * programmes by the day they start on, then appends header, a section a day and the closing lists
 * in the order they stand on the page. A day's section is a grid with a column a channel; in each
 * column PlaceInLanes sets overlapping programmes side by side, Block draws them and Bands lays
 * the problems over them. SortBands has to run before the first day is drawn, since Bands reads
 * what it prepares. Positions are minutes from the section's start times kHtmlPixelsPerMinute.
 */
#include "formats/html/html_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <unordered_map>

#include "text_encoding.h"
#include "calendar.h"

namespace listings_cli {

namespace {

// A programme longer than this is drawn this long, and says so.
constexpr std::int32_t kLongestDrawn = 48 * 60;

// UTF-8 text for HTML: markup characters as references; controls, which
// HTML cannot hold, as U+FFFD.
void AppendHtml(const std::string& utf8, std::string* out) {
  // Quotes are replaced too, so the result fits inside a quoted attribute as well as between tags.
  // Bytes of longer UTF-8 sequences pass through one by one.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control in the
    // test below 0x20.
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
        // Tab and newline count as controls here too. U+0080 to U+009F are two bytes in UTF-8, C2
        // 80 to C2 9F: C2 85 becomes one U+FFFD, while C2 A9 is kept as it is.
        if (c < 0x20 || c == 0x7f) {
          *out += "\xEF\xBF\xBD";
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
          *out += "\xEF\xBF\xBD";  // a C1 control
          // Skips the second byte, which the replacement already stands for.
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
  // Rounds down, where plain division rounds towards zero: second -1 gives (-1 - 86399) / 86400 =
  // -1, the day before 1970-01-01, and not day 0.
  return (seconds >= 0 ? seconds : seconds - 86399) / 86400;
}

// "06:00"
std::string Clock(std::int64_t seconds) {
  // Between 0 and 86399 even for times before 1970, as DayOf rounds down. An end at midnight
  // therefore reads 00:00.
  const std::int64_t in_day = seconds - DayOf(seconds) * 86400;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60));
  return text;
}

// "1 channel", "2 channels".
// A file name as a shell takes it: in single quotes unless plain.
std::string ShellWord(const std::string& name) {
  // An empty name is not plain: it comes out as two quotes, or it would vanish from the command.
  bool plain = !name.empty();
  for (char c : name)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::strchr("/._-+,:@%", c) != nullptr);
  if (plain) return name;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the name closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "30 min", "1 h", "1 h 30 min"
std::string Length(std::int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string text = std::to_string(minutes / 60) + " h";
  if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + " min";
  return text;
}

// "2019-03-04" and "Monday 4 March 2019"
std::string DateId(std::int64_t day) {
  std::int64_t year;
  unsigned month, mday;
  CivilFromDays(day, &year, &month, &mday);
  char text[16];
  // Header's links and Day's section ids both put a "d" before this text, so the two have to go on
  // using the same form.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(year), month, mday);
  return text;
}
std::string DateTitle(std::int64_t day) {
  // Starts with Thursday because day 0, 1970-01-01, was one. 4 March 2019 is day 17959, and 17959
  // % 7 = 4 gives Monday.
  static const char* const kWeekdays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                          "Monday",   "Tuesday", "Wednesday"};
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  std::int64_t year;
  unsigned month, mday;
  CivilFromDays(day, &year, &month, &mday);
  // The remainder of a negative day is negative, so 7 is added and the remainder taken again: day
  // -1 gives 6, Wednesday.
  const auto weekday = static_cast<std::size_t>(((day % 7) + 7) % 7);
  return std::string(kWeekdays[weekday]) + " " + std::to_string(mday) + " " + kMonths[month - 1] +
         " " + std::to_string(year);
}

// Tied to the code below in several places: Day sets --cols and --h, and ProblemClass and Block
// give the class names. The 120px step of .col's lines is an hour while kHtmlPixelsPerMinute is 2,
// and the legend names that height as well. Blocks start 10px from the left to leave the 9px
// overlap and duplicate bands free; Block repeats that 10px for its lanes.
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
    // The time is the block's first text: "06:00–06:30" breaks only after
    // its dash, so start and end stay whole, the end below in a narrow column.
    ".p{font-variant-numeric:tabular-nums}.p b{display:block}\n"
    ".p .f{display:block;white-space:nowrap;font-style:italic}\n"
    // FILE:LINE without a pointer: on focus (a tap) the block opens over the
    // ones below it and shows its title attribute, where it comes from.
    ".p:focus{overflow:visible;height:auto!important;min-height:1.3em;z-index:3;"
    "outline:2px solid #0a4a94}\n"
    ".p:focus::after{content:attr(title);display:block;white-space:nowrap}\n"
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

// The CSS class of a problem's band. The empty string stands for a problem with no band, a time
// that goes back; SortBands passes over it, though the list of warnings still has it.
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
  // For 06:00-07:00, 06:30-07:30 and 07:00-08:00 the lanes are 0, 1 and 0: the third takes the
  // lane the first has left. All three get width 2, as the second links them into one run. A
  // programme at 08:00 starts a new run.
  lanes->assign(column.size(), 0);
  widths->assign(column.size(), 0);
  // Each programme takes the lowest lane free at its start: the lanes in use
  // by when they end, the free ones by number, both in heaps, so that a
  // thousand programmes at once cost no more than a thousand apart.
  using Busy = std::pair<std::int64_t, std::size_t>;  // end, lane
  std::priority_queue<Busy, std::vector<Busy>, std::greater<Busy>> busy;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<std::size_t>> free;
  std::size_t lane_count = 0;
  std::size_t run_begin = 0;
  std::int64_t run_end = 0;
  // Widths are written when a run ends, since a later programme may still add a lane. The lanes in
  // use and the free ones are then dropped, so that the next run counts from lane 0.
  auto close_run = [&](std::size_t end) {
    for (std::size_t k = run_begin; k < end; ++k) (*widths)[k] = lane_count;
    busy = decltype(busy)();
    free = decltype(free)();
    lane_count = 0;
    run_begin = end;
  };
  for (std::size_t k = 0; k < column.size(); ++k) {
    const HtmlProgramme& p = s.programmes[column[k]];
    const std::int64_t stop = p.start + std::int64_t{p.minutes} * 60;
    // run_end is the latest stop in the run, not the last one's: a long programme holds the run
    // open over several short ones. A start equal to it does not overlap and opens a new run.
    if (k > run_begin && p.start >= run_end) close_run(k);
    if (k == run_begin) run_end = stop;
    run_end = std::max(run_end, stop);
    // A programme that ends exactly at this start gives its lane back before one is chosen.
    while (!busy.empty() && busy.top().first <= p.start) {
      free.push(busy.top().second);
      busy.pop();
    }
    // With no lane free the next number is a new lane; otherwise the lowest free one is taken and
    // the count stays.
    std::size_t lane = lane_count;
    if (!free.empty()) {
      lane = free.top();
      free.pop();
    } else {
      ++lane_count;
    }
    busy.emplace(stop, lane);
    (*lanes)[k] = lane;
  }
  // The last run has no later start to close it. For an empty column this does nothing.
  close_run(column.size());
}

// A day's section: from the hour of its first start to the end of its last
// programme (`bottom`, in minutes from `start`).
struct DaySection {
  std::int64_t day;
  std::int64_t start;
  std::int64_t bottom;
  // In seconds, like start, while bottom is in minutes.
  std::int64_t end() const { return start + bottom * 60; }
};

// The page, a part at a time.
class PageWriter {
 public:
  explicit PageWriter(const HtmlSchedule& s) : s_(s) {
    // A first guess at the size, to save copying while the string grows; a longer page still fits.
    // The schedule is held by reference and has to outlive the writer.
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
  // The problems whose bands may cross a day's section, per day and channel
  // (in the order of the findings), so that each day looks at its own only.
  void SortBands(const Days& days);
  void Lists();
  void Item(std::size_t file, std::size_t line, const std::string& text);
  void More(std::size_t left, const char* one, const char* many);

  const HtmlSchedule& s_;
  std::string page_;
  // Keyed by day and channel index; the values are indexes into s_.findings, and so into
  // finding_files and finding_texts.
  std::map<std::pair<std::int64_t, std::size_t>, std::vector<std::size_t>> bands_;
};

std::string PageWriter::Write() {
  Days days;
  // The map keeps the days in order and has no day without a programme. A day's indexes stay in
  // the order of s_.programmes; Column sorts them by start.
  for (std::size_t i = 0; i < s_.programmes.size(); ++i)
    days[DayOf(s_.programmes[i].start)].push_back(i);
  Header(days);
  SortBands(days);
  for (const auto& day : days) Day(day.first, day.second);
  Lists();
  page_ += "</main>\n</body>\n</html>\n";
  // A member is not moved from by a plain return, so the move is spelled out to avoid copying the
  // page. It leaves the writer without its page: Write is for one call.
  return std::move(page_);
}

void PageWriter::Header(const Days& days) {
  std::string files;
  // The names are joined as they are and go through Html as a whole below; doing it here as well
  // would turn & into &amp;amp;.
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
           Counted(s_.rejected_count, "line rejected", "lines rejected") +
           (s_.undrawn_count == 0
                ? std::string()
                : ", " + Counted(s_.undrawn_count, "record not drawn", "records not drawn")) +
           ".</p>\n";
  // With no programme there is no day to link to, so the whole line of links is left out.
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
  // The end of the day lies after each start in it, so the loop brings it down to the earliest
  // one.
  std::int64_t first = day * 86400 + 86400;
  for (std::size_t i : programmes) first = std::min(first, s_.programmes[i].start);
  // Rounds the first start down to its hour, so that the hour lines of the background fall on
  // whole hours. A first start at 06:20 opens the section at 06:00. The section is at least 60
  // minutes high.
  DaySection section{day, first - (first - day * 86400) % 3600, 60};
  for (std::size_t i : programmes) {
    const HtmlProgramme& p = s_.programmes[i];
    // A programme from 06:20 lasting 90 minutes, in a section from 06:00, needs a bottom of 20 +
    // 90 = 110. One that runs past midnight stretches the section of its starting day and is not
    // drawn again in the next.
    section.bottom = std::max<std::int64_t>(
        section.bottom, (p.start - section.start) / 60 + std::min(p.minutes, kLongestDrawn));
  }
  // Per channel, its programmes of the day in lanes, so overlapping ones
  // stand side by side.
  std::vector<std::vector<std::size_t>> columns(s_.channels.size());
  // There is a column for each channel of the page, even one with nothing that day, because the
  // heads above and --cols count them all.
  for (std::size_t i : programmes) columns[s_.programmes[i].channel].push_back(i);
  const std::string id = DateId(day);
  page_ += "<section class=\"day\" id=\"d" + id + "\">\n<h2>" + DateTitle(day) + "</h2>\n";
  page_ += "<div class=\"scroll\"><div class=\"grid\" style=\"--cols:" +
           std::to_string(s_.channels.size()) +
           ";--h:" + std::to_string(section.bottom * kHtmlPixelsPerMinute) + "px\">\n";
  // The grid fills its cells row by row: this corner and the heads make up the first row, the
  // hours and the columns the second. A cell too many or too few would shift all that follow.
  page_ += "<div class=\"corner\"></div>";
  for (const std::string& channel : s_.channels)
    page_ += "<div class=\"ch\">" + Html(channel) + "</div>";
  Hours(section);
  for (std::size_t c = 0; c < columns.size(); ++c) Column(c, &columns[c], section);
  page_ += "</div></div>\n</section>\n";
}

void PageWriter::Hours(const DaySection& section) {
  page_ += "\n<div class=\"hours\">";
  // A bottom of 110 gets labels at minutes 0 and 60. The remainder by 24 lets a section that
  // starts at 23:00 go on with 00:00.
  for (std::int64_t hour = 0; hour * 60 < section.bottom; ++hour) {
    char label[96];
    std::snprintf(label, sizeof label, "<div class=\"hour\" style=\"top:%dpx\">%02d:00</div>",
                  static_cast<int>(hour * 60 * kHtmlPixelsPerMinute),
                  static_cast<int>((hour + (section.start - section.day * 86400) / 3600) % 24));
    page_ += label;
  }
  page_ += "</div>\n";
}

void PageWriter::Column(std::size_t channel, std::vector<std::size_t>* column,
                        const DaySection& section) {
  // PlaceInLanes needs the programmes by start. Being stable, the sort leaves those with equal
  // starts in the order read, which also fixes who gets the lower lane.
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
  // Just the height is cut; the end time, data-minutes and the length shown are the programme's
  // own.
  const std::int32_t drawn = std::min(p.minutes, kLongestDrawn);
  page_ += "<div class=\"p";
  if (p.marks & kMarkOverlap) page_ += " overlap";
  if (p.marks & kMarkDuplicate) page_ += " dup";
  if (drawn != p.minutes) page_ += " long";
  page_ +=
      "\" style=\"top:" + std::to_string((p.start - section.start) / 60 * kHtmlPixelsPerMinute) +
      "px;height:" + std::to_string(drawn * kHtmlPixelsPerMinute) + "px";
  // A programme alone in its run keeps the left and width of the style sheet.
  if (width > 1) {
    char place[96];
    // Lane 1 of 2 starts halfway across the room right of the 10px and takes half of it. The
    // doubled percent signs are printf's way of writing one.
    std::snprintf(place, sizeof place,
                  ";left:calc(10px + (100%% - 10px) * %.4g);width:calc((100%% - 10px) / %u)",
                  static_cast<double>(lane) / static_cast<double>(width),
                  static_cast<unsigned>(width));
    page_ += place;
  }
  // The time first, so that a short programme's block shows it; where the
  // page has several files, the file's name. The channel is its column's.
  page_ += "\" tabindex=0 data-line=" + std::to_string(p.line) +
           " data-minutes=" + std::to_string(p.minutes) + " title=\"" + Html(s_.files[p.file]) +
           ":" + std::to_string(p.line) + "\">" + Clock(p.start) + "\xE2\x80\x93" +
           Clock(p.start + std::int64_t{p.minutes} * 60) + "<b>" + Html(p.title) + "</b>";
  if (s_.files.size() > 1) page_ += "<span class=\"f\">" + Html(s_.files[p.file]) + "</span>";
  page_ += Length(p.minutes) + "</div>\n";
}

void PageWriter::SortBands(const Days& days) {
  // A day's section starts on the day and ends at most a day and the
  // longest drawn programme later.
  constexpr std::int64_t kDaysBefore = 1 + kLongestDrawn / (24 * 60);
  for (std::size_t k = 0; k < s_.findings.size(); ++k) {
    const ScheduleFinding& f = s_.findings[k];
    if (*ProblemClass(f.problem) == '\0') continue;
    const std::int64_t last = DayOf(f.band_end);
    // Walks just the days that have a section. The range is wide on purpose; Bands makes the exact
    // test against each section's start and end.
    for (auto day = days.lower_bound(DayOf(f.band_begin) - kDaysBefore);
         day != days.end() && day->first <= last; ++day)
      bands_[{day->first, f.channel}].push_back(k);
  }
}

// The problems' bands on a channel, where they cross the section.
void PageWriter::Bands(std::size_t channel, const DaySection& section) {
  // Uses find, as indexing the map would add an empty entry for each channel and day without
  // problems.
  const auto found = bands_.find({section.day, channel});
  if (found == bands_.end()) return;
  for (std::size_t k : found->second) {
    const ScheduleFinding& f = s_.findings[k];
    const char* kind = ProblemClass(f.problem);
    // A band that ends right at the section's start still passes and is drawn at the least height,
    // while one that begins at its end does not.
    if (f.band_end < section.start || f.band_begin >= section.end()) continue;
    // A band over several days is cut to each section. A gap from 05:00 to 07:00 in a section from
    // 06:00 has its top at 0 and is 60 minutes tall.
    const std::int64_t begin = std::max(f.band_begin, section.start);
    const std::int64_t end = std::min(f.band_end, section.end());
    const std::int64_t top = (begin - section.start) / 60 * kHtmlPixelsPerMinute;
    // At least 2px, so that a problem covering no time can still be seen.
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
    // The findings are all kept for the bands, so they are cut here. The rejected and undrawn
    // lists were cut as they were filled, and their own counts tell how many are missing.
    const std::size_t listed = std::min(s_.findings.size(), kHtmlListed);
    for (std::size_t k = 0; k < listed; ++k)
      Item(s_.finding_files[k], s_.findings[k].line, s_.finding_texts[k]);
    page_ += "</ol>\n";
    More(s_.findings.size() - listed, "warning", "warnings");
    page_ += "</section>\n";
  }
  page_ += "<section class=\"rejected\">\n<h2>Lines the library rejects</h2>\n";
  // This section is written even when it is empty, to say that no line was rejected; the other two
  // are left out then.
  if (s_.rejected.empty()) {
    page_ += "<p>None.</p>\n";
  } else {
    page_ += "<ol class=\"rejected\">\n";
    for (const HtmlRejected& r : s_.rejected) Item(r.file, r.line, r.message);
    page_ += "</ol>\n";
    More(s_.rejected_count - s_.rejected.size(), "line", "lines");
  }
  page_ += "</section>\n";
  if (!s_.undrawn.empty()) {
    page_ += "<section class=\"undrawn\">\n<h2>Records with no place in time</h2>\n<ol>\n";
    for (const HtmlRejected& r : s_.undrawn) Item(r.file, r.line, r.message);
    page_ += "</ol>\n";
    More(s_.undrawn_count - s_.undrawn.size(), "record", "records");
    page_ += "</section>\n";
  }
}

// After a list cut at kHtmlListed: how many are not in it, and the command
// that lists every one.
void PageWriter::More(std::size_t left, const char* one, const char* many) {
  if (left == 0) return;
  std::string command = "listings check";
  // A dash is how the command names standard input. Each name is quoted for the shell first, and
  // the whole command then goes through Html, so that it reads correctly when copied from the
  // page.
  for (const std::string& file : s_.files)
    command += " " + ShellWord(file == "<stdin>" ? "-" : file);
  page_ += "<p class=\"more\">Only the first " + std::to_string(kHtmlListed) +
           " are listed: " + std::to_string(left) + " more " + (left == 1 ? one : many) +
           "; <code>" + Html(command) + "</code> lists them all.</p>\n";
}

// "<li><code>FILE:LINE</code> text</li>"
void PageWriter::Item(std::size_t file, std::size_t line, const std::string& text) {
  page_ += "<li><code>" + Html(s_.files[file]) + ":" + std::to_string(line) + "</code> " +
           Html(text) + "</li>\n";
}

}  // namespace

std::string RenderHtmlPage(const HtmlSchedule& s) {
  return PageWriter(s).Write();
}

}  // namespace listings_cli
