/*
 * Collects programmes in one run per channel, kept across files, and reports duplicates, overlaps,
 * gaps and starts that go back in time. For each file BeginFile comes first, since Add stamps
 * every entry with the newest file, then the Add calls, then EndFile, which sorts and walks the
 * runs and hands out findings in line order. Findings are held as indexes into the runs until they
 * are expanded, so no run may change in between. Notes and Describe belong after EndFile and
 * before the next BeginFile, which resets the counts and makes another file the current one.
 */
#include "schedule_reference.h"

#include <algorithm>
#include <cstdio>

#include "byte_hash.h"
#include "calendar.h"
#include "library_rules.h"

namespace listings_reference {

using namespace listings_cli;

namespace {

// Two titles alike in the 32 bits of their hash are taken as the same
// title, and only beside the same channel and start.
std::uint32_t Hash(std::string_view text) {
  return HashBytes(text);
}

// "30 minutes", "1 minute", "45 seconds".
std::string Span(std::int64_t seconds) {
  auto unit = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // Any remainder keeps the whole span in seconds: 90 gives "90 seconds", 3600 gives "60 minutes".
  if (seconds % 60 != 0) return unit(seconds, "second", "seconds");
  return unit(seconds / 60, "minute", "minutes");
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// A length counts units of unit_seconds: with 60, a length of 30 lasts 1800 seconds. A
// max_gap_seconds of 0 turns the search for gaps off.
Schedule::Schedule(std::int64_t unit_seconds, std::int64_t max_gap_seconds)
    : unit_(unit_seconds), max_gap_(max_gap_seconds) {
  // What the schedule costs a programme (docs/performance.md has the measure).
  static_assert(sizeof(Entry) == 20, "a programme of the schedule takes 20 bytes");
  static_assert(sizeof(Found) == 20, "a problem found takes 20 bytes");
}

// Gives the channel's index, adding the channel when it is new. The names, last_ and runs_ grow
// together here, so one index serves all three.
std::uint32_t Schedule::ChannelIndex(std::string_view channel) {
  // Lines of one channel mostly come together.
  if (recent_ < channel_names_.size() && channel_names_[recent_] == channel) return recent_;
  auto found = channels_.find(channel);
  if (found != channels_.end()) return recent_ = found->second;
  const auto index = static_cast<std::uint32_t>(channel_names_.size());
  recent_ = index;
  channel_names_.emplace_back(channel);
  // The key comes from the stored name, not from the caller's text, which need not outlive the
  // call.
  channels_.emplace(channel_names_.back(), index);
  last_.emplace_back();
  runs_.emplace_back();
  return index;
}

void Schedule::BeginFile(const std::string& name) {
  files_.push_back(name);
  found_.clear();
  back_.clear();
  for (Group& g : groups_) g = Group{};
  // One group per file so far, the current one included, because a programme may repeat one from
  // any of them.
  duplicates_of_file_.assign(files_.size(), Group{});
}

void Schedule::Add(std::size_t line, std::string_view channel, std::string_view title,
                   std::int64_t start, std::int32_t length) {
  // Outside 1932 to 2068 is no time the library gives.
  const std::int64_t since = start - kEpoch;
  // Start and line are stored in 32 bits, so what doesn't fit is dropped before the casts below. A
  // dropped programme leaves no trace: it makes no channel and isn't compared with the next line.
  if (since < INT32_MIN || since > INT32_MAX || length <= 0 || line > UINT32_MAX) return;
  const std::uint32_t index = ChannelIndex(channel);
  const Entry e{static_cast<std::int32_t>(since), length, static_cast<std::uint32_t>(line),
                static_cast<std::uint32_t>(files_.size() - 1), Hash(title)};
  // Compares only with the line before on the same channel and in the same file; an equal start is
  // not going back. The last line is replaced even when it went back, so starts of 10:00, 9:00,
  // 9:30 give one finding, for 9:00.
  Last& last = last_[index];
  if (last.file == e.file && e.start < last.start)
    back_.push_back({e.line, last.line, index, e.start, last.start, last.length});
  last = Last{e.file, e.line, e.start, e.length};
  runs_[index].push_back(e);
  ++size_;
}

void Schedule::AddRecord(const RecordRead& read, const std::string_view* fields,
                         int channel_column) {
  const ListingsRecord& r = read.record;
  const unsigned hour = r.start.wHour, minute = r.start.wMinute;
  // The time and date are checked before LocalSeconds turns them into a number; a record that
  // fails is skipped without a finding.
  if (hour > 23 || minute > 59 || r.duration <= 0 ||
      !IsCalendarDate(r.start.wDay, r.start.wMonth, r.start.wYear))
    return;
  // channel_column counts from 1, the fields from 0.
  Add(read.line, fields[channel_column - 1], fields[4],
      LocalSeconds(r.start.wYear, r.start.wMonth, r.start.wDay, hour, minute), r.duration);
}

// Takes the line from the Found, not from the run's entry: when positions are in use the Found
// already holds a line, while entries of the current file still hold positions.
ScheduleFinding Schedule::Expand(const Found& f) const {
  const Entry& r = runs_[f.channel][f.reported];
  const Entry& o = runs_[f.channel][f.other];
  // The reported programme is the one read later, which may well start earlier, so the two are put
  // in time order before the band is measured.
  const Entry& first = r.start <= o.start ? r : o;
  const Entry& second = r.start <= o.start ? o : r;
  ScheduleFinding out{f.problem, f.channel, f.line, Start(r.start),
                      Stop(r),   o.file,    o.line, Start(o.start),
                      Stop(o),   0,         0};
  if (f.problem == ScheduleProblem::kGap) {
    out.band_begin = Stop(first);
    out.band_end = Start(second.start);
  } else {
    // The band runs from the later start to the earlier stop: 10:00 to 11:00 against 10:30 to
    // 12:00 gives 10:30 to 11:00.
    out.band_begin = Start(second.start);
    out.band_end = std::min(Stop(r), Stop(o));
  }
  return out;
}

// A Back keeps no length for the line that went back, so its stop is given as its start. The band
// spans the step back, from this start to the earlier line's.
ScheduleFinding Schedule::Expand(const Back& b) const {
  const auto file = files_.size() - 1;
  const std::int64_t start = Start(b.start), other = Start(b.other_start);
  return {
      ScheduleProblem::kTimeGoesBack, b.channel, b.line, start, start, file, b.other_line, other,
      other + b.other_length * unit_, start,     other};
}

std::uint64_t Schedule::ReadOrder(const Entry& e) {
  return (static_cast<std::uint64_t>(e.file) << 32) | e.line;
}

bool Schedule::InRunOrder(const Entry& a, const Entry& b) {
  // Equal starts stay in the order read, which lets FindInRun take the first match as the earliest
  // copy.
  return a.start != b.start ? a.start < b.start : ReadOrder(a) < ReadOrder(b);
}

bool Schedule::ByLine(const Found& a, const Found& b) {
  if (a.line != b.line) return a.line < b.line;
  if (a.problem != b.problem) return a.problem < b.problem;
  return a.other < b.other;
}

// When line_of is given, entries carry positions until the findings are out, and only then become
// lines. Without more_files that last step is skipped, as no later file will name them.
void Schedule::EndFile(const std::function<void(const ScheduleFinding&)>& found,
                       const std::function<std::size_t(std::size_t)>& line_of, bool more_files) {
  const auto current = static_cast<std::uint32_t>(files_.size() - 1);
  // The findings come a run a channel, each mostly in the order of lines.
  std::vector<std::size_t> found_runs(1, 0);
  const std::size_t channels = channel_names_.size();
  for (std::size_t c = 0; c < channels; ++c) {
    FindInRun(static_cast<std::uint32_t>(c), current);
    // found_runs holds the boundaries between channels in found_. A channel without findings adds
    // none, so no run is empty and the merge can read each run's head unchecked.
    if (found_.size() != found_runs.back()) found_runs.push_back(found_.size());
  }
  // Must come before the sort: several positions may fall on one line, and findings on one line
  // are ordered by problem.
  if (line_of) LinesFromPositions(line_of);
  SortByLine(found_runs);
  GiveInLineOrder(found_runs, current, found, line_of);
  found_.release();
  back_.clear();
  back_.shrink_to_fit();
  // Later files name this one's programmes by their lines.
  if (line_of && more_files)
    for (std::size_t c = 0; c < channels; ++c)
      for (Entry& e : runs_[c])
        if (e.file == current) e.line = static_cast<std::uint32_t>(line_of(e.line));
}

// Walks the channel's whole run, older files included, and tells at most one problem for each
// programme it reaches. Each is compared with the one that ends last so far, not with its
// neighbour: after 10:00 to 12:00 and 10:30 to 11:00, a start at 11:30 still overlaps the first.
void Schedule::FindInRun(std::uint32_t channel, std::uint32_t current) {
  Pod<Entry>& run = runs_[channel];
  // A file in time order needs no sort.
  if (!std::is_sorted(run.begin(), run.end(), InRunOrder))
    std::sort(run.begin(), run.end(), InRunOrder);
  auto report = [&](ScheduleProblem problem, std::size_t x, std::size_t y) {
    // Told once, on the line read later of the two, when its file ends.
    const bool x_later = ReadOrder(run[x]) > ReadOrder(run[y]);
    const std::size_t reported = x_later ? x : y, other = x_later ? y : x;
    // A pair whose later line belongs to an older file was handled when that file ended.
    if (run[reported].file != current) return;
    found_.push_back({run[reported].line, channel, static_cast<std::uint32_t>(reported),
                      static_cast<std::uint32_t>(other), problem});
  };
  const std::size_t end = run.size();
  std::size_t latest = 0;  // the programme that ends last so far
  std::size_t same_start = 0;
  for (std::size_t k = 1; k < end; ++k) {
    const Entry& e = run[k];
    if (e.start != run[same_start].start) same_start = k;
    // A duplicate of an earlier programme with the same start and title:
    // the earlier in the order read, so that each copy is told once.
    std::size_t copy = k;
    // Stops at the first match, so with titles x, y, x, x at one start both later copies name the
    // first x.
    for (std::size_t j = same_start; j < k && copy == k; ++j)
      if (run[j].title == e.title) copy = j;
    const std::int64_t before_stop = Stop(run[latest]);
    // A copy is told only as a duplicate, though it nearly always overlaps too. A start equal to
    // the latest stop is neither overlap nor gap, and a gap of exactly max_gap_ is allowed.
    if (copy != k) {
      report(ScheduleProblem::kDuplicate, k, copy);
    } else if (Start(e.start) < before_stop) {
      report(ScheduleProblem::kOverlap, k, latest);
    } else if (max_gap_ > 0 && Start(e.start) - before_stop > max_gap_) {
      report(ScheduleProblem::kGap, k, latest);
    }
    // Duplicates count here as well: a longer copy moves the end. On equal stops the earlier
    // programme stays.
    if (Stop(e) > before_stop) latest = k;
  }
}

void Schedule::LinesFromPositions(const std::function<std::size_t(std::size_t)>& line_of) {
  for (Found& f : found_) f.line = static_cast<std::uint32_t>(line_of(f.line));
  for (Back& b : back_) {
    b.line = static_cast<std::uint32_t>(line_of(b.line));
    b.other_line = static_cast<std::uint32_t>(line_of(b.other_line));
  }
}

// Sorts each channel's stretch on its own, leaving the boundaries valid for the merge. With no
// findings there is a single boundary and the loop does nothing.
void Schedule::SortByLine(const std::vector<std::size_t>& found_runs) {
  for (std::size_t r = 0; r + 1 < found_runs.size(); ++r) {
    Found* first = found_.begin() + found_runs[r];
    Found* last = found_.begin() + found_runs[r + 1];
    if (!std::is_sorted(first, last, ByLine)) std::sort(first, last, ByLine);
  }
  std::sort(back_.begin(), back_.end(),
            [](const Back& a, const Back& b) { return a.line < b.line; });
}

// The runs merged by line, the lines that go back first on a line; each
// finding is expanded as it is given.
void Schedule::GiveInLineOrder(const std::vector<std::size_t>& found_runs, std::uint32_t current,
                               const std::function<void(const ScheduleFinding&)>& found,
                               const std::function<std::size_t(std::size_t)>& line_of) {
  // The next finding to give in each run; the last boundary is only an end, so it is left out.
  std::vector<std::size_t> heads(found_runs.begin(), found_runs.end() - 1);
  auto head_after = [&](std::size_t a, std::size_t b) {  // for a heap of runs
    // The arguments are swapped because the standard heap keeps its greatest element in front, and
    // here the smallest line is wanted.
    return ByLine(found_[heads[b]], found_[heads[a]]);
  };
  std::vector<std::size_t> heap;
  for (std::size_t r = 0; r < heads.size(); ++r) heap.push_back(r);
  std::make_heap(heap.begin(), heap.end(), head_after);
  std::size_t b = 0;
  while (!heap.empty() || b < back_.size()) {
    ScheduleFinding next;
    if (b < back_.size() && (heap.empty() || back_[b].line <= found_[heads[heap.front()]].line)) {
      next = Expand(back_[b++]);
    } else {
      // The run is taken out of the heap before its head moves on; changing the head while it is
      // inside would break the heap's order. It goes back in only if findings are left.
      std::pop_heap(heap.begin(), heap.end(), head_after);
      const std::size_t r = heap.back();
      next = Expand(found_[heads[r]++]);
      if (heads[r] == found_runs[r + 1]) {
        heap.pop_back();
      } else {
        std::push_heap(heap.begin(), heap.end(), head_after);
      }
      // Only lines of the current file are still positions; those of older files were converted
      // when their file ended.
      if (line_of && next.other_file == current) next.other_line = line_of(next.other_line);
    }
    CountForNotes(next);
    found(next);
  }
}

void Schedule::CountForNotes(const ScheduleFinding& f) {
  Group& g = groups_[static_cast<int>(f.problem)];
  // Findings arrive in line order, so the first one counted has the lowest line.
  if (g.count++ == 0) g.first = f.line;
  if (f.problem == ScheduleProblem::kDuplicate) {
    Group& d = duplicates_of_file_[f.other_file];
    if (d.count++ == 0) d.first = f.line;
  }
}

// "2019-03-31 06:00", with ":SS" when the seconds are not 0. Built in one
// buffer: a file with a problem on every line asks for millions.
void Schedule::AppendTime(std::int64_t t, std::string* out) const {
  // When set, time_text_ replaces the built-in format, so callers can't count on a fixed width.
  if (time_text_) {
    *out += time_text_(t);
    return;
  }
  std::int64_t days, year;
  unsigned second, month, day;
  SplitSeconds(t, &days, &second);
  CivilFromDays(days, &year, &month, &day);
  char text[20];
  // Writes digits from the right and pads with zeros: 3 in width 2 becomes "03".
  auto put = [&text](int at, unsigned value, int width) {
    for (int i = at + width - 1; i >= at; --i, value /= 10)
      text[i] = static_cast<char>('0' + value % 10);
  };
  put(0, static_cast<unsigned>(year), 4);
  text[4] = '-';
  put(5, month, 2);
  text[7] = '-';
  put(8, day, 2);
  text[10] = ' ';
  put(11, second / 3600, 2);
  text[13] = ':';
  put(14, second / 60 % 60, 2);
  text[16] = ':';
  put(17, second % 60, 2);
  out->append(text, second % 60 != 0 ? 19 : 16);
}

// "2019-03-31 06:00 to 07:00": the stop's date only when it is another day.
void Schedule::AppendInterval(std::int64_t start, std::int64_t stop, std::string* out) const {
  // The buffer may already hold part of a message, so both times are found by their offsets in it.
  const std::size_t from = out->size();
  AppendTime(start, out);
  const std::size_t from_size = out->size() - from;
  out->append(" to ");
  // The date is cut only if both texts are longer than 11 characters and begin alike; 23:30 to
  // 00:30 the next day keeps both dates.
  const std::size_t to = out->size();
  AppendTime(stop, out);
  // "YYYY-MM-DD " alike: the stop shows only its time.
  if (from_size > 11 && out->size() - to > 11 && out->compare(from, 11, *out, to, 11) == 0)
    out->erase(to, 11);
}

void Schedule::AppendWhere(std::size_t file, std::size_t line, std::string* out) const {
  out->append("line ");
  out->append(std::to_string(line));
  if (file + 1 != files_.size()) {
    out->append(" of ");
    out->append(files_[file]);
  }
}

Diagnostic Schedule::Describe(const ScheduleFinding& f) const {
  Diagnostic d{f.line, Severity::kWarning, "", "", "", ""};
  std::string& m = d.message;
  m.reserve(160);
  const std::string& channel = channel_names_[f.channel];
  switch (f.problem) {
    case ScheduleProblem::kOverlap:
      d.code = "overlap";
      m += "programme from ";
      AppendInterval(f.start, f.stop, &m);
      m += " overlaps the one on ";
      AppendWhere(f.other_file, f.other_line, &m);
      m += " (";
      AppendInterval(f.other_start, f.other_stop, &m);
      m += ") on \"" + channel + "\" by " + Span(f.band_end - f.band_begin);
      break;
    case ScheduleProblem::kDuplicate:
      d.code = "duplicate-programme";
      m += "the same programme as ";
      AppendWhere(f.other_file, f.other_line, &m);
      m += ": \"" + channel + "\" at ";
      AppendTime(f.start, &m);
      m += " with the same title";
      break;
    case ScheduleProblem::kTimeGoesBack:
      d.code = "time-goes-back";
      m += "starts at ";
      AppendTime(f.start, &m);
      m += ", earlier than ";
      AppendWhere(f.other_file, f.other_line, &m);
      m += " before it on \"" + channel + "\", which starts at ";
      AppendTime(f.other_start, &m);
      break;
    case ScheduleProblem::kGap:
      d.code = "gap";
      m += "gap of " + Span(f.band_end - f.band_begin) + " on \"" + channel + "\" from ";
      AppendInterval(f.band_begin, f.band_end, &m);
      m += ", between this programme and the one on ";
      AppendWhere(f.other_file, f.other_line, &m);
      break;
  }
  return d;
}

void Schedule::Notes(DiagnosticList* out) const {
  const Group& back = groups_[static_cast<int>(ScheduleProblem::kTimeGoesBack)];
  if (back.count > 1) {
    Diagnostic& d = out->Add(0, Severity::kNote, "times-go-back");
    d.message = Count(back.count, "line", "lines") + " (the first is line " +
                std::to_string(back.first) +
                ") start earlier than the line before them on their channel: the file is not in "
                "time order, or holds two schedules one after the other";
  }
  // Duplicates get one note for each file they repeat, so copies of two earlier files are summed
  // up apart.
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

}  // namespace listings_reference
