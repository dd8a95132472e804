/*
 * Gathers what the files give into one HtmlSchedule and writes it as a page after the last of
 * them. An accepted record goes to the Schedule first; if that takes it, the record also becomes a
 * programme of the page, up to the limit, under the Schedule's channel index. A file's findings
 * arrive at its EndFile. End refuses a page past the limit, or else adds the channel names, marks
 * the programmes the findings name and has RenderHtmlPage draw the result.
 */
#include "formats/html/html_format.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "calendar.h"
#include "formats/html/html_page.h"
#include "schedule.h"
#include "show_options.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

// Why an accepted record is not drawn (the schedule leaves it out too).
std::string NoPlaceInTime(const ListingsRecord& r) {
  char text[96];
  if (r.start.wHour > 23 || r.start.wMinute > 59) {
    // The casts through int16_t show a field of 65535 as -1. Duration is tested next, and a bad
    // date is what remains when neither test holds.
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

class HtmlSink : public ShowSink {
 public:
  HtmlSink(const ShowSettings& settings, Io& io)
      : ShowSink(settings, io),
        max_programmes_(settings.Of<HtmlSettings>(kHtmlFormat).max_programmes),
        schedule_(60, static_cast<std::int64_t>(settings.max_gap_minutes) * 60) {}

  void BeginFile(int, const InputFile& input) override {
    // Read before the push, so it is this file's own index. The Schedule's other_file counts the
    // files in the same order, which MarkProblems relies on.
    file_index_ = page_.files.size();
    page_.files.push_back(SanitizeUtf8(input.name()));
    schedule_.BeginFile(input.name());
  }

  // An accepted record: a block, or one of the records not drawn.
  void Record(int, ListingsFile& file, RecordRead& read) override {
    std::string_view fields[7];
    for (int k = 0; k < 7; ++k) fields[k] = file.View(read.fields[k]);
    // A size that has not grown is how a record the Schedule left out is noticed; size() also
    // counts programmes still waiting for their channel.
    const std::size_t before = schedule_.size();
    schedule_.AddRecord(read, fields, 4);
    if (schedule_.size() != before) {
      // With a limit of 2, the third programme sets past_limit_ to 1. The Schedule has taken it by
      // now, so the warnings still cover it.
      if (page_.programmes.size() >= max_programmes_) {
        ++past_limit_;  // the page is refused: only counted
        return;
      }
      const ListingsRecord& r = read.record;
      // The channel's index is also its place in page_.channels, which End fills in index order.
      // Column 4, given to AddRecord above, is fields[3] here.
      page_.programmes.push_back({file_index_, read.line, schedule_.ChannelIndex(fields[3]),
                                  ToUtf8(std::string(fields[4]), settings_.encoding),
                                  LocalSeconds(r.start.wYear, r.start.wMonth, r.start.wDay,
                                               r.start.wHour, r.start.wMinute),
                                  r.duration, 0});
      return;
    }
    std::string why = NoPlaceInTime(read.record);
    // The count goes on past kHtmlListed while the list stops there, so the page can say how many
    // it leaves out.
    if (page_.undrawn_count++ < kHtmlListed) page_.undrawn.push_back({file_index_, read.line, why});
    Emit(
        {read.line, Severity::kWarning, "not-drawn", why + "; the programme is not drawn", "", ""});
  }

  void Rejected(int pass, ListingsFile& file, RecordRead& read) override {
    const Diagnostic error = Explain(pass, file, read);
    if (page_.rejected_count++ < kHtmlListed)
      page_.rejected.push_back({file_index_, read.line, ToUtf8(error.message, settings_.encoding)});
    Emit(error);
  }

  void EndFile(int, const InputFile&) override {
    schedule_.EndFile([&](const ScheduleFinding& f) {
      const Diagnostic warning = schedule_.Describe(f);
      // Each marks the grid: at most two a programme drawn. A page refused
      // keeps none.
      if (past_limit_ == 0) {
        // These three arrays share one index and must grow together. f.line is a line of the
        // current file, so that file's index is kept beside it.
        page_.findings.push_back(f);
        page_.finding_files.push_back(file_index_);
        page_.finding_texts.push_back(ToUtf8(warning.message, settings_.encoding));
      }
      Emit(warning);
    });
  }

  int End(int status) override {
    // Once past_limit_ is above 0 the kept programmes fill the limit, so the sum exceeds it.
    const std::size_t programmes = page_.programmes.size() + past_limit_;
    if (programmes > max_programmes_) {
      io_.out.Flush();
      io_.err.Printf(
          "listings: error: the page would draw %lu programmes, more than %lu: a browser does "
          "not show a page that large, so none is written; show fewer files, or give "
          "--max-programmes N\n",
          static_cast<unsigned long>(programmes), max_programmes_);
      return kExitTrouble;
    }
    for (std::uint32_t c = 0; c < schedule_.channel_count(); ++c)
      page_.channels.push_back(ToUtf8(schedule_.channel_name(c), settings_.encoding));
    MarkProblems();
    // -q silences diagnostics only: the page is the output.
    io_.out.Write(RenderHtmlPage(page_));
    return ShowSink::End(status);
  }

 private:
  // Each programme a problem names is marked.
  void MarkProblems() {
    std::unordered_map<std::uint64_t, std::size_t> at;
    auto key = [](std::size_t file, std::size_t line) {
      return (static_cast<std::uint64_t>(file) << 32) | static_cast<std::uint64_t>(line);
    };
    for (std::size_t i = 0; i < page_.programmes.size(); ++i)
      at.emplace(key(page_.programmes[i].file, page_.programmes[i].line), i);
    for (std::size_t k = 0; k < page_.findings.size(); ++k) {
      const ScheduleFinding& f = page_.findings[k];
      // A time that goes back has no mark: its 0 leaves the programme's flags as they are.
      const std::uint8_t mark = f.problem == ScheduleProblem::kOverlap     ? kMarkOverlap
                                : f.problem == ScheduleProblem::kDuplicate ? kMarkDuplicate
                                : f.problem == ScheduleProblem::kGap       ? kMarkGap
                                                                           : 0;
      for (const std::uint64_t k2 :
           {key(page_.finding_files[k], f.line), key(f.other_file, f.other_line)}) {
        auto found = at.find(k2);
        if (found != at.end()) page_.programmes[found->second].marks |= mark;
      }
    }
  }

  const unsigned long max_programmes_;
  Schedule schedule_;
  HtmlSchedule page_;
  std::size_t file_index_ = 0;
  std::size_t past_limit_ = 0;
};

bool SetMaxProgrammes(const std::string& value, CommandSettings* s, std::string* error) {
  HtmlSettings& html =
      SettingsOf<ShowSettings>(s).Of<HtmlSettings>(kHtmlFormat, "--max-programmes");
  if (!ParseDigits(value, 9, &html.max_programmes) || html.max_programmes == 0) {
    *error = InvalidArgument(value, "--max-programmes", "a number of programmes from 1");
    return false;
  }
  return true;
}

std::unique_ptr<FormatSettings> MakeSettings() {
  return std::unique_ptr<FormatSettings>(new HtmlSettings());
}

// The entry of null pointers ends the list. The default named in the help is plain text, to be
// kept equal to the initial max_programmes of HtmlSettings.
const OptionSpec kHtmlOptions[] = {
    {"max-programmes", 0, Argument::kRequired, "N",
     "html: draw at most N programmes (default 100000);\n"
     "a page of more is refused",
     SetMaxProgrammes},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

}  // namespace

const ShowFormatSpec kHtmlFormat = {
    "html",
    "one page of the files' schedule, a column\n"
    "a channel and a section a day",
    kHtmlOptions,
    MakeSettings,
    MakeSink<HtmlSink>,
};

}  // namespace listings_cli
