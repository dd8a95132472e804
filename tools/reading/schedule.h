// The schedule: every good record of every file given, per channel, ordered
// by start, and the checks that need more than one record: overlaps,
// duplicates, times that go back and gaps. check, the XMLTV export and the
// HTML page feed it the same way, so they give the same warnings.
//
// Memory grows with the programmes only here: 32 bytes each (a titles' hash
// stands for the title), held in a deque so that growing never copies it.
#ifndef LISTINGS_TOOLS_SCHEDULE_H
#define LISTINGS_TOOLS_SCHEDULE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reading/lint.h"
#include "reading/listings_file.h"

namespace listings_cli {

enum class ScheduleProblem : std::uint8_t { kOverlap, kDuplicate, kTimeGoesBack, kGap };

// One problem between two programmes of a channel. It is reported on the line
// read later of the two (`line` in the current file); `other_*` is the other.
struct ScheduleFinding {
  ScheduleProblem problem;
  std::uint32_t channel;
  std::size_t line;
  std::int64_t start;  // the reported programme
  std::int64_t stop;
  std::size_t other_file;  // index of the file, in the order given
  std::size_t other_line;
  std::int64_t other_start;
  std::int64_t other_stop;
  std::int64_t band_begin;  // the time the problem covers, for the page
  std::int64_t band_end;
};

class Schedule {
 public:
  // Lengths are counted in units of `unit_seconds` (60: minutes);
  // `max_gap_seconds` 0 checks no gap.
  Schedule(std::int64_t unit_seconds, std::int64_t max_gap_seconds);

  // How a time of the schedule's clock is written in messages; by default
  // the clock is the files' own, "2019-03-31 06:00".
  void SetTimeText(std::function<std::string(std::int64_t)> text) { time_text_ = std::move(text); }

  // The next file, named `name` in messages about it from later files.
  void BeginFile(const std::string& name);
  // A good programme of the current file: `start` in seconds on the
  // schedule's clock, `length` (> 0) in units.
  void Add(std::size_t line, std::string_view channel, std::string_view title, std::int64_t start,
           std::int32_t length);
  // Adds an accepted record the way check reads one (channel in column
  // `channel_column`, title in column 5, the files' own clock); a record
  // with no place in time (hour 24, a date not in the calendar, a length not
  // above 0) is left out, as its own warnings say.
  void AddRecord(const RecordRead& read, const std::string_view* fields, int channel_column);
  // The problems the current file adds to the files before it, by line.
  // Where Add was given other positions than lines (the export gives the
  // library's offsets, and reads the file's lines only when needed),
  // `line_of` turns one of the current file's into its line; with
  // `more_files` every one is turned, as later files may name them.
  void EndFile(const std::function<void(const ScheduleFinding&)>& found,
               const std::function<std::size_t(std::size_t)>& line_of = {},
               bool more_files = false);
  // The warning for a finding, and the notes for causes that repeat.
  Diagnostic Describe(const ScheduleFinding& f) const;
  void Notes(DiagnosticList* out) const;

  std::size_t size() const { return entries_.size(); }
  std::size_t channel_count() const { return channel_names_.size(); }
  const std::string& channel_name(std::uint32_t channel) const { return channel_names_[channel]; }
  // The channel's index, adding it when new.
  std::uint32_t ChannelIndex(std::string_view channel);

 private:
  struct Entry {
    std::int64_t start;
    std::uint64_t title;  // hash of the title's bytes
    std::int32_t length;
    std::uint32_t line;
    std::uint32_t channel;
    std::uint32_t file;
  };
  struct Last {  // the channel's previous line in the current file
    std::uint32_t file = UINT32_MAX;
    std::uint32_t line = 0;
    std::int64_t start = 0;
    std::int32_t length = 0;
  };
  std::int64_t Stop(const Entry& e) const { return e.start + e.length * unit_; }
  void Report(ScheduleProblem problem, const Entry& reported, const Entry& other,
              std::int64_t band_begin, std::int64_t band_end);
  std::string Where(std::size_t file, std::size_t line) const;
  std::string Time(std::int64_t t) const;
  std::string Interval(std::int64_t start, std::int64_t stop) const;

  std::int64_t unit_;
  std::int64_t max_gap_;
  std::function<std::string(std::int64_t)> time_text_;
  std::deque<Entry> entries_;
  std::unordered_map<std::string, std::uint32_t> channels_;
  std::vector<std::string> channel_names_;
  std::uint32_t recent_ = 0;  // the channel found last
  std::vector<Last> last_;
  std::vector<std::string> files_;
  std::vector<ScheduleFinding> findings_;  // of the current file
  // What the notes count, for the current file.
  struct Group {
    std::size_t count = 0;
    std::size_t first = 0;
  };
  Group groups_[4];
  std::vector<Group> duplicates_of_file_;  // duplicates, by the other's file
};

}  // namespace listings_cli

#endif
