// The schedule against the one that sorted and checked every channel's
// whole run again at the end of each file (schedule_reference.h): the same
// findings, in the same order, with the same messages and notes, for files
// in time order, out of order, given again and again, and interleaved, and
// for files of tens of thousands of channels, where programmes wait for
// their channels to be looked up together, and for many programmes at one
// start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "random.h"
#include "schedule.h"
#include "schedule_reference.h"

namespace {

using listings_test::Random;

struct Programme {
  std::size_t line;
  std::string channel;
  std::string title;
  std::int64_t start;
  std::int32_t length;
};
using File = std::vector<Programme>;

template <typename Finding>
std::string Text(const Finding& f) {
  std::ostringstream out;
  out << static_cast<int>(f.problem) << " " << f.channel << " " << f.line << " " << f.start << "-"
      << f.stop << " " << f.other_file << ":" << f.other_line << " " << f.other_start << "-"
      << f.other_stop << " band " << f.band_begin << "-" << f.band_end << "\n";
  return out.str();
}

// Every file's findings, messages and notes, read as positions (ten a line)
// when `positions` is set, as the export reads them.
template <typename Schedule>
std::string Told(const std::vector<File>& files, std::int64_t max_gap, bool positions) {
  Schedule schedule(60, max_gap);
  std::string out;
  auto line_of = [](std::size_t position) { return position / 10; };
  for (std::size_t f = 0; f < files.size(); ++f) {
    schedule.BeginFile("f" + std::to_string(f));
    for (const Programme& p : files[f])
      schedule.Add(positions ? p.line * 10 : p.line, p.channel, p.title, p.start, p.length);
    auto found = [&](const auto& finding) {
      out += Text(finding);
      out += schedule.Describe(finding).message + "\n";
    };
    if (positions)
      schedule.EndFile(found, line_of, f + 1 < files.size());
    else
      schedule.EndFile(found);
    listings_cli::DiagnosticList notes;
    schedule.Notes(&notes);
    for (const auto& d : notes) out += std::string("note ") + d.code + ": " + d.message + "\n";
    out += "--\n";
  }
  return out;
}

// The schedule and the reference told the same files, with a gap allowed
// or not and positions or not, as the round's draws pick.
void ExpectToldAlike(const std::vector<File>& files, Random& random, int round) {
  const std::int64_t max_gap = random.OneIn(2) ? 0 : 60 * 5 * random.Below(6);
  const bool positions = random.OneIn(3);
  ASSERT_EQ(Told<listings_cli::Schedule>(files, max_gap, positions),
            Told<listings_reference::Schedule>(files, max_gap, positions))
      << "round " << round;
}

// A file of a few channels and titles over a short stretch of time, so that
// starts meet, copies repeat and programmes overlap; in time order or not.
// With `copies`, many a programme is a copy of the one before it on its
// channel, or of one a few lines before, in runs broken by other channels
// and programmes.
File RandomFile(Random& random, std::int64_t from, bool in_order, bool copies) {
  static const char* const kChannels[] = {"A", "B", "C", "D"};
  static const char* const kTitles[] = {"x", "y", "z"};
  File file;
  std::int64_t minute = from;
  const std::uint32_t count = random.Below(copies ? 60 : 30);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (copies && !file.empty() && !random.OneIn(3)) {
      // The line before on its channel or not: among the last few lines.
      const std::size_t back =
          1 + random.Below(std::min<std::uint32_t>(4, static_cast<std::uint32_t>(file.size())));
      Programme p = file[file.size() - back];
      p.line = i + 1;
      file.push_back(p);
      continue;
    }
    Programme p;
    p.line = i + 1;
    p.channel = kChannels[random.Below(random.OneIn(3) ? 4 : 2)];
    p.title = kTitles[random.Below(3)];
    minute += random.OneIn(3) ? 0 : 5 * random.Below(12);
    p.start = (in_order ? minute : from + 5 * static_cast<std::int64_t>(random.Below(60))) * 60;
    p.length = static_cast<std::int32_t>(random.OneIn(8) ? 1 + random.Below(400)
                                                         : 5 * (1 + random.Below(12)));
    file.push_back(p);
  }
  return file;
}

TEST(ScheduleDifferential, RandomFiles) {
  Random random(20010201u);
  for (int round = 0; round < 6000; ++round) {
    std::vector<File> files;
    std::int64_t from = 0;
    const std::uint32_t count = 1 + random.Below(6);
    const bool copies = random.OneIn(2);
    for (std::uint32_t f = 0; f < count; ++f) {
      if (!files.empty() && random.OneIn(3)) {
        files.push_back(files[random.Below(static_cast<std::uint32_t>(files.size()))]);
        continue;
      }
      const bool in_order = !random.OneIn(4);
      // Later files mostly go on where the last one stopped.
      if (random.OneIn(2)) from += 60 * random.Below(5);
      files.push_back(RandomFile(random, from, in_order, copies));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectToldAlike(files, random, round));
  }
}

// Files of many channels, most with one or two programmes: channels that
// come back in later files, in time order or before what is there, files
// given again (so that runs shrink back to one programme), starts close
// enough for copies, overlaps and gaps, and lines copied from just before.
TEST(ScheduleDifferential, ManyChannels) {
  Random random(20270102u);
  for (int round = 0; round < 4; ++round) {
    const std::uint32_t channels = 20000 + random.Below(30000);
    std::vector<File> files;
    const std::uint32_t count = 2 + random.Below(4);
    for (std::uint32_t f = 0; f < count; ++f) {
      if (f > 0 && random.OneIn(3)) {
        files.push_back(files[random.Below(f)]);
        continue;
      }
      File file;
      const std::uint32_t programmes = channels + random.Below(channels);
      for (std::uint32_t i = 0; i < programmes; ++i) {
        // Some copies of a line just before, while programmes wait.
        if (file.size() >= 2 && random.OneIn(6)) {
          Programme p = file[file.size() - 1 - random.Below(2)];
          p.line = i + 1;
          file.push_back(p);
          continue;
        }
        Programme p;
        p.line = i + 1;
        // Most channels once; a few of them often.
        const std::uint32_t c = random.OneIn(8) ? random.Below(64) : random.Below(channels);
        p.channel = "channel " + std::to_string(c);
        p.title = random.OneIn(2) ? "x" : "y";
        p.start = (static_cast<std::int64_t>(f) * 40 + 5 * random.Below(60)) * 60;
        p.length = static_cast<std::int32_t>(5 * (1 + random.Below(6)));
        file.push_back(p);
      }
      files.push_back(file);
    }
    const std::int64_t max_gap = random.OneIn(2) ? 0 : 60 * 5 * random.Below(6);
    const bool positions = random.OneIn(2);
    // The first line that differs: a whole text would be megabytes.
    const std::string told = Told<listings_cli::Schedule>(files, max_gap, positions);
    const std::string reference = Told<listings_reference::Schedule>(files, max_gap, positions);
    std::size_t at = 0;
    while (at < told.size() && at < reference.size() && told[at] == reference[at]) ++at;
    const std::size_t line =
        told.rfind('\n', at) == std::string::npos ? 0 : told.rfind('\n', at) + 1;
    ASSERT_EQ(told.substr(line, 200), reference.substr(line, 200))
        << "round " << round << ", " << told.size() << " and " << reference.size() << " bytes";
  }
}

// Groups of many programmes at a few starts (more than are searched one by
// one for a copy): titles drawn from about as many as the group holds, so
// that copies come in any order and far apart, a few lengths, a long
// programme over a group or between groups, groups split over files, files
// given again and out of order.
TEST(ScheduleDifferential, GroupsAtOneStart) {
  Random random(20270103u);
  for (int round = 0; round < 300; ++round) {
    std::vector<File> files;
    const std::uint32_t count = 1 + random.Below(4);
    const std::uint32_t titles = 8 + random.Below(120);
    for (std::uint32_t f = 0; f < count; ++f) {
      if (f > 0 && random.OneIn(4)) {
        files.push_back(files[random.Below(f)]);
        continue;
      }
      File file;
      const std::uint32_t programmes = 20 + random.Below(300);
      for (std::uint32_t i = 0; i < programmes; ++i) {
        Programme p;
        p.line = i + 1;
        p.channel = random.OneIn(5) ? "B" : "A";
        p.title = "t" + std::to_string(random.Below(titles));
        p.start = (random.OneIn(10) ? 5 * random.Below(12) : 30 * random.Below(2)) * 60;
        p.length = static_cast<std::int32_t>(random.OneIn(12) ? 120 : 30 + 15 * random.Below(2));
        file.push_back(p);
      }
      // Or in time order, as most files are.
      if (random.OneIn(2)) {
        std::stable_sort(file.begin(), file.end(),
                         [](const Programme& a, const Programme& b) { return a.start < b.start; });
        for (std::size_t i = 0; i < file.size(); ++i) file[i].line = i + 1;
      }
      files.push_back(file);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectToldAlike(files, random, round));
  }
}

// Channels whose names differ in one byte, of every length from 1 to 40:
// a few thousand, so that they are found by two words of the name and the
// table, not after waiting; taken for one another, they would share runs.
TEST(ScheduleDifferential, ChannelNamesAlike) {
  std::vector<std::string> names;
  for (std::size_t length = 1; length <= 40; ++length) {
    names.emplace_back(length, 'x');
    for (std::size_t at = 0; at < length; ++at) {
      for (char other = 'a'; other < 'i'; ++other) {
        names.emplace_back(length, 'x');
        names.back()[at] = other;
      }
    }
  }
  File file;
  std::size_t line = 0;
  // Each channel's programme twice, then one that overlaps it: found on
  // its own channel only.
  for (int pass = 0; pass < 3; ++pass)
    for (const std::string& name : names)
      file.push_back({++line, name, pass < 2 ? "t" : "u", pass < 2 ? 0 : 600, 30});
  const std::vector<File> files = {file, file};
  EXPECT_EQ(Told<listings_cli::Schedule>(files, 0, false),
            Told<listings_reference::Schedule>(files, 0, false));
}

}  // namespace
