#include "show/html_page.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <unordered_map>

#include "core/progress_bar.h"
#include "core/text_encoding.h"
#include "reading/input_file.h"
#include "reading/lint.h"
#include "reading/listings_file.h"
#include "xmltv/xmltv_time.h"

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
  return (seconds >= 0 ? seconds : seconds - 86399) / 86400;
}

// "06:00"
std::string Clock(std::int64_t seconds) {
  const std::int64_t in_day = seconds - DayOf(seconds) * 86400;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60));
  return text;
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
  char xmltv[32];
  FormatXmltvTime(day * 86400, "", xmltv);
  return std::string(xmltv, 4) + "-" + std::string(xmltv + 4, 2) + "-" + std::string(xmltv + 6, 2);
}
std::string DateTitle(std::int64_t day) {
  static const char* const kWeekdays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                          "Monday",   "Tuesday", "Wednesday"};
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  char xmltv[32];
  FormatXmltvTime(day * 86400, "", xmltv);
  auto number = [&xmltv](int from, int digits) {
    int n = 0;
    for (int k = from; k < from + digits; ++k) n = n * 10 + (xmltv[k] - '0');
    return n;
  };
  const int year = number(0, 4), month = number(4, 2), mday = number(6, 2);
  const auto weekday = static_cast<std::size_t>(((day % 7) + 7) % 7);
  return std::string(kWeekdays[weekday]) + " " + std::to_string(mday) + " " + kMonths[month - 1] +
         " " + std::to_string(year);
}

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
    ".grid{display:grid;grid-template-columns:3.6em repeat(var(--cols),minmax(7.5em,1fr));"
    "min-width:min-content}\n"
    ".ch{font-weight:bold;padding:4px;border-bottom:2px solid #333;border-left:1px solid #999;"
    "overflow-wrap:anywhere;background:#f2f2f2}\n"
    ".corner{border-bottom:2px solid #333;background:#f2f2f2}\n"
    ".hours,.col{position:relative;height:var(--h)}\n"
    ".col{border-left:1px solid #999;"
    "background:repeating-linear-gradient(#fff 0 119px,#d0d0d0 119px 120px)}\n"
    ".hour{position:absolute;left:4px;font-size:12px;color:#333}\n"
    ".p{position:absolute;left:10px;width:calc(100% - 10px);overflow:hidden;padding:1px "
    "4px;font-size:12px;"
    "border:1px solid #1d4f7a;border-radius:3px;background:#dcebf8;color:#111}\n"
    ".p b{display:block;overflow-wrap:anywhere}\n"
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
    "@media (max-width:600px){body{font-size:13px}"
    ".grid{grid-template-columns:2.9em repeat(var(--cols),minmax(6em,1fr))}}\n"
    "@media print{nav{display:none}.scroll{overflow:visible;border:0}"
    "section.day{break-before:page}.grid{min-width:0}"
    ".p,.band,.col,.key{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    ".p{break-inside:avoid}}\n";

// Why an accepted record is not drawn (the schedule leaves it out too).
std::string NoPlaceInTime(const ListingsRecord& r) {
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

}  // namespace

std::string RenderHtmlPage(const HtmlSchedule& s) {
  std::string page;
  page.reserve(1024 + s.programmes.size() * 160);
  std::string files;
  for (std::size_t i = 0; i < s.files.size(); ++i) files += (i > 0 ? ", " : "") + s.files[i];
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>Listings: " + Html(files) + "</title>\n<style>\n";
  page += kStyle;
  page += "</style>\n</head>\n<body>\n<header>\n<h1>Listings: " + Html(files) + "</h1>\n";

  // The days, and in each the programmes starting then.
  std::map<std::int64_t, std::vector<std::size_t>> days;
  for (std::size_t i = 0; i < s.programmes.size(); ++i)
    days[DayOf(s.programmes[i].start)].push_back(i);
  page += "<p>" + std::to_string(s.programmes.size()) + " programmes on " +
          std::to_string(s.channels.size()) + " channels over " + std::to_string(days.size()) +
          " days; " + std::to_string(s.findings.size()) + " schedule warnings, " +
          std::to_string(s.rejected.size()) + " lines rejected" +
          (s.undrawn.empty() ? std::string()
                             : ", " + std::to_string(s.undrawn.size()) + " records not drawn") +
          ".</p>\n";
  if (!days.empty()) {
    page += "<nav>Days:";
    for (const auto& day : days)
      page += " <a href=\"#d" + DateId(day.first) + "\">" + DateTitle(day.first) + "</a>";
    page += "</nav>\n";
  }
  page +=
      "<ul class=\"legend\"><li><span class=\"key p\"></span>a programme, as tall as it lasts "
      "(an hour is 120 px)</li><li><span class=\"key overlap\"></span>overlap: two programmes at "
      "once</li><li><span class=\"key dup\"></span>duplicate: the same programme twice</li>"
      "<li><span class=\"key gap\"></span>gap longer than --max-gap</li></ul>\n";
  page += "</header>\n<main>\n";

  for (const auto& day : days) {
    // The section runs from the hour of the day's first start to the end of
    // its last programme.
    std::int64_t first = day.first * 86400 + 86400;
    for (std::size_t i : day.second) first = std::min(first, s.programmes[i].start);
    const std::int64_t day_start = first - (first - day.first * 86400) % 3600;
    // Per channel, its programmes of the day in lanes, so overlapping ones
    // stand side by side.
    std::vector<std::vector<std::size_t>> columns(s.channels.size());
    for (std::size_t i : day.second) columns[s.programmes[i].channel].push_back(i);
    std::int64_t bottom = 60;
    for (std::size_t i : day.second) {
      const HtmlProgramme& p = s.programmes[i];
      bottom = std::max<std::int64_t>(
          bottom, (p.start - day_start) / 60 + std::min(p.minutes, kLongestDrawn));
    }
    const std::string id = DateId(day.first);
    page += "<section class=\"day\" id=\"d" + id + "\">\n<h2>" + DateTitle(day.first) + "</h2>\n";
    page += "<div class=\"scroll\"><div class=\"grid\" style=\"--cols:" +
            std::to_string(s.channels.size()) +
            ";--h:" + std::to_string(bottom * kHtmlPixelsPerMinute) + "px\">\n";
    page += "<div class=\"corner\"></div>";
    for (const std::string& channel : s.channels)
      page += "<div class=\"ch\">" + Html(channel) + "</div>";
    page += "\n<div class=\"hours\">";
    for (std::int64_t hour = 0; hour * 60 < bottom; ++hour) {
      char label[96];
      std::snprintf(label, sizeof label, "<div class=\"hour\" style=\"top:%dpx\">%02d:00</div>",
                    static_cast<int>(hour * 60 * kHtmlPixelsPerMinute),
                    static_cast<int>((hour + (day_start - day.first * 86400) / 3600) % 24));
      page += label;
    }
    page += "</div>\n";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      std::vector<std::size_t>& column = columns[c];
      std::stable_sort(column.begin(), column.end(), [&](std::size_t a, std::size_t b) {
        return s.programmes[a].start < s.programmes[b].start;
      });
      // Lanes within each run of programmes that overlap one another.
      std::vector<std::size_t> lanes(column.size()), widths(column.size());
      std::vector<std::int64_t> lane_ends;
      std::size_t run_begin = 0;
      std::int64_t run_end = 0;
      auto close_run = [&](std::size_t end) {
        for (std::size_t k = run_begin; k < end; ++k) widths[k] = lane_ends.size();
        lane_ends.clear();
        run_begin = end;
      };
      for (std::size_t k = 0; k < column.size(); ++k) {
        const HtmlProgramme& p = s.programmes[column[k]];
        const std::int64_t stop = p.start + std::int64_t{p.minutes} * 60;
        if (k > run_begin && p.start >= run_end) close_run(k);
        if (k == run_begin) run_end = stop;
        run_end = std::max(run_end, stop);
        std::size_t lane = 0;
        while (lane < lane_ends.size() && lane_ends[lane] > p.start) ++lane;
        if (lane == lane_ends.size()) lane_ends.push_back(0);
        lane_ends[lane] = stop;
        lanes[k] = lane;
      }
      close_run(column.size());
      page += "<div class=\"col\" data-channel=\"" + Html(s.channels[c]) + "\">\n";
      for (std::size_t k = 0; k < column.size(); ++k) {
        const HtmlProgramme& p = s.programmes[column[k]];
        const std::int32_t drawn = std::min(p.minutes, kLongestDrawn);
        page += "<div class=\"p";
        if (p.marks & kMarkOverlap) page += " overlap";
        if (p.marks & kMarkDuplicate) page += " dup";
        if (drawn != p.minutes) page += " long";
        page +=
            "\" style=\"top:" + std::to_string((p.start - day_start) / 60 * kHtmlPixelsPerMinute) +
            "px;height:" + std::to_string(drawn * kHtmlPixelsPerMinute) + "px";
        if (widths[k] > 1) {
          char place[96];
          std::snprintf(place, sizeof place,
                        ";left:calc(10px + (100%% - 10px) * %.4g);width:calc((100%% - 10px) / %u)",
                        static_cast<double>(lanes[k]) / static_cast<double>(widths[k]),
                        static_cast<unsigned>(widths[k]));
          page += place;
        }
        page += "\" data-line=\"" + std::to_string(p.line) + "\" data-channel=\"" +
                Html(s.channels[c]) + "\" data-minutes=\"" + std::to_string(p.minutes) +
                "\" title=\"" + Html(s.files[p.file]) + ":" + std::to_string(p.line) + "\"><b>" +
                Html(p.title) + "</b>" + Clock(p.start) + "\xE2\x80\x93" +
                Clock(p.start + std::int64_t{p.minutes} * 60) + ", " + Length(p.minutes) +
                "</div>\n";
      }
      // The problems' bands on this channel, where they cross the section.
      for (std::size_t k = 0; k < s.findings.size(); ++k) {
        const ScheduleFinding& f = s.findings[k];
        const char* kind = ProblemClass(f.problem);
        const std::int64_t section_end = day_start + bottom * 60;
        if (f.channel != c || *kind == '\0' || f.band_end < day_start ||
            f.band_begin >= section_end)
          continue;
        const std::int64_t begin = std::max(f.band_begin, day_start);
        const std::int64_t end = std::min(f.band_end, section_end);
        const std::int64_t top = (begin - day_start) / 60 * kHtmlPixelsPerMinute;
        const std::int64_t height =
            std::max<std::int64_t>(2, (end - begin) / 60 * kHtmlPixelsPerMinute);
        page += "<div class=\"band " + std::string(kind) + "\" style=\"top:" + std::to_string(top) +
                "px;height:" + std::to_string(height) + "px\" title=\"" +
                Html(s.files[s.finding_files[k]]) + ":" + std::to_string(f.line) + ": " +
                Html(s.finding_texts[k]) + "\"></div>\n";
      }
      page += "</div>\n";
    }
    page += "</div></div>\n</section>\n";
  }

  if (!s.findings.empty()) {
    page += "<section class=\"issues\">\n<h2>Schedule warnings</h2>\n<ol class=\"issues\">\n";
    for (std::size_t k = 0; k < s.findings.size(); ++k)
      page += "<li><code>" + Html(s.files[s.finding_files[k]]) + ":" +
              std::to_string(s.findings[k].line) + "</code> " + Html(s.finding_texts[k]) +
              "</li>\n";
    page += "</ol>\n</section>\n";
  }
  page += "<section class=\"rejected\">\n<h2>Lines the library rejects</h2>\n";
  if (s.rejected.empty()) {
    page += "<p>None.</p>\n";
  } else {
    page += "<ol class=\"rejected\">\n";
    for (const HtmlRejected& r : s.rejected)
      page += "<li><code>" + Html(s.files[r.file]) + ":" + std::to_string(r.line) + "</code> " +
              Html(r.message) + "</li>\n";
    page += "</ol>\n";
  }
  page += "</section>\n";
  if (!s.undrawn.empty()) {
    page += "<section class=\"undrawn\">\n<h2>Records with no place in time</h2>\n<ol>\n";
    for (const HtmlRejected& r : s.undrawn)
      page += "<li><code>" + Html(s.files[r.file]) + ":" + std::to_string(r.line) + "</code> " +
              Html(r.message) + "</li>\n";
    page += "</ol>\n</section>\n";
  }
  page += "</main>\n</body>\n</html>\n";
  return page;
}

int RunShowHtml(const ShowSettings& options, Io& io) {
  HtmlSchedule page;
  Schedule schedule(60, static_cast<std::int64_t>(options.max_gap_minutes) * 60);
  int status = kExitClean;
  bool warned = false;
  const int count = static_cast<int>(options.files.size());
  for (int index = 0; index < count; ++index) {
    InputFile input;
    std::string failure;
    bool ok = false;
    try {
      ListingsFile file;
      if (input.Prepare(options.files[index], &failure) && file.Open(input, false, &failure)) {
        const std::size_t file_index = page.files.size();
        page.files.push_back(SanitizeUtf8(input.name()));
        schedule.BeginFile(input.name());
        ProgressBar bar(io.err, io.progress, io.width, EscapeForTerminal(input.name()), index + 1,
                        count);
        RecordRead read;
        std::string_view fields[7];
        while (file.Next(&read)) {
          for (int k = 0; k < 7; ++k) fields[k] = file.View(read.fields[k]);
          if (!read.is_record) {
            if (status == kExitClean) status = kExitErrors;
            const std::string message = ExplainError(read, fields).message;
            page.rejected.push_back({file_index, read.line, ToUtf8(message, options.encoding)});
            if (!options.quiet) {
              bar.Erase();
              io.err.Printf("%s:%lu: error: %s\n", EscapeForTerminal(input.name()).c_str(),
                            static_cast<unsigned long>(read.line),
                            EscapeForTerminal(message).c_str());
            }
          } else {
            const std::size_t before = schedule.size();
            schedule.AddRecord(read, fields, 4);
            if (schedule.size() != before) {
              const ListingsRecord& r = read.record;
              page.programmes.push_back({file_index, read.line, schedule.ChannelIndex(fields[3]),
                                         ToUtf8(std::string(fields[4]), options.encoding),
                                         LocalSeconds(r.start.wYear, r.start.wMonth, r.start.wDay,
                                                      r.start.wHour, r.start.wMinute),
                                         r.duration, 0});
            } else {
              page.undrawn.push_back({file_index, read.line, NoPlaceInTime(read.record)});
              warned = true;
              if (!options.quiet) {
                bar.Erase();
                io.err.Write(EscapeForTerminal(input.name()) + ":" + std::to_string(read.line) +
                             ": warning: " + page.undrawn.back().message +
                             "; the programme is not drawn\n");
              }
            }
          }
          bar.Update(file.position(), file.size(), file.reads());
        }
        bar.Erase();
        ok = !file.changed();
        if (!ok) failure = "the file changed while it was read (" + file.view_error() + ")";
        schedule.EndFile([&](const ScheduleFinding& f) {
          warned = true;
          page.findings.push_back(f);
          page.finding_files.push_back(file_index);
          page.finding_texts.push_back(ToUtf8(schedule.Describe(f).message, options.encoding));
          if (!options.quiet)
            io.err.Write(EscapeForTerminal(input.name()) + ":" + std::to_string(f.line) +
                         ": warning: " + EscapeForTerminal(schedule.Describe(f).message) + "\n");
        });
      }
    } catch (const std::bad_alloc&) {
      failure = "Couldn't read file: out of memory";
    }
    if (!ok) {
      io.err.Write(EscapeForTerminal(input.name()) + ": error: " + EscapeForTerminal(failure) +
                   "\n");
      status = kExitTrouble;
    }
    input.Close();
  }
  for (std::uint32_t c = 0; c < schedule.channel_count(); ++c)
    page.channels.push_back(ToUtf8(schedule.channel_name(c), options.encoding));
  // Each programme a problem names is marked.
  std::unordered_map<std::uint64_t, std::size_t> at;
  auto key = [](std::size_t file, std::size_t line) {
    return (static_cast<std::uint64_t>(file) << 32) | static_cast<std::uint64_t>(line);
  };
  for (std::size_t i = 0; i < page.programmes.size(); ++i)
    at.emplace(key(page.programmes[i].file, page.programmes[i].line), i);
  for (std::size_t k = 0; k < page.findings.size(); ++k) {
    const ScheduleFinding& f = page.findings[k];
    const std::uint8_t mark = f.problem == ScheduleProblem::kOverlap     ? kMarkOverlap
                              : f.problem == ScheduleProblem::kDuplicate ? kMarkDuplicate
                              : f.problem == ScheduleProblem::kGap       ? kMarkGap
                                                                         : 0;
    for (const std::uint64_t k2 :
         {key(page.finding_files[k], f.line), key(f.other_file, f.other_line)}) {
      auto found = at.find(k2);
      if (found != at.end()) page.programmes[found->second].marks |= mark;
    }
  }
  if (!options.quiet) io.out.Write(RenderHtmlPage(page));
  io.out.Flush();
  if (options.strict && warned && status == kExitClean) status = kExitErrors;
  return status;
}

}  // namespace listings_cli
