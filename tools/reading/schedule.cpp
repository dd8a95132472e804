/*
 * Gathers the programmes of one or more files and finds those that overlap, repeat, leave a long
 * gap or start earlier than the one before them on their channel. BeginFile must come first, since
 * each programme is stored under the index of the file opened last. Steps back in time are noticed
 * as programmes are added; the other problems need the sorted whole and wait for EndFile, which
 * hands out the findings and fills the counts that Notes reads. Programmes and channels stay from
 * file to file, so a later file is also held against the earlier ones, while findings and counts
 * start afresh.
 */
#include "reading/schedule.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "xmltv/xmltv_time.h"

namespace listings_cli {

namespace {

// FNV-1a over the title's bytes: two titles alike in 64 bits are taken as
// the same title, and only beside the same channel and start.
std::uint64_t Hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : text) {
    // A plain char may be signed; without the cast a byte above 0x7F would be sign-extended and
    // change the upper bits of the hash as well.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// "30 minutes", "1 minute", "45 seconds", "1 hour 5 minutes".
std::string Span(std::int64_t seconds) {
  auto unit = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // Whole minutes are given as minutes and anything else in seconds: 120 gives "2 minutes", 90
  // gives "90 seconds" and 3900 gives "65 minutes".
  if (seconds % 60 != 0) return unit(seconds, "second", "seconds");
  return unit(seconds / 60, "minute", "minutes");
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// A `max_gap_seconds` of 0 or less turns the search for gaps off.
Schedule::Schedule(std::int64_t unit_seconds, std::int64_t max_gap_seconds)
    : unit_(unit_seconds), max_gap_(max_gap_seconds) {
  // What the schedule costs a programme (docs/performance.md has the measure).
  static_assert(sizeof(Entry) == 32, "a programme of the schedule takes 32 bytes");
}

// Channels are numbered from 0 in the order they are first seen, and names must match byte for
// byte. The name list and `last_` grow together here, so that one index serves both; adding to one
// alone would break every later lookup.
std::uint32_t Schedule::ChannelIndex(std::string_view channel) {
  // Lines of one channel mostly come together.
  if (recent_ < channel_names_.size() && channel_names_[recent_] == channel) return recent_;
  auto found = channels_.find(std::string(channel));
  if (found != channels_.end()) return recent_ = found->second;
  const auto index = static_cast<std::uint32_t>(channel_names_.size());
  recent_ = index;
  channels_.emplace(std::string(channel), index);
  channel_names_.emplace_back(channel);
  last_.emplace_back();
  return index;
}

void Schedule::BeginFile(const std::string& name) {
  files_.push_back(name);
  findings_.clear();
  // The counts are for one file only, but `entries_`, the channels and `last_` are kept on
  // purpose. Entries left in `last_` by an earlier file do no harm, as Add compares the file index
  // first.
  for (Group& g : groups_) g = Group{};
  duplicates_of_file_.assign(files_.size(), Group{});
}

void Schedule::Add(std::size_t line, std::string_view channel, std::string_view title,
                   std::int64_t start, std::int32_t length) {
  const std::uint32_t index = ChannelIndex(channel);
  Entry e{start,  Hash(title),
          length, static_cast<std::uint32_t>(line),
          index,  static_cast<std::uint32_t>(files_.size() - 1)};
  // The comparison is with the programme read just before on this channel, not with the latest
  // start so far. Starts of 10:00, 09:00 and 09:30 give one finding, for 09:00.
  Last& last = last_[index];
  if (last.file == e.file && start < last.start) {
    // The title's hash is not kept in `last_`; 0 will do, because Report does not look at it.
    Entry before{last.start, 0, last.length, last.line, index, e.file};
    Report(ScheduleProblem::kTimeGoesBack, e, before, start, last.start);
  }
  last = Last{e.file, e.line, start, length};
  entries_.push_back(e);
}

void Schedule::AddRecord(const RecordRead& read, const std::string_view* fields,
                         int channel_column) {
  const ListingsRecord& r = read.record;
  const unsigned hour = r.start.wHour, minute = r.start.wMinute;
  // A record without a real date and time or a positive length has no place in the schedule. It is
  // left out without a finding and does not become the programme the next one is compared with.
  if (hour > 23 || minute > 59 || r.duration <= 0 ||
      !IsCalendarDate(r.start.wDay, r.start.wMonth, r.start.wYear))
    return;
  // `channel_column` counts from 1, while the texts are indexed from 0; the title is the fifth
  // column.
  Add(read.line, fields[channel_column - 1], fields[4],
      LocalSeconds(r.start.wYear, r.start.wMonth, r.start.wDay, hour, minute), r.duration);
}

// The band is the stretch of time the problem covers: the shared part of an overlap, the empty
// part of a gap, or the distance between the two starts when time goes back.
void Schedule::Report(ScheduleProblem problem, const Entry& reported, const Entry& other,
                      std::int64_t band_begin, std::int64_t band_end) {
  findings_.push_back({problem, reported.channel, reported.line, reported.start, Stop(reported),
                       other.file, other.line, other.start, Stop(other), band_begin, band_end});
}

// Call once after the file's last programme. Findings reach `found` in line order, and the
// reference it gets is good only during the call, as the list is emptied afterwards. `line_of`,
// when given, turns the stored line numbers into the ones to report.
void Schedule::EndFile(const std::function<void(const ScheduleFinding&)>& found,
                       const std::function<std::size_t(std::size_t)>& line_of, bool more_files) {
  const auto current = static_cast<std::uint32_t>(files_.size() - 1);
  // File and line break ties, so programmes with equal starts stand in the order read and the
  // search for a copy meets the earliest first.
  auto order = [](const Entry& a, const Entry& b) {
    return std::tie(a.channel, a.start, a.file, a.line) <
           std::tie(b.channel, b.start, b.file, b.line);
  };
  // In place: a merge with the earlier files' part would want a buffer as
  // large as the schedule.
  std::sort(entries_.begin(), entries_.end(), order);

  // Of two programmes, the one read later is reported. The current file has the highest index, so
  // a pair with one member in it is always reported there, and a pair wholly in earlier files is
  // not told again.
  auto later = [](const Entry& a, const Entry& b) {
    return std::tie(a.file, a.line) > std::tie(b.file, b.line);
  };
  std::size_t i = 0;
  while (i < entries_.size()) {
    const std::uint32_t channel = entries_[i].channel;
    std::size_t latest = i;  // the programme that ends last so far
    std::size_t same_start = i;
    for (std::size_t k = i + 1; k < entries_.size() && entries_[k].channel == channel; ++k) {
      const Entry& e = entries_[k];
      if (e.start != entries_[same_start].start) same_start = k;
      // A duplicate of an earlier programme with the same start and title:
      // the earlier in the order read, so that each copy is told once.
      std::size_t copy = k;
      // `copy == k` means that none has been found. Only programmes with the same start are
      // searched, from `same_start` up to this one.
      for (std::size_t j = same_start; j < k && copy == k; ++j)
        if (entries_[j].title == e.title) copy = j;
      // The comparison is with the programme that ends last, not the neighbour in the sort. After
      // 10:00 to 12:00 and 10:30 to 11:00, one from 11:30 to 12:30 overlaps the first by 30
      // minutes, though the second is long over.
      const Entry& before = entries_[latest];
      // A copy is told as a duplicate only, never as an overlap too.
      if (copy != k) {
        if (e.file == current) {
          const Entry& first = entries_[copy];
          Report(ScheduleProblem::kDuplicate, e, first, e.start, std::min(Stop(e), Stop(first)));
        }
      } else if (e.start < Stop(before)) {
        const Entry& reported = later(e, before) ? e : before;
        const Entry& other = later(e, before) ? before : e;
        if (reported.file == current)
          Report(ScheduleProblem::kOverlap, reported, other, e.start,
                 std::min(Stop(e), Stop(before)));
      } else if (max_gap_ > 0 && e.start - Stop(before) > max_gap_) {
        const Entry& reported = later(e, before) ? e : before;
        const Entry& other = later(e, before) ? before : e;
        if (reported.file == current)
          Report(ScheduleProblem::kGap, reported, other, Stop(before), e.start);
      }
      // Copies come here as well: one that runs longer than the first moves the end that later
      // programmes are held against.
      if (Stop(e) > Stop(before)) latest = k;
    }
    i = i + 1;
    while (i < entries_.size() && entries_[i].channel == channel) ++i;
  }
  // Lines are translated only now, because the sort and `later` compare the numbers as they were
  // added. Lines of earlier files were translated at the end of their own file and must not go
  // through `line_of` again.
  if (line_of) {
    for (ScheduleFinding& f : findings_) {
      f.line = line_of(f.line);
      if (f.other_file == current) f.other_line = line_of(f.other_line);
    }
    if (more_files)
      for (Entry& e : entries_)
        if (e.file == current) e.line = static_cast<std::uint32_t>(line_of(e.line));
  }
  // Stable, so that several findings on one line keep the order in which they were made.
  std::stable_sort(
      findings_.begin(), findings_.end(),
      [](const ScheduleFinding& a, const ScheduleFinding& b) { return a.line < b.line; });
  for (const ScheduleFinding& f : findings_) {
    Group& g = groups_[static_cast<int>(f.problem)];
    // The findings are in line order by now, so the first one counted has the lowest line.
    if (g.count++ == 0) g.first = f.line;
    if (f.problem == ScheduleProblem::kDuplicate) {
      Group& d = duplicates_of_file_[f.other_file];
      if (d.count++ == 0) d.first = f.line;
    }
    found(f);
  }
  findings_.clear();
  findings_.shrink_to_fit();
}

std::string Schedule::Time(std::int64_t t) const {
  if (time_text_) return time_text_(t);
  char xmltv[32];
  FormatXmltvTime(t, "", xmltv);
  std::string text = std::string(xmltv, 4) + "-" + std::string(xmltv + 4, 2) + "-" +
                     std::string(xmltv + 6, 2) + " " + std::string(xmltv + 8, 2) + ":" +
                     std::string(xmltv + 10, 2);
  // Seconds are shown only when they are not zero: 20190331060000 gives "2019-03-31 06:00", and
  // 20190331060030 ends in "06:00:30".
  if (xmltv[12] != '0' || xmltv[13] != '0') text += ":" + std::string(xmltv + 12, 2);
  return text;
}

// "2019-03-31 06:00 to 07:00": the stop's date only when it is another day.
std::string Schedule::Interval(std::int64_t start, std::int64_t stop) const {
  const std::string from = Time(start);
  std::string to = Time(stop);
  // Eleven characters are the date and the space after it. The size checks are for texts from
  // `time_text_`, which may be shorter.
  if (from.size() > 11 && to.size() > 11 && from.compare(0, 11, to, 0, 11) == 0) to.erase(0, 11);
  return from + " to " + to;
}

std::string Schedule::Where(std::size_t file, std::size_t line) const {
  std::string where = "line " + std::to_string(line);
  // The file opened last goes unnamed, so a finding has to be described before the next BeginFile.
  if (file + 1 != files_.size()) where += " of " + files_[file];
  return where;
}

Diagnostic Schedule::Describe(const ScheduleFinding& f) const {
  Diagnostic d{f.line, Severity::kWarning, "", "", "", ""};
  const std::string other = Where(f.other_file, f.other_line);
  const std::string& channel = channel_names_[f.channel];
  switch (f.problem) {
    case ScheduleProblem::kOverlap:
      d.code = "overlap";
      d.message = "programme from " + Interval(f.start, f.stop) + " overlaps the one on " + other +
                  " (" + Interval(f.other_start, f.other_stop) + ") on \"" + channel + "\" by " +
                  Span(f.band_end - f.band_begin);
      break;
    case ScheduleProblem::kDuplicate:
      d.code = "duplicate-programme";
      d.message = "the same programme as " + other + ": \"" + channel + "\" at " + Time(f.start) +
                  " with the same title";
      break;
    case ScheduleProblem::kTimeGoesBack:
      d.code = "time-goes-back";
      d.message = "starts at " + Time(f.start) + ", earlier than " + other + " before it on \"" +
                  channel + "\", which starts at " + Time(f.other_start);
      break;
    case ScheduleProblem::kGap:
      d.code = "gap";
      d.message = "gap of " + Span(f.band_end - f.band_begin) + " on \"" + channel + "\" from " +
                  Interval(f.band_begin, f.band_end) + ", between this programme and " +
                  "the one on " + other;
      break;
  }
  return d;
}

void Schedule::Notes(DiagnosticList* out) const {
  const Group& back = groups_[static_cast<int>(ScheduleProblem::kTimeGoesBack)];
  // A single case has been told by its own finding; a note sums up two or more.
  if (back.count > 1) {
    Diagnostic& d = out->Add(0, Severity::kNote, "times-go-back");
    d.message = Count(back.count, "line", "lines") + " (the first is line " +
                std::to_string(back.first) +
                ") start earlier than the line before them on their channel: the file is not in "
                "time order, or holds two schedules one after the other";
  }
  // One note for each file whose programmes are repeated, the current file included.
  for (std::size_t file = 0; file < duplicates_of_file_.size(); ++file) {
    const Group& g = duplicates_of_file_[file];
    if (g.count < 2) continue;
    Diagnostic& d = out->Add(0, Severity::kNote, "duplicate-programmes");
    d.message =
        Count(g.count, "programme", "programmes") + " (the first is line " +
        std::to_string(g.first) + ") repeat programmes " +
        (file + 1 == files_.size() ? std::string("earlier in the file") : "of " + files_[file]) +
        ": a guide shows each of them twice; give each programme once";
  }
  const Group& overlaps = groups_[static_cast<int>(ScheduleProblem::kOverlap)];
  if (overlaps.count > 1) {
    Diagnostic& d = out->Add(0, Severity::kNote, "overlaps");
    d.message = Count(overlaps.count, "programme", "programmes") + " (the first is line " +
                std::to_string(overlaps.first) +
                ") overlap another on their channel: a guide shows only one of each pair";
  }
  const Group& gaps = groups_[static_cast<int>(ScheduleProblem::kGap)];
  if (gaps.count > 1) {
    Diagnostic& d = out->Add(0, Severity::kNote, "gaps");
    d.message = Count(gaps.count, "gap", "gaps") + " (the first at line " +
                std::to_string(gaps.first) + ") longer than --max-gap on their channels";
  }
}

}  // namespace listings_cli
