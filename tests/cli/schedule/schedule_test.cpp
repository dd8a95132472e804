#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "schedule.h"

namespace {

using listings_cli::Schedule;
using listings_cli::ScheduleFinding;
using listings_cli::ScheduleProblem;

const char* Name(ScheduleProblem p) {
  switch (p) {
    case ScheduleProblem::kOverlap:
      return "overlap";
    case ScheduleProblem::kDuplicate:
      return "duplicate";
    case ScheduleProblem::kTimeGoesBack:
      return "back";
    case ScheduleProblem::kGap:
      return "gap";
  }
  return "?";
}

// One programme: its file (0, 1, ...), line, channel, title, start and
// length in minutes.
struct P {
  int file;
  std::size_t line;
  const char* channel;
  const char* title;
  int start;
  int minutes;
};

// The findings as "FILE:LINE problem OTHERFILE:OTHERLINE", a file after
// another; only the duplicates with `duplicates_only`.
std::string Findings(const std::vector<P>& programmes, int max_gap, bool duplicates_only = false) {
  Schedule schedule(60, max_gap * 60);
  std::ostringstream out;
  int file = -1;
  auto end_file = [&] {
    schedule.EndFile([&](const ScheduleFinding& f) {
      if (duplicates_only && f.problem != ScheduleProblem::kDuplicate) return;
      out << file << ":" << f.line << " " << Name(f.problem) << " " << f.other_file << ":"
          << f.other_line << "; ";
    });
  };
  for (const P& p : programmes) {
    while (file < p.file) {
      if (file >= 0) end_file();
      schedule.BeginFile("f" + std::to_string(++file));
    }
    schedule.Add(p.line, p.channel, p.title, std::int64_t{p.start} * 60, p.minutes);
  }
  end_file();
  return out.str();
}

TEST(Schedule, Table) {
  struct Case {
    std::vector<P> programmes;
    int max_gap;
    const char* findings;
  };
  const Case cases[] = {
      // in order, back to back: nothing
      {{{0, 1, "A", "x", 0, 60}, {0, 2, "A", "y", 60, 30}, {0, 3, "A", "z", 90, 30}}, 0, ""},
      // other channels do not meet
      {{{0, 1, "A", "x", 0, 60}, {0, 2, "B", "y", 30, 60}}, 0, ""},
      {{{0, 1, "A", "x", 0, 60}, {0, 2, "A", "y", 30, 60}}, 0, "0:2 overlap 0:1; "},
      // a long programme under two short ones: both overlap it
      {{{0, 1, "A", "x", 0, 180}, {0, 2, "A", "y", 60, 30}, {0, 3, "A", "z", 120, 30}},
       0,
       "0:2 overlap 0:1; 0:3 overlap 0:1; "},
      // the same start: a duplicate with the same title, else an overlap
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "x", 0, 30}}, 0, "0:2 duplicate 0:1; "},
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "y", 0, 30}}, 0, "0:2 overlap 0:1; "},
      // three copies: each later one names the first
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "x", 0, 30}, {0, 3, "A", "x", 0, 30}},
       0,
       "0:2 duplicate 0:1; 0:3 duplicate 0:1; "},
      // across files: told in the later file
      {{{0, 1, "A", "x", 0, 30}, {1, 4, "A", "x", 0, 30}}, 0, "1:4 duplicate 0:1; "},
      {{{0, 7, "A", "x", 0, 60}, {1, 1, "A", "y", 30, 60}}, 0, "1:1 overlap 0:7; "},
      // a line that goes back: within a file only; an overlap too where it
      // lands on another programme, told on the line read later
      {{{0, 1, "A", "x", 60, 30}, {0, 2, "A", "y", 0, 30}}, 0, "0:2 back 0:1; "},
      {{{0, 1, "A", "x", 60, 30}, {1, 1, "A", "y", 0, 30}}, 0, ""},
      {{{0, 5, "A", "x", 30, 30}, {0, 9, "A", "y", 0, 60}}, 0, "0:9 back 0:5; 0:9 overlap 0:5; "},
      // gaps: only above --max-gap, and only when asked for
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "y", 90, 30}}, 0, ""},
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "y", 90, 30}}, 60, ""},
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "y", 91, 30}}, 60, "0:2 gap 0:1; "},
      // a gap after a long programme counts from its end
      {{{0, 1, "A", "x", 0, 300}, {0, 2, "A", "y", 60, 30}, {0, 3, "A", "z", 310, 30}},
       5,
       "0:2 overlap 0:1; 0:3 gap 0:1; "},
      // copies of the programme before on the channel, each told on its line
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "x", 0, 30}, {0, 3, "A", "x", 0, 30},
        {0, 4, "A", "x", 0, 30}},
       0,
       "0:2 duplicate 0:1; 0:3 duplicate 0:1; 0:4 duplicate 0:1; "},
      // another channel's between
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "B", "x", 0, 30}, {0, 3, "A", "x", 0, 30},
        {0, 4, "B", "x", 0, 30}, {0, 5, "A", "x", 0, 30}},
       0,
       "0:3 duplicate 0:1; 0:4 duplicate 0:2; 0:5 duplicate 0:1; "},
      // broken by another programme, then a line that goes back from the
      // last copy
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "x", 0, 30}, {0, 3, "A", "y", 30, 30},
        {0, 4, "A", "y", 30, 30}, {0, 5, "A", "x", 0, 30}},
       0,
       "0:2 duplicate 0:1; 0:4 duplicate 0:3; 0:5 back 0:4; 0:5 duplicate 0:1; "},
      // copies of one that overlaps, and of one that copies another
      {{{0, 1, "A", "x", 0, 30}, {0, 2, "A", "y", 0, 30}, {0, 3, "A", "y", 0, 30},
        {0, 4, "A", "x", 0, 30}, {0, 5, "A", "x", 0, 30}},
       0,
       "0:2 overlap 0:1; 0:3 duplicate 0:2; 0:4 duplicate 0:1; 0:5 duplicate 0:1; "},
      // across files: told in the later file, against the first
      {{{0, 1, "A", "x", 0, 30}, {1, 1, "A", "x", 0, 30}, {1, 2, "A", "x", 0, 30}},
       0,
       "1:1 duplicate 0:1; 1:2 duplicate 0:1; "},
      // copies at the file's end; the first is the one a later file meets
      {{{0, 1, "A", "x", 0, 60}, {0, 2, "A", "x", 0, 60}, {0, 3, "A", "x", 0, 60},
        {1, 1, "A", "y", 30, 30}},
       0,
       "0:2 duplicate 0:1; 0:3 duplicate 0:1; 1:1 overlap 0:1; "},
      // out of order: copies sorted in before earlier lines
      {{{0, 1, "A", "y", 60, 30}, {0, 2, "A", "x", 0, 90}, {0, 3, "A", "x", 0, 90}},
       0,
       "0:2 back 0:1; 0:2 overlap 0:1; 0:3 duplicate 0:2; "},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(Findings(cases[i].programmes, cases[i].max_gap), cases[i].findings) << "case " << i;
}

// `count` programmes of `file` on channel A from line `line` on, all at
// `start`, titled "t<first_title>" on, or down from it with `step` -1.
std::vector<P> Group(int file, std::size_t line, int count, int start, int minutes, int first_title,
                     int step = 1) {
  static std::deque<std::string> titles;  // where the programmes' titles stay
  std::vector<P> group;
  for (int i = 0; i < count; ++i) {
    titles.push_back("t" + std::to_string(first_title + step * i));
    group.push_back({file, line + i, "A", titles.back().c_str(), start, minutes});
  }
  return group;
}

std::vector<P> Cat(std::initializer_list<std::vector<P>> parts) {
  std::vector<P> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// "FILE:LINE problem FILE:OTHER; " for each line from `first` to `last`.
std::string Each(int file, int first, int last, const char* problem, const char* other) {
  std::string out;
  for (int line = first; line <= last; ++line)
    out += std::to_string(file) + ":" + std::to_string(line) + " " + problem + " " + other + "; ";
  return out;
}

// "FILE:LINE duplicate OF:LINE; " for each line from `first` to `last`.
std::string Copies(int file, int first, int last, int of) {
  std::string out;
  for (int line = first; line <= last; ++line)
    out += std::to_string(file) + ":" + std::to_string(line) + " duplicate " + std::to_string(of) +
           ":" + std::to_string(line) + "; ";
  return out;
}

// Many programmes at one start, more than are searched one by one for an
// earlier one with the title: each copy names the first read, wherever it
// is in the group, in whatever order the group was read.
TEST(Schedule, GroupsAtOneStart) {
  struct Case {
    std::vector<P> programmes;
    bool duplicates_only;
    std::string findings;
  };
  const Case cases[] = {
      // copies after the group, of its early and late titles
      {Cat({Group(0, 1, 30, 0, 30, 0),
            {{0, 31, "A", "t4", 0, 30}, {0, 32, "A", "t25", 0, 30}, {0, 33, "A", "t4", 0, 30}}}),
       true, "0:31 duplicate 0:5; 0:32 duplicate 0:26; 0:33 duplicate 0:5; "},
      // a title read before the group grew, again inside it and after it
      {Cat({{{0, 1, "A", "t7", 0, 30}}, Group(0, 2, 30, 0, 30, 0), {{0, 32, "A", "t7", 0, 30}}}),
       true, "0:9 duplicate 0:1; 0:32 duplicate 0:1; "},
      // read in the reverse order of titles
      {Cat({Group(0, 1, 30, 60, 30, 29, -1), {{0, 31, "A", "t10", 60, 30}}}), true,
       "0:31 duplicate 0:20; "},
      // the title is what counts, not the length
      {Cat({Group(0, 1, 20, 0, 30, 0), {{0, 21, "A", "t3", 0, 60}}}), true, "0:21 duplicate 0:4; "},
      // the same group at the next start is no copy
      {Cat({Group(0, 1, 20, 0, 30, 0), Group(0, 21, 20, 30, 30, 0)}), true, ""},
      // the group split over two files
      {Cat({Group(0, 1, 20, 0, 30, 0),
            Group(1, 1, 20, 0, 30, 20),
            {{1, 21, "A", "t5", 0, 30}, {1, 22, "A", "t30", 0, 30}}}),
       true, "1:21 duplicate 0:6; 1:22 duplicate 1:11; "},
      // the file given three times, with a longer copy: each later file
      // names the first's
      {Cat({Group(0, 1, 20, 0, 30, 0),
            {{0, 21, "A", "t3", 0, 60}},
            Group(1, 1, 20, 0, 30, 0),
            {{1, 21, "A", "t3", 0, 60}},
            Group(2, 1, 20, 0, 30, 0),
            {{2, 21, "A", "t3", 0, 60}}}),
       true,
       "0:21 duplicate 0:4; " + Copies(1, 1, 20, 0) + "1:21 duplicate 0:4; " + Copies(2, 1, 20, 0) +
           "2:21 duplicate 0:4; "},
      // under a long programme: each overlaps it, a copy is a duplicate
      // only, and the one after the group overlaps the long one
      {Cat({{{0, 1, "A", "long", 0, 120}},
            Group(0, 2, 20, 30, 30, 0),
            {{0, 22, "A", "t3", 30, 30}, {0, 23, "A", "z", 60, 30}}}),
       false, Each(0, 2, 21, "overlap", "0:1") + "0:22 duplicate 0:5; 0:23 overlap 0:1; "},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(Findings(cases[i].programmes, 0, cases[i].duplicates_only), cases[i].findings)
        << "case " << i;
}

// The export gives offsets: the findings are told on lines, and the lines
// of a file stay right for the files after it.
TEST(Schedule, PositionsBecomeLines) {
  Schedule schedule(60, 0);
  auto line_of = [](std::size_t position) { return position / 10 + 1; };
  std::vector<std::string> seen;
  auto found = [&](const ScheduleFinding& f) {
    seen.push_back(std::to_string(f.line) + "<" + std::to_string(f.other_line));
  };
  schedule.BeginFile("a");
  schedule.Add(0, "A", "x", 0, 60);
  schedule.Add(10, "A", "y", 1800, 60);
  schedule.EndFile(found, line_of, true);
  schedule.BeginFile("b");
  schedule.Add(20, "A", "x", 0, 60);
  schedule.Add(30, "A", "x", 0, 60);
  schedule.Add(40, "A", "x", 0, 60);
  schedule.EndFile(found, line_of, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"2<1", "3<1", "4<1", "5<1"}));
}

TEST(Schedule, Messages) {
  Schedule schedule(60, 0);
  schedule.BeginFile("a.tsv");
  schedule.Add(1, "BBC One", "News", 0, 60);
  schedule.EndFile([](const ScheduleFinding&) {});
  schedule.BeginFile("b.tsv");
  schedule.Add(3, "BBC One", "News", 0, 60);
  schedule.Add(4, "BBC One", "Film", 30 * 60, 90);
  std::vector<std::string> messages;
  schedule.EndFile([&](const ScheduleFinding& f) {
    messages.push_back(schedule.Describe(f).code + std::string(" ") + schedule.Describe(f).message);
  });
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "duplicate-programme the same programme as line 1 of a.tsv: \"BBC One\" at "
                "1970-01-01 00:00 with the same title",
                "overlap programme from 1970-01-01 00:30 to 02:00 overlaps the one on line 1 of "
                "a.tsv (1970-01-01 00:00 to 01:00) on \"BBC One\" by 30 minutes"}));
}

}  // namespace
