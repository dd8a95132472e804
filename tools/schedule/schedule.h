// The schedule: every good record of every file given, per channel, ordered
// by start, and the checks that need more than one record: overlaps,
// duplicates, times that go back and gaps. check, the XMLTV export and the
// HTML page feed it the same way, so they give the same warnings.
//
// Memory grows with the programmes only here: 20 bytes each (a hash of the
// title stands for it), in a run a channel, or 8 for a copy of the
// programme before it on its channel in the same file, until its file's
// warnings are given; 12 for each problem found and 24 for each line that
// goes back, until then; and with the channels: a run's header of 24 bytes,
// which holds a channel's one programme in place, its name once and a slot
// of 4 bytes in a look-up table at most 4/5 full. While a channel's group
// of more than 16 programmes at one start is checked, 5 to 10 bytes for
// each of that group, to find copies among them in time linear in it.
//
// Each file's programmes are checked against the files before it in time
// linear in the file's programmes where a channel's new programmes start
// after its earlier ones (a schedule split into files, in time order);
// where they fall among them, in time linear in the channel's run.
#ifndef LISTINGS_TOOLS_SCHEDULE_H
#define LISTINGS_TOOLS_SCHEDULE_H

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "listings_file.h"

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
  ~Schedule();
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;

  // How a time of the schedule's clock is written in messages; by default
  // the clock is the files' own, "2019-03-31 06:00".
  void SetTimeText(std::function<std::string(std::int64_t)> text) { time_text_ = std::move(text); }

  // The next file, named `name` in messages about it from later files.
  void BeginFile(const std::string& name);
  // A good programme of the current file: `start` in seconds on the
  // schedule's clock, `length` (> 0) in units. With many channels the
  // programme waits among a few others for its channel to be looked up, so
  // the channel's text must stay in place until the next call of another
  // kind than these two (the file's own text does).
  void Add(std::size_t line, std::string_view channel, std::string_view title, std::int64_t start,
           std::int32_t length);
  // The same for the channel of index `channel` from ChannelIndex, for a
  // caller that keeps the index beside its own record of the channel.
  void AddToChannel(std::size_t line, std::uint32_t channel, std::string_view title,
                    std::int64_t start, std::int32_t length);
  // Adds an accepted record the way check reads one (channel in column
  // `channel_column`, title in column 5, the files' own clock); a record
  // with no place in time (hour 24, a date not in the calendar, a length not
  // above 0) is left out, as its own warnings say. As with Add, the
  // channel's text must stay in place until the next call of another kind.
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

  // The programmes added, those waiting for their channel among them.
  std::size_t size() const { return size_; }
  // The channels known once EndFile or ChannelIndex has been called.
  std::size_t channel_count() const { return runs_.size(); }
  std::string channel_name(std::uint32_t channel) const { return std::string(Name(channel)); }
  // The channel's index, adding it when new.
  std::uint32_t ChannelIndex(std::string_view channel);

 private:
  // A growing array of plain values kept with realloc: the pages of its
  // unused room are never touched, and on Linux a large one grows in place,
  // so it costs its size, not twice it, even while growing.
  template <typename T>
  class Pod {
   public:
    Pod() = default;
    ~Pod() { std::free(data_); }
    Pod(const Pod&) = delete;
    Pod& operator=(const Pod&) = delete;
    void push_back(const T& value) {
      if (size_ == room_) Grow();
      data_[size_++] = value;
    }
    void clear() { size_ = 0; }
    void append(const T* values, std::size_t count) {
      while (room_ - size_ < count) Grow();
      std::copy(values, values + count, data_ + size_);
      size_ += count;
    }
    // Room for `count` more at the end, theirs to fill.
    T* extend(std::size_t count) {
      while (room_ - size_ < count) Grow();
      size_ += count;
      return data_ + size_ - count;
    }
    void release() {
      std::free(data_);
      data_ = nullptr;
      size_ = room_ = 0;
    }
    std::size_t size() const { return size_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

   private:
    void Grow() {
      const std::size_t room = room_ == 0 ? 8 : room_ * 2;
      void* grown = std::realloc(data_, room * sizeof(T));
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<T*>(grown);
      room_ = room;
    }
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
  };

  // One programme of a channel: 20 bytes. The start counts seconds from
  // 2000-01-01 on the schedule's clock, which holds every year the library
  // accepts.
  struct Entry {
    std::int32_t start;
    std::uint32_t length;  // in units, and kCopied
    std::uint32_t line;
    std::uint32_t file;
    std::uint32_t title;  // hash of the title's bytes
  };
  // Set on a programme of the current file that copies follow on its
  // channel (held in copies_), until the file ends.
  static constexpr std::uint32_t kCopied = std::uint32_t{1} << 31;
  static std::int64_t LengthOf(const Entry& e) { return e.length & ~kCopied; }
  static bool IsCopied(const Entry& e) { return (e.length & kCopied) != 0; }
  // A channel: its programmes, ordered by start and then as read, except
  // those of the current file, which follow in the order read until the
  // file ends. A single programme is held in the header itself: most
  // channels of a file with a channel a title have one, and no room of
  // their own to look up. From two on (`kFar` set in `name`), `held` keeps
  // where they are, the programme that ends last (the earliest of them)
  // among those before the current file's, in `held.line`, the size, in
  // `held.file`, and, while the last programme is copied, the line of its
  // last copy, in `held.title`. The room is the one RoomOf gives for the
  // size.
  struct Run {
    std::uint32_t name = 0;  // where its name starts in names_, and kFar
    Entry held{};            // no programme while its length is 0
  };
  static constexpr std::uint32_t kFar = std::uint32_t{1} << 31;
  static bool IsFar(const Run& run) { return (run.name & kFar) != 0; }
  static std::uint32_t SizeOf(const Run& run) {
    return IsFar(run) ? run.held.file : run.held.length != 0 ? 1 : 0;
  }
  static Entry* EntriesOf(Run& run) {
    if (!IsFar(run)) return &run.held;
    Entry* entries;
    // The address's bytes, where the held programme's first are.
    std::memcpy(static_cast<void*>(&entries), static_cast<const void*>(&run.held),
                sizeof(Entry*));  // NOLINT(bugprone-sizeof-expression)
    return entries;
  }
  static const Entry* EntriesOf(const Run& run) { return EntriesOf(const_cast<Run&>(run)); }
  // A run of two or more in `entries`.
  static void SetFar(Run& run, Entry* entries, std::size_t size) {
    static_assert(sizeof(Entry*) <= offsetof(Entry, line),  // NOLINT(bugprone-sizeof-expression)
                  "the room before the rest");
    run.name |= kFar;
    std::memcpy(static_cast<void*>(&run.held), static_cast<const void*>(&entries),
                sizeof(Entry*));  // NOLINT(bugprone-sizeof-expression)
    run.held.file = static_cast<std::uint32_t>(size);
  }
  static std::uint32_t LatestOf(const Run& run) { return IsFar(run) ? run.held.line : 0; }
  static void SetLatest(Run& run, std::size_t latest) {
    if (IsFar(run)) run.held.line = static_cast<std::uint32_t>(latest);
  }
  // A slot of the channels' table of 2^bits slots: the channel's index + 1
  // in the low bits (0: free), the top bits of its name's hash above them,
  // so that a probe reads a run's header only where those match.
  std::uint32_t SlotValue(std::uint32_t hash, std::uint32_t channel) const {
    return static_cast<std::uint32_t>(
        ((std::uint64_t{hash} >> table_bits_) << table_bits_ | (channel + 1)) & UINT32_MAX);
  }
  bool SlotMay(std::uint32_t slot, std::uint32_t hash) const {
    return (std::uint64_t{slot} >> table_bits_) == (std::uint64_t{hash} >> table_bits_);
  }
  std::uint32_t SlotChannel(std::uint32_t slot) const {
    return static_cast<std::uint32_t>((slot & ((std::uint64_t{1} << table_bits_) - 1)) - 1);
  }
  // A programme given to Add while its channel is looked up: a few are
  // looked up together, so that the misses of the caches of one overlap
  // those of the others.
  struct Waiting {
    const char* channel;
    std::uint32_t channel_size;
    std::uint32_t hash;
    std::uint32_t guess;  // the channel its slot names, as far as seen
    Entry entry;
  };
  static constexpr std::size_t kWaiting = 32;
  // Below this many slots the table and the runs stay in the caches and a
  // record is added at once.
  static constexpr std::size_t kWaitFromSlots = std::size_t{1} << 15;
  // A channel seen before the current file that the file adds to: its size
  // before the file, and once the file's programmes are in place, the index
  // of the first of them. The channels first seen in the file are all from
  // first_new_channel_ on, and start at 0.
  struct Touched {
    std::uint32_t channel;
    std::uint32_t first;
  };
  // A problem found in the order of the channels: the two programmes, by
  // their index in the channel's sorted run.
  // 12 bytes: its channel is its run's (found_ holds one run a channel).
  struct Found {
    std::uint32_t line;  // of `reported`, for the order of the warnings
    std::uint32_t reported;
    std::uint32_t kind_other;  // the problem in the top 2 bits, then `other`
    ScheduleProblem problem() const { return static_cast<ScheduleProblem>(kind_other >> 30); }
    std::uint32_t other() const { return kind_other & kOtherMask; }
  };
  static constexpr std::uint32_t kOtherMask = (std::uint32_t{1} << 30) - 1;
  // A line that goes back, found while reading.
  struct Back {
    std::uint32_t line;
    std::uint32_t other_line;
    std::uint32_t channel;
    std::int32_t start;
    std::int32_t other_start;
    std::int32_t other_length;
  };
  // A programme with the start, length and title of the one before it on
  // its channel in the same file: its only finding is a duplicate of what
  // that one copies (or of that one), and it changes no other, so it is
  // kept as its line until the file ends, not as a programme of the run.
  struct Copy {
    std::uint32_t line;
    std::uint32_t channel;
  };
  // What a copied programme copies, found by the run's check: the copies
  // of `entry` on `channel`, read after its `line`, are duplicates of the
  // run's `copy` (`entry` itself where it copies none).
  struct Source {
    std::uint32_t channel;
    std::uint32_t line;
    std::uint32_t entry;
    std::uint32_t copy;
  };
  std::int64_t Start(std::int32_t start) const { return start + kEpoch; }
  std::int64_t Stop(const Entry& e) const { return Start(e.start) + LengthOf(e) * unit_; }
  // The channel of `channel`, added when new, without settling what waits.
  std::uint32_t FindOrAdd(std::string_view channel, std::uint32_t hash);
  // The programmes that wait, looked up and added in the order given.
  void Settle();
  void AddEntry(std::uint32_t channel, const Entry& e);
  ScheduleFinding Expand(const Found& f, std::uint32_t channel) const;
  ScheduleFinding Expand(const Back& b) const;
  ScheduleFinding Expand(const Copy& c);
  std::string_view Name(std::uint32_t channel) const;
  bool IsNamed(std::uint32_t channel, std::string_view name) const;
  void Push(Run& run, const Entry& e);
  // A run's entries moved to a room of `room` entries (0: none), the first
  // `keep` kept, from a room of `was`. Rooms of 1, 2 and 4 entries, most
  // runs' in a file of many channels, come from blocks of their own size,
  // without malloc's header and rounding of each; larger ones from malloc.
  // A room of one is the run's header.
  Entry* MoveRoom(Entry* entries, std::size_t keep, std::size_t was, std::size_t room);
  static int SmallClass(std::size_t room) { return room >= 2 && room <= 4 ? int(room) - 2 : -1; }
  void GrowTable();
  // EndFile's steps: the file's programmes put in place in a channel's run
  // and its problems found, found_ and back_ numbered by line, sorted by
  // line, and given merged in that order; then the runs made ready for the
  // next file.
  void PlaceAndCheck(Touched& t, std::uint32_t current);
  void Sweep(std::uint32_t channel, std::size_t from, std::size_t latest, std::size_t same_start,
             std::uint32_t current);
  void LinesFromPositions(const std::function<std::size_t(std::size_t)>& line_of);
  void SortByLine(const std::vector<std::size_t>& found_runs);
  void GiveInLineOrder(const std::vector<std::size_t>& found_runs,
                       const std::vector<std::uint32_t>& found_channels, std::uint32_t current,
                       const std::function<void(const ScheduleFinding&)>& found,
                       const std::function<std::size_t(std::size_t)>& line_of);
  void DropRepeats(const Touched& t);
  void CountForNotes(const ScheduleFinding& f);
  static std::uint64_t ReadOrder(const Entry& e);
  static bool InRunOrder(const Entry& a, const Entry& b);  // by start, then as read
  static bool ByLine(const Found& a, const Found& b);
  void AppendWhere(std::size_t file, std::size_t line, std::string* out) const;
  void AppendTime(std::int64_t t, std::string* out) const;
  void AppendInterval(std::int64_t start, std::int64_t stop, std::string* out) const;

  static constexpr std::int64_t kEpoch = 946684800;  // 2000-01-01 00:00:00
  std::int64_t unit_;
  std::int64_t max_gap_;
  std::function<std::string(std::int64_t)> time_text_;
  Pod<Run> runs_;  // a run a channel, in the order first seen
  std::size_t size_ = 0;
  // The channels' names one after another; a channel's ends where the next
  // one's starts.
  Pod<char> names_;
  // Open addressing: a channel in the slot its name hashes to or the next
  // free one after it. Never more than 4/5 full: the hashes' bits in the
  // slots keep the probes from the runs' headers.
  std::uint32_t* table_ = nullptr;  // calloc'd
  std::size_t table_size_ = 0;
  unsigned table_bits_ = 0;
  Waiting waiting_[kWaiting] = {};
  std::size_t waiting_count_ = 0;
  std::uint32_t recent_ = 0;  // the channel found last
  // While the channels are few: a channel + 1 (0: none) for a slot of two
  // words of its name, tried before the table.
  static constexpr unsigned kKnownBits = 7;
  static std::size_t KnownSlot(std::string_view name);
  std::uint32_t known_[std::size_t{1} << kKnownBits] = {};
  std::vector<std::string> files_;
  Pod<Touched> touched_;  // by the current file, in the order first touched
  std::uint32_t first_new_channel_ = 0;
  Pod<Entry> incoming_;  // the file's programmes of one channel, while it is merged
  Pod<Found> found_;     // of the current file
  Pod<Back> back_;       // of the current file
  Pod<Copy> copies_;     // of the current file, as read
  Pod<Source> sources_;  // of copies_, by channel and line, once the file ends
  std::size_t source_ = 0;  // the one found last
  // The small rooms: those given back, taken again first, and what is left
  // of the block they are cut from, for rooms of 2, 3 and 4 entries.
  std::vector<Entry*> small_free_[3];
  char* small_block_[3] = {};
  std::size_t small_left_[3] = {};
  std::vector<void*> small_blocks_;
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
