#include "schedule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_hash.h"
#include "calendar.h"
#include "library_rules.h"

namespace listings_cli {

namespace {

// Two titles alike in the 32 bits of their hash are taken as the same
// title, and only beside the same channel and start.
std::uint32_t Hash(std::string_view text) {
  return HashBytes(text);
}

// A run's room from two programmes on: the first of 2, 3, 4, 6, 8, 12, ...
// 32, 48, 64, 128, 256, ... at or above its size. The small runs of a file
// of many channels leave at most a third of their room unused; a large
// run doubles, so that it is copied less often.
std::size_t RoomOf(std::size_t size) {
  std::size_t room = 2;
  while (room < size) {
    if (room >= 64) {
      room *= 2;
    } else if ((room & (room - 1)) == 0) {
      room += room / 2;
    } else {
      room = room / 3 * 4;
    }
  }
  return room;
}

// Whether a run of `size` (2 or more) fills its room: RoomOf(size) == size.
bool FillsRoom(std::size_t size) {
  auto power_of_two = [](std::size_t n) { return (n & (n - 1)) == 0; };
  return power_of_two(size) || (size < 64 && size % 3 == 0 && power_of_two(size / 3));
}

// "30 minutes", "1 minute", "45 seconds".
std::string Span(std::int64_t seconds) {
  auto unit = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (seconds % 60 != 0) return unit(seconds, "second", "seconds");
  return unit(seconds / 60, "minute", "minutes");
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A group of programmes at one start is searched one by one for an earlier
// one alike while it is small (most hold one or two); from this size on,
// through a FirstAlike, so that a group costs time linear in its size.
constexpr std::size_t kSearchedOneByOne = 16;

// The first of a group's programmes with each key (the title; or the
// title and length): open addressing over their indices, at most 4/5 full,
// so 5 to 10 bytes a programme of the one group being checked.
class FirstAlike {
 public:
  void Reset(std::size_t programmes) {
    std::size_t size = 8;
    while (size / 5 * 4 < programmes) size *= 2;
    slots_.assign(size, kFree);
  }
  // The index of the first programme added that `alike` finds like the one
  // of `index`, whose key hashes to `hash`; else `index`, added.
  template <typename Alike>
  std::size_t FirstOf(std::uint64_t hash, std::size_t index, const Alike& alike) {
    const std::size_t mask = slots_.size() - 1;
    // The key's bits spread over the slots' (a title's hash is one of 2^32).
    for (std::size_t at = static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15u) >> 32) & mask;;
         at = (at + 1) & mask) {
      if (slots_[at] == kFree) {
        slots_[at] = static_cast<std::uint32_t>(index);
        return index;
      }
      if (alike(slots_[at])) return slots_[at];
    }
  }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  std::vector<std::uint32_t> slots_;
};

}  // namespace

Schedule::Schedule(std::int64_t unit_seconds, std::int64_t max_gap_seconds)
    : unit_(unit_seconds), max_gap_(max_gap_seconds) {
  // What the schedule costs a programme and a channel (docs/performance.md
  // has the measure).
  static_assert(sizeof(Entry) == 20, "a programme of the schedule takes 20 bytes");
  static_assert(sizeof(Found) == 12, "a problem found takes 12 bytes");
  static_assert(sizeof(Run) == 24, "a channel's run takes 24 bytes besides its programmes");
}

Schedule::~Schedule() {
  for (Run& run : runs_)
    if (IsFar(run) && SmallClass(RoomOf(SizeOf(run))) < 0) std::free(EntriesOf(run));
  for (void* block : small_blocks_) std::free(block);
  std::free(table_);
}

std::string_view Schedule::Name(std::uint32_t channel) const {
  const std::size_t begin = runs_[channel].name & ~kFar;
  const std::size_t end =
      channel + 1 < runs_.size() ? runs_[channel + 1].name & ~kFar : names_.size();
  return {names_.begin() + begin, end - begin};
}

namespace {

// A table slot's start for a name's hash: its high bits mixed into the low.
std::size_t SlotOf(std::uint32_t hash, std::size_t mask) {
  return (hash ^ (hash >> 15)) & mask;
}

}  // namespace

namespace {

// Asks for the cache line at `address` to be fetched, where the compiler can.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace

namespace {

// Whether the `size` bytes at `a` and `b` are the same: a channel's name
// is mostly under 16 bytes, compared in two words without a call.
inline bool SameBytes(const char* a, const char* b, std::size_t size) {
  if (size > 16) return std::memcmp(a, b, size) == 0;
  auto word = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  if (size >= 8) return (word(a) ^ word(b)) == 0 && word(a + size - 8) == word(b + size - 8);
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The same for a copy: a name is appended to the block of names without a
// call for each.
inline void CopyBytes(char* to, const char* from, std::size_t size) {
  if (size > 16) {
    std::memcpy(to, from, size);
    return;
  }
  if (size >= 8) {
    char head[8], tail[8];
    std::memcpy(head, from, 8);
    std::memcpy(tail, from + size - 8, 8);
    std::memcpy(to, head, 8);
    std::memcpy(to + size - 8, tail, 8);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
}

}  // namespace

std::size_t Schedule::KnownSlot(std::string_view name) {
  std::uint64_t key = name.size();
  if (name.size() >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, name.data(), 8);
    std::memcpy(&tail, name.data() + name.size() - 8, 8);
    key ^= head ^ (tail * 0x9E3779B97F4A7C15ull);
  } else {
    for (std::size_t i = 0; i < name.size(); ++i)
      key ^= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i + 8);
  }
  return static_cast<std::size_t>((key * 0xFF51AFD7ED558CCDull) >> (64 - kKnownBits));
}

bool Schedule::IsNamed(std::uint32_t channel, std::string_view name) const {
  const std::size_t begin = runs_[channel].name & ~kFar;
  const std::size_t end =
      channel + 1 < runs_.size() ? runs_[channel + 1].name & ~kFar : names_.size();
  return end - begin == name.size() && SameBytes(names_.begin() + begin, name.data(), name.size());
}

std::uint32_t Schedule::ChannelIndex(std::string_view channel) {
  Settle();
  // Lines of one channel mostly come together: no hash for those.
  if (recent_ < runs_.size() && IsNamed(recent_, channel)) return recent_;
  return FindOrAdd(channel, Hash(channel));
}

std::uint32_t Schedule::FindOrAdd(std::string_view channel, std::uint32_t hash) {
  if (table_ == nullptr) GrowTable();
  const std::size_t mask = table_size_ - 1;
  std::size_t i = SlotOf(hash, mask);
  for (; table_[i] != 0; i = (i + 1) & mask) {
    if (!SlotMay(table_[i], hash)) continue;
    const std::uint32_t c = SlotChannel(table_[i]);
    if (IsNamed(c, channel)) return recent_ = c;
  }
  if (runs_.size() >= UINT32_MAX - 1 || names_.size() + channel.size() >= kFar)
    throw std::bad_alloc();
  const auto index = static_cast<std::uint32_t>(runs_.size());
  Run run;
  run.name = static_cast<std::uint32_t>(names_.size());
  CopyBytes(names_.extend(channel.size()), channel.data(), channel.size());
  runs_.push_back(run);
  table_[i] = SlotValue(hash, index);
  if (runs_.size() * 5 > table_size_ * 4) GrowTable();
  return recent_ = index;
}

void Schedule::GrowTable() {
  // From 1,024 slots (4 KB, in the first cache): a few channels mostly
  // take one probe each, so that the loop of probes is foreseen.
  const std::size_t slots = table_size_ == 0 ? 1024 : table_size_ * 2;
  // calloc's large blocks are fresh zero pages, untouched until written.
  auto* table = static_cast<std::uint32_t*>(std::calloc(slots, sizeof(std::uint32_t)));
  if (table == nullptr) throw std::bad_alloc();
  std::free(table_);
  table_ = table;
  table_size_ = slots;
  table_bits_ = 0;
  while ((std::size_t{1} << table_bits_) < slots) ++table_bits_;
  // The names are read in the order kept, so hashing them again costs less
  // than keeping every hash; the slots of a few are fetched before they are
  // filled.
  const std::size_t mask = slots - 1;
  const auto channels = static_cast<std::uint32_t>(runs_.size());
  constexpr std::uint32_t kAhead = 32;
  std::uint32_t hashes[kAhead];
  for (std::uint32_t first = 0; first < channels; first += kAhead) {
    const std::uint32_t count = std::min(kAhead, channels - first);
    for (std::uint32_t k = 0; k < count; ++k) {
      hashes[k] = Hash(Name(first + k));
      Prefetch(&table_[SlotOf(hashes[k], mask)]);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      std::size_t i = SlotOf(hashes[k], mask);
      while (table_[i] != 0) i = (i + 1) & mask;
      table_[i] = SlotValue(hashes[k], first + k);
    }
  }
}

// Three passes over the programmes that wait: each one's slot (fetched when
// it was added) read and the header of the channel it names fetched; that
// header read and the channel's name and last programme fetched; then each
// looked up and added in turn, from what is cached by now. The misses of
// the caches of many programmes overlap.
void Schedule::Settle() {
  const std::size_t count = waiting_count_;
  if (count == 0) return;
  waiting_count_ = 0;
  const std::size_t mask = table_size_ - 1;
  for (std::size_t k = 0; k < count; ++k) {
    Waiting& w = waiting_[k];
    w.guess = UINT32_MAX;
    for (std::size_t i = SlotOf(w.hash, mask); table_[i] != 0; i = (i + 1) & mask) {
      if (SlotMay(table_[i], w.hash)) {
        w.guess = SlotChannel(table_[i]);
        Prefetch(&runs_[w.guess]);
        break;
      }
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    const Waiting& w = waiting_[k];
    if (w.guess == UINT32_MAX) continue;
    const Run& run = runs_[w.guess];
    // The name where it starts and, if it is the same, where it ends.
    const char* const name = names_.begin() + (run.name & ~kFar);
    Prefetch(name);
    Prefetch(name + w.channel_size);
    if (IsFar(run)) Prefetch(EntriesOf(run) + SizeOf(run) - 1);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const Waiting& w = waiting_[k];
    const std::string_view channel(w.channel, w.channel_size);
    AddEntry(recent_ < runs_.size() && IsNamed(recent_, channel) ? recent_
                                                                 : FindOrAdd(channel, w.hash),
             w.entry);
  }
}

void Schedule::Push(Run& run, const Entry& e) {
  const std::uint32_t n = SizeOf(run);
  if (n == 0) {
    run.held = e;
    return;
  }
  if (n == 1) {
    Entry* const room = MoveRoom(nullptr, 0, 0, 2);
    room[0] = run.held;
    room[1] = e;
    SetFar(run, room, 2);
    SetLatest(run, 0);
    return;
  }
  Entry* entries = EntriesOf(run);
  if (FillsRoom(n)) entries = MoveRoom(entries, n, n, RoomOf(std::size_t{n} + 1));
  entries[n] = e;
  SetFar(run, entries, std::size_t{n} + 1);
}

Schedule::Entry* Schedule::MoveRoom(Entry* entries, std::size_t keep, std::size_t was,
                                    std::size_t room) {
  const int from = SmallClass(was), to = SmallClass(room);
  if (from < 0 && to < 0 && room != 0) {
    void* moved = std::realloc(entries, room * sizeof(Entry));
    if (moved == nullptr) throw std::bad_alloc();
    return static_cast<Entry*>(moved);
  }
  Entry* moved = nullptr;
  if (to >= 0) {
    std::vector<Entry*>& given_back = small_free_[to];
    if (!given_back.empty()) {
      moved = given_back.back();
      given_back.pop_back();
    } else {
      const std::size_t bytes = room * sizeof(Entry);
      if (small_left_[to] == 0) {
        constexpr std::size_t kBlock = std::size_t{1} << 16;
        small_blocks_.reserve(small_blocks_.size() + 1);
        void* block = std::malloc(kBlock);
        if (block == nullptr) throw std::bad_alloc();
        small_blocks_.push_back(block);
        small_block_[to] = static_cast<char*>(block);
        small_left_[to] = kBlock / bytes;
      }
      moved = reinterpret_cast<Entry*>(small_block_[to]);
      small_block_[to] += bytes;
      --small_left_[to];
    }
  } else if (room != 0) {
    moved = static_cast<Entry*>(std::malloc(room * sizeof(Entry)));
    if (moved == nullptr) throw std::bad_alloc();
  }
  if (keep != 0 && moved != nullptr) std::memcpy(moved, entries, keep * sizeof(Entry));
  if (from >= 0) {
    try {
      small_free_[from].push_back(entries);
    } catch (const std::bad_alloc&) {
      // Not taken again, the room stays in its block until the end.
    }
  } else {
    std::free(entries);
  }
  return moved;
}

void Schedule::BeginFile(const std::string& name) {
  Settle();
  files_.push_back(name);
  found_.clear();
  back_.clear();
  copies_.clear();
  sources_.clear();
  touched_.clear();
  first_new_channel_ = static_cast<std::uint32_t>(runs_.size());
  for (Group& g : groups_) g = Group{};
  duplicates_of_file_.assign(files_.size(), Group{});
}

void Schedule::Add(std::size_t line, std::string_view channel, std::string_view title,
                   std::int64_t start, std::int32_t length) {
  // Outside 1932 to 2068 is no time the library gives.
  const std::int64_t since = start - kEpoch;
  if (since < INT32_MIN || since > INT32_MAX || length <= 0 || line > UINT32_MAX) return;
  if (waiting_count_ == 0 && table_size_ < kWaitFromSlots) {
    // A few channels: most are found from two words of the name, without
    // its whole hash.
    std::uint32_t& known = known_[KnownSlot(channel)];
    std::uint32_t index = known - 1;
    if (index >= runs_.size() || !IsNamed(index, channel)) {
      index = FindOrAdd(channel, Hash(channel));
      known = index + 1;
    }
    AddEntry(index, {static_cast<std::int32_t>(since), static_cast<std::uint32_t>(length),
                     static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(files_.size() - 1),
                     Hash(title)});
    ++size_;
    return;
  }
  if (channel.size() > UINT32_MAX) throw std::bad_alloc();
  Waiting& w = waiting_[waiting_count_++];
  w.channel = channel.data();
  w.channel_size = static_cast<std::uint32_t>(channel.size());
  w.hash = Hash(channel);
  // A title that is the channel's text (check --channel-column 5) is hashed once.
  const bool same_text = title.data() == channel.data() && title.size() == channel.size();
  w.entry = {static_cast<std::int32_t>(since), static_cast<std::uint32_t>(length),
             static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(files_.size() - 1),
             same_text ? w.hash : Hash(title)};
  Prefetch(&table_[SlotOf(w.hash, table_size_ - 1)]);
  ++size_;
  if (waiting_count_ == kWaiting) Settle();
}

void Schedule::AddToChannel(std::size_t line, std::uint32_t index, std::string_view title,
                            std::int64_t start, std::int32_t length) {
  const std::int64_t since = start - kEpoch;
  if (since < INT32_MIN || since > INT32_MAX || length <= 0 || line > UINT32_MAX) return;
  Settle();
  AddEntry(index, {static_cast<std::int32_t>(since), static_cast<std::uint32_t>(length),
                   static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(files_.size() - 1),
                   Hash(title)});
  ++size_;
}

void Schedule::AddEntry(std::uint32_t index, const Entry& e) {
  Run& run = runs_[index];
  // The current file's programmes of the channel are the last ones, as read.
  const std::uint32_t had = SizeOf(run);
  if (had != 0 && EntriesOf(run)[had - 1].file == e.file) {
    Entry& last = EntriesOf(run)[had - 1];
    // A copy of the one before: kept as its line (a run's header of one
    // programme has no room for the last copy's line, so from the second).
    if (IsFar(run) && last.start == e.start && last.title == e.title &&
        LengthOf(last) == LengthOf(e)) {
      copies_.push_back({e.line, index});
      last.length |= kCopied;
      run.held.title = e.line;
      return;
    }
    const std::uint32_t last_line = IsCopied(last) ? run.held.title : last.line;
    if (e.start < last.start)
      back_.push_back({e.line, last_line, index, e.start, last.start,
                       static_cast<std::int32_t>(LengthOf(last))});
  } else if (index < first_new_channel_) {
    touched_.push_back({index, had});
  }
  Push(run, e);
}

void Schedule::AddRecord(const RecordRead& read, const std::string_view* fields,
                         int channel_column) {
  const ListingsRecord& r = read.record;
  const unsigned hour = r.start.wHour, minute = r.start.wMinute;
  if (hour > 23 || minute > 59 || r.duration <= 0 ||
      !IsCalendarDate(r.start.wDay, r.start.wMonth, r.start.wYear))
    return;
  Add(read.line, fields[channel_column - 1], fields[4],
      LocalSeconds(r.start.wYear, r.start.wMonth, r.start.wDay, hour, minute), r.duration);
}

ScheduleFinding Schedule::Expand(const Found& f, std::uint32_t channel) const {
  const Entry& r = EntriesOf(runs_[channel])[f.reported];
  const Entry& o = EntriesOf(runs_[channel])[f.other()];
  const Entry& first = r.start <= o.start ? r : o;
  const Entry& second = r.start <= o.start ? o : r;
  ScheduleFinding out{f.problem(), channel, f.line, Start(r.start),
                      Stop(r),     o.file,  o.line, Start(o.start),
                      Stop(o),     0,       0};
  if (f.problem() == ScheduleProblem::kGap) {
    out.band_begin = Stop(first);
    out.band_end = Start(second.start);
  } else {
    out.band_begin = Start(second.start);
    out.band_end = std::min(Stop(r), Stop(o));
  }
  return out;
}

ScheduleFinding Schedule::Expand(const Back& b) const {
  const auto file = files_.size() - 1;
  const std::int64_t start = Start(b.start), other = Start(b.other_start);
  return {
      ScheduleProblem::kTimeGoesBack, b.channel, b.line, start, start, file, b.other_line, other,
      other + b.other_length * unit_, start,     other};
}

ScheduleFinding Schedule::Expand(const Copy& c) {
  // The copy's source: the last copied programme of its channel read
  // before it; the copies of one mostly come one after another.
  auto is_source = [&](std::size_t i) {
    return i < sources_.size() && sources_[i].channel == c.channel && sources_[i].line < c.line &&
           (i + 1 == sources_.size() || sources_[i + 1].channel != c.channel ||
            sources_[i + 1].line > c.line);
  };
  if (!is_source(source_)) {
    const Source* const after = std::upper_bound(
        sources_.begin(), sources_.end(), c, [](const Copy& x, const Source& s) {
          return x.channel != s.channel ? x.channel < s.channel : x.line < s.line;
        });
    source_ = static_cast<std::size_t>(after - sources_.begin()) - 1;
  }
  const Source& s = sources_[source_];
  const Found f{c.line, s.entry,
                static_cast<std::uint32_t>(ScheduleProblem::kDuplicate) << 30 | s.copy};
  return Expand(f, c.channel);
}

std::uint64_t Schedule::ReadOrder(const Entry& e) {
  return (static_cast<std::uint64_t>(e.file) << 32) | e.line;
}

bool Schedule::InRunOrder(const Entry& a, const Entry& b) {
  return a.start != b.start ? a.start < b.start : ReadOrder(a) < ReadOrder(b);
}

bool Schedule::ByLine(const Found& a, const Found& b) {
  // By problem, then by the other programme: the two are one word.
  if (a.line != b.line) return a.line < b.line;
  return a.kind_other < b.kind_other;
}

void Schedule::EndFile(const std::function<void(const ScheduleFinding&)>& found,
                       const std::function<std::size_t(std::size_t)>& line_of, bool more_files) {
  Settle();
  const auto current = static_cast<std::uint32_t>(files_.size() - 1);
  // The findings come a run a channel, each mostly in the order of lines.
  std::vector<std::size_t> found_runs(1, 0);
  std::vector<std::uint32_t> found_channels;  // of each run
  auto place_and_check = [&](Touched& t) {
    PlaceAndCheck(t, current);
    if (found_.size() != found_runs.back()) {
      found_runs.push_back(found_.size());
      found_channels.push_back(t.channel);
    }
  };
  for (Touched& t : touched_) place_and_check(t);
  const auto channels = static_cast<std::uint32_t>(runs_.size());
  // A channel first seen in this file with one programme has nothing to
  // check, and most of a file of many channels are such.
  for (std::uint32_t c = first_new_channel_; c < channels; ++c) {
    if (!IsFar(runs_[c])) continue;
    Touched t{c, 0};
    place_and_check(t);
  }
  incoming_.release();
  if (line_of) LinesFromPositions(line_of);
  SortByLine(found_runs);
  GiveInLineOrder(found_runs, found_channels, current, found, line_of);
  found_.release();
  back_.release();
  copies_.release();
  sources_.release();
  // Later files name this one's programmes by their lines.
  auto renumber = [&](const Touched& t) {
    Run& run = runs_[t.channel];
    Entry* const entries = EntriesOf(run);
    for (std::size_t k = t.first, end = SizeOf(run); k < end; ++k) {
      Entry& e = entries[k];
      if (e.file == current) e.line = static_cast<std::uint32_t>(line_of(e.line));
    }
  };
  for (const Touched& t : touched_) {
    if (line_of && more_files) renumber(t);
    DropRepeats(t);
  }
  for (std::uint32_t c = first_new_channel_; c < channels; ++c) {
    const Touched t{c, 0};
    if (line_of && more_files) renumber(t);
    if (IsFar(runs_[c])) DropRepeats(t);
  }
  touched_.release();
}

// The file's programmes of the channel sorted, put among the earlier ones,
// and checked: where they all start at or after the last earlier one, from
// there on, with what the run's check left; else the whole run again.
void Schedule::PlaceAndCheck(Touched& t, std::uint32_t current) {
  Run& run = runs_[t.channel];
  Entry* const r = EntriesOf(run);
  const std::size_t settled = t.first, end = SizeOf(run);
  // A file in time order needs no sort.
  // A lambda, not the function's address, so that the compares are inlined.
  auto in_run_order = [](const Entry& a, const Entry& b) { return InRunOrder(a, b); };
  if (!std::is_sorted(r + settled, r + end, in_run_order))
    std::sort(r + settled, r + end, in_run_order);
  if (settled == 0) {
    Sweep(t.channel, 1, 0, 0, current);
    return;
  }
  // They were read after every earlier one, so they follow the last one of
  // the same start.
  if (r[settled - 1].start <= r[settled].start) {
    std::size_t same_start = settled - 1;
    while (same_start > 0 && r[same_start - 1].start == r[settled - 1].start) --same_start;
    Sweep(t.channel, settled, LatestOf(run), same_start, current);
    return;
  }
  // Merged from the back, with the file's programmes set aside.
  incoming_.clear();
  incoming_.append(r + settled, end - settled);
  std::size_t i = settled, j = end - settled, out = end;
  while (j > 0) {
    if (i > 0 && InRunOrder(incoming_[j - 1], r[i - 1])) {
      r[--out] = r[--i];
    } else {
      r[--out] = incoming_[--j];
    }
  }
  t.first = static_cast<std::uint32_t>(out);
  Sweep(t.channel, 1, 0, 0, current);
}

// The checks of a channel's run from its programme `from` on, given the one
// that ends last before it (`latest`) and the first with its start
// (`same_start`); what is found on a programme of an earlier file was told
// when that file ended.
void Schedule::Sweep(std::uint32_t channel, std::size_t from, std::size_t latest,
                     std::size_t same_start, std::uint32_t current) {
  Run& run_header = runs_[channel];
  const Entry* const run = EntriesOf(run_header);
  auto report = [&](ScheduleProblem problem, std::size_t x, std::size_t y) {
    // Told once, on the line read later of the two, when its file ends.
    const bool x_later = ReadOrder(run[x]) > ReadOrder(run[y]);
    const std::size_t reported = x_later ? x : y, other = x_later ? y : x;
    if (run[reported].file != current) return;
    if (other > kOtherMask) throw std::bad_alloc();  // a run of a billion programmes
    found_.push_back({run[reported].line, static_cast<std::uint32_t>(reported),
                      static_cast<std::uint32_t>(static_cast<std::uint32_t>(problem) << 30 |
                                                 static_cast<std::uint32_t>(other))});
  };
  auto copied = [&](std::size_t k, std::size_t copy) {
    sources_.push_back({channel, run[k].line, static_cast<std::uint32_t>(k),
                        static_cast<std::uint32_t>(copy)});
  };
  if (from == 1 && IsCopied(run[0])) copied(0, 0);
  const std::size_t end = SizeOf(run_header);
  FirstAlike first_alike;
  std::size_t indexed = SIZE_MAX;  // the group first_alike holds, by its first
  for (std::size_t k = from; k < end; ++k) {
    const Entry& e = run[k];
    if (e.start != run[same_start].start) same_start = k;
    // A duplicate of an earlier programme with the same start and title:
    // the earlier in the order read, so that each copy is told once.
    std::size_t copy = k;
    if (k - same_start < kSearchedOneByOne) {
      for (std::size_t j = same_start; j < k && copy == k; ++j)
        if (run[j].title == e.title) copy = j;
    } else {
      auto same_title = [&](std::size_t j) { return run[j].title == run[k].title; };
      if (indexed != same_start) {
        std::size_t group_end = k;
        while (group_end < end && run[group_end].start == e.start) ++group_end;
        first_alike.Reset(group_end - same_start);
        for (std::size_t j = same_start; j < k; ++j)
          first_alike.FirstOf(run[j].title, j,
                              [&](std::size_t i) { return run[i].title == run[j].title; });
        indexed = same_start;
      }
      copy = first_alike.FirstOf(e.title, k, same_title);
    }
    if (IsCopied(e)) copied(k, copy);
    const std::int64_t before_stop = Stop(run[latest]);
    if (copy != k) {
      report(ScheduleProblem::kDuplicate, k, copy);
    } else if (Start(e.start) < before_stop) {
      report(ScheduleProblem::kOverlap, k, latest);
    } else if (max_gap_ > 0 && Start(e.start) - before_stop > max_gap_) {
      report(ScheduleProblem::kGap, k, latest);
    }
    if (Stop(e) > before_stop) latest = k;
  }
  SetLatest(run_header, latest);
}

// A programme with the start, length and title of one before it in the run
// changes nothing any later file is told: that one is named first as its
// copy, and ends as late (so it is not the one that ends last). Left out,
// so that the same file given again and again costs its programmes once.
void Schedule::DropRepeats(const Touched& t) {
  Run& run = runs_[t.channel];
  const std::size_t end = SizeOf(run);
  if (end <= 1) return;
  Entry* const r = EntriesOf(run);
  std::size_t kept = t.first;
  std::size_t same_start = t.first;
  while (same_start > 0 && r[same_start - 1].start == r[t.first].start) --same_start;
  const std::size_t was_latest = LatestOf(run);
  std::size_t latest = was_latest;
  FirstAlike first_alike;
  std::size_t indexed = SIZE_MAX;  // the group first_alike holds, by its first
  auto key = [](const Entry& e) { return std::uint64_t{e.title} << 32 | e.length; };
  for (std::size_t k = t.first; k < end; ++k) {
    Entry e = r[k];
    e.length &= ~kCopied;  // its copies are told
    if (kept != 0 && e.start != r[same_start].start) same_start = kept;
    auto alike = [&](std::size_t j) {
      return r[j].start == e.start && r[j].title == e.title && r[j].length == e.length;
    };
    bool repeat = false;
    if (kept - same_start < kSearchedOneByOne) {
      for (std::size_t j = same_start; j < kept && !repeat; ++j) repeat = alike(j);
    } else {
      // The kept ones stay where they are; the rest of the group follows k.
      if (indexed != same_start) {
        std::size_t group_end = k;
        while (group_end < end && r[group_end].start == e.start) ++group_end;
        first_alike.Reset(kept - same_start + group_end - k);
        for (std::size_t j = same_start; j < kept; ++j)
          first_alike.FirstOf(key(r[j]), j, [&](std::size_t i) { return key(r[i]) == key(r[j]); });
        indexed = same_start;
      }
      repeat = first_alike.FirstOf(key(e), kept, alike) != kept;
    }
    if (repeat) continue;
    if (k == was_latest) latest = kept;
    // Written only where it moves or changes: most runs have no repeat.
    if (kept != k || e.length != r[k].length) r[kept] = e;
    ++kept;
  }
  const std::size_t was = RoomOf(end);
  if (kept == 1) {
    // Back into the header.
    const Entry only = r[0];
    MoveRoom(r, 0, was, 0);
    run.name &= ~kFar;
    run.held = only;
    return;
  }
  // The room stays the one for the size.
  const std::size_t room = RoomOf(kept);
  SetFar(run, room < was ? MoveRoom(r, kept, was, room) : r, kept);
  SetLatest(run, latest);
}

void Schedule::LinesFromPositions(const std::function<std::size_t(std::size_t)>& line_of) {
  for (Found& f : found_) f.line = static_cast<std::uint32_t>(line_of(f.line));
  for (Back& b : back_) {
    b.line = static_cast<std::uint32_t>(line_of(b.line));
    b.other_line = static_cast<std::uint32_t>(line_of(b.other_line));
  }
  // The positions keep their order as lines.
  for (Copy& c : copies_) c.line = static_cast<std::uint32_t>(line_of(c.line));
  for (Source& s : sources_) s.line = static_cast<std::uint32_t>(line_of(s.line));
}

void Schedule::SortByLine(const std::vector<std::size_t>& found_runs) {
  for (std::size_t r = 0; r + 1 < found_runs.size(); ++r) {
    Found* first = found_.begin() + found_runs[r];
    Found* last = found_.begin() + found_runs[r + 1];
    auto by_line = [](const Found& a, const Found& b) { return ByLine(a, b); };
    if (!std::is_sorted(first, last, by_line)) std::sort(first, last, by_line);
  }
  std::sort(back_.begin(), back_.end(),
            [](const Back& a, const Back& b) { return a.line < b.line; });
  std::sort(sources_.begin(), sources_.end(), [](const Source& a, const Source& b) {
    return a.channel != b.channel ? a.channel < b.channel : a.line < b.line;
  });
  source_ = 0;
}

// The runs merged by line, the lines that go back first on a line; each
// finding is expanded as it is given.
void Schedule::GiveInLineOrder(const std::vector<std::size_t>& found_runs,
                               const std::vector<std::uint32_t>& found_channels,
                               std::uint32_t current,
                               const std::function<void(const ScheduleFinding&)>& found,
                               const std::function<std::size_t(std::size_t)>& line_of) {
  std::vector<std::size_t> heads(found_runs.begin(), found_runs.end() - 1);
  auto head_after = [&](std::size_t a, std::size_t b) {  // for a heap of runs
    return ByLine(found_[heads[b]], found_[heads[a]]);
  };
  std::vector<std::size_t> heap;
  for (std::size_t r = 0; r < heads.size(); ++r) heap.push_back(r);
  std::make_heap(heap.begin(), heap.end(), head_after);
  std::size_t b = 0, c = 0;
  while (!heap.empty() || b < back_.size() || c < copies_.size()) {
    ScheduleFinding next;
    // No other problem is told on a copy's line.
    const std::size_t found_line =
        heap.empty() ? SIZE_MAX : std::size_t{found_[heads[heap.front()]].line};
    const std::size_t back_line = b < back_.size() ? std::size_t{back_[b].line} : SIZE_MAX;
    if (c < copies_.size() && copies_[c].line < std::min(found_line, back_line)) {
      next = Expand(copies_[c++]);
      if (line_of && next.other_file == current) next.other_line = line_of(next.other_line);
    } else if (b < back_.size() && back_line <= found_line) {
      next = Expand(back_[b++]);
    } else {
      std::pop_heap(heap.begin(), heap.end(), head_after);
      const std::size_t r = heap.back();
      next = Expand(found_[heads[r]++], found_channels[r]);
      if (heads[r] == found_runs[r + 1]) {
        heap.pop_back();
      } else {
        std::push_heap(heap.begin(), heap.end(), head_after);
      }
      if (line_of && next.other_file == current) next.other_line = line_of(next.other_line);
    }
    CountForNotes(next);
    found(next);
  }
}

void Schedule::CountForNotes(const ScheduleFinding& f) {
  Group& g = groups_[static_cast<int>(f.problem)];
  if (g.count++ == 0) g.first = f.line;
  if (f.problem == ScheduleProblem::kDuplicate) {
    Group& d = duplicates_of_file_[f.other_file];
    if (d.count++ == 0) d.first = f.line;
  }
}

// "2019-03-31 06:00", with ":SS" when the seconds are not 0. Built in one
// buffer: a file with a problem on every line asks for millions.
void Schedule::AppendTime(std::int64_t t, std::string* out) const {
  if (time_text_) {
    *out += time_text_(t);
    return;
  }
  std::int64_t days, year;
  unsigned second, month, day;
  SplitSeconds(t, &days, &second);
  CivilFromDays(days, &year, &month, &day);
  char text[20];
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
  const std::size_t from = out->size();
  AppendTime(start, out);
  const std::size_t from_size = out->size() - from;
  out->append(" to ");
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
  const std::string_view channel = Name(f.channel);
  // Appended piece by piece: a file with a problem on every line asks for
  // millions of these.
  auto on_channel = [&](const char* before, const char* after) {
    m += before;
    m += channel;
    m += after;
  };
  switch (f.problem) {
    case ScheduleProblem::kOverlap:
      d.code = "overlap";
      m += "programme from ";
      AppendInterval(f.start, f.stop, &m);
      m += " overlaps the one on ";
      AppendWhere(f.other_file, f.other_line, &m);
      m += " (";
      AppendInterval(f.other_start, f.other_stop, &m);
      on_channel(") on \"", "\" by ");
      m += Span(f.band_end - f.band_begin);
      break;
    case ScheduleProblem::kDuplicate:
      d.code = "duplicate-programme";
      m += "the same programme as ";
      AppendWhere(f.other_file, f.other_line, &m);
      on_channel(": \"", "\" at ");
      AppendTime(f.start, &m);
      m += " with the same title";
      break;
    case ScheduleProblem::kTimeGoesBack:
      d.code = "time-goes-back";
      m += "starts at ";
      AppendTime(f.start, &m);
      m += ", earlier than ";
      AppendWhere(f.other_file, f.other_line, &m);
      on_channel(" before it on \"", "\", which starts at ");
      AppendTime(f.other_start, &m);
      break;
    case ScheduleProblem::kGap:
      d.code = "gap";
      m += "gap of ";
      m += Span(f.band_end - f.band_begin);
      on_channel(" on \"", "\" from ");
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
