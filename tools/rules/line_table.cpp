/*
 * Packs tables of one entry per line into byte codes and reads them back by index or by offset.
 * PackedSequence does the work: push_back writes a value or lengthens a count of repeats, and a
 * mutable cursor walks the codes forward, adding up the steps as it goes. LineTable and
 * OffsetTable store steps and no positions, so entries must arrive in order. SparseLineValues
 * stands apart, with a bit per line and running ranks. Reads move the cursor even through const
 * methods, so a table must not be read from two threads at once.
 */
#include "line_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace listings_cli {

namespace {

// A code is either a value, as a little-endian base-128 number of the value
// times two (its first byte even), or a count of 1 to 63 repeats of the
// value before, one odd byte.
constexpr std::uint8_t kMostRepeats = 63;

std::uint32_t EndLength(LineEnd ending) {
  switch (ending) {
    case LineEnd::kNone:
      return 0;
    case LineEnd::kCrLf:
      return 2;
    case LineEnd::kLf:
    case LineEnd::kCr:
      break;
  }
  return 1;
}

}  // namespace

std::uint32_t LineStep::Of(std::uint32_t value) {
  // The low two bits are the line end, the rest the length. A line of three bytes ended by CR LF
  // is 3 << 2 | 2 = 14, and its step is 3 + 2 = 5, the distance to where the next line begins.
  return (value >> 2) + EndLength(static_cast<LineEnd>(value & 3u));
}

template <typename Step>
void PackedSequence<Step>::PutValue(std::uint32_t value) {
  // Doubling leaves the first byte's low bit 0, which tells a value from a count. 100 becomes 200,
  // written as 0xC8 0x01. In 32 bits the doubling could lose the top bit.
  std::uint64_t code = std::uint64_t{value} << 1;
  while (code >= 0x80) {
    codes_.push_back(static_cast<std::uint8_t>(code | 0x80));
    code >>= 7;
  }
  codes_.push_back(static_cast<std::uint8_t>(code));
  last_ = value;
  last_repeat_ = false;
}

template <typename Step>
void PackedSequence<Step>::push_back(std::uint32_t value) {
  at_.index = before_at_.index = SIZE_MAX;  // a count being extended would mislead them
  // A block opens with a written value even when it repeats the last one, so Seek can start there
  // knowing nothing earlier.
  if (count_ % kBlock == 0) {
    blocks_.push_back({sum_, static_cast<std::uint32_t>(codes_.size())});
    PutValue(value);
  } else if (value != last_) {
    PutValue(value);
  } else if (last_repeat_ && (codes_.back() >> 1) < kMostRepeats) {
    // The count sits above the marker bit, so adding 2 is one more repeat; at 63 the byte is 127,
    // still below the continuation bit.
    codes_.back() = static_cast<std::uint8_t>(codes_.back() + 2);
  } else {
    codes_.push_back(3);  // one repeat
    last_repeat_ = true;
  }
  sum_ += Step::Of(value);
  ++count_;
}

template <typename Step>
std::uint32_t PackedSequence<Step>::ReadValue(std::size_t* at) const {
  std::uint64_t code = 0;
  int shift = 0;
  std::uint8_t b;
  do {
    b = codes_[(*at)++];
    code |= std::uint64_t{static_cast<std::uint8_t>(b & 0x7F)} << shift;
    shift += 7;
  } while ((b & 0x80) != 0);
  return static_cast<std::uint32_t>(code >> 1);
}

template <typename Step>
void PackedSequence<Step>::Advance(Cursor* cursor) const {
  Cursor& c = *cursor;
  c.before += Step::Of(c.value);
  ++c.index;
  if (c.repeats > 0) {
    --c.repeats;
    return;
  }
  const std::uint8_t b = codes_[c.code];
  if ((b & 1) != 0) {
    // This move uses up one of the repeats already.
    c.repeats = static_cast<std::size_t>(b >> 1) - 1;
    ++c.code;
    return;
  }
  c.value = ReadValue(&c.code);
}

template <typename Step>
void PackedSequence<Step>::Seek(std::size_t i) const {
  // From the block's first entry, whose code is a value.
  const Block& block = blocks_[i / kBlock];
  at_.index = i / kBlock * kBlock;
  at_.before = block.before;
  at_.code = block.code;
  at_.repeats = 0;
  at_.value = ReadValue(&at_.code);
  before_at_.index = SIZE_MAX;
  for (std::size_t steps = i - at_.index; steps > 0; --steps) {
    before_at_ = at_;
    Advance();
  }
}

template <typename Step>
typename PackedSequence<Step>::Entry PackedSequence<Step>::Find(std::size_t i) const {
  assert(i < count_);
  if (at_.index != SIZE_MAX && i > at_.index && i - at_.index <= kBlock) {
    for (std::size_t steps = i - at_.index; steps > 0; --steps) {
      before_at_ = at_;
      Advance();
    }
  } else {
    Seek(i);
  }
  return {at_.value, at_.before};
}

template <typename Step>
std::size_t PackedSequence<Step>::LastAtOrBefore(std::uint32_t sum) const {
  // Near the entry read last, a few steps on from it (a copy of the cursor
  // walks: the reads in order keep theirs).
  if (at_.index != SIZE_MAX && at_.before <= sum) {
    Cursor c = at_;
    for (std::size_t steps = 0; steps < kBlock; ++steps) {
      // Stops before Advance would read past the last code.
      if (c.index + 1 == count_) return c.index;
      Cursor next = c;
      Advance(&next);
      if (next.before > sum) return c.index;
      c = next;
    }
  }
  // The first block that starts beyond `sum`; the answer lies in the one before it.
  const auto block = std::upper_bound(blocks_.begin(), blocks_.end(), sum,
                                      [](std::uint32_t s, const Block& b) { return s < b.before; });
  std::size_t i = static_cast<std::size_t>(block - blocks_.begin());
  i = i == 0 ? 0 : (i - 1) * kBlock;
  while (i + 1 < count_ && at(i + 1).before <= sum) ++i;
  return i;
}

template class PackedSequence<LineStep>;
template class PackedSequence<OffsetStep>;

LineTable::LineTable(std::string_view bytes) {
  ForEachLine(bytes, [this](const LineSpan& line) { push_back(line); });
}

LineTable::LineTable(const std::vector<LineSpan>& lines) {
  for (const LineSpan& line : lines) push_back(line);
}

void LineTable::push_back(const LineSpan& line) {
  assert(line.begin == lines_.total());
  lines_.push_back((line.end - line.begin) << 2 | static_cast<std::uint32_t>(line.ending));
}

std::size_t LineTable::LineOf(std::size_t offset) const {
  // Clamped before narrowing, so a huge offset finds the last line and does not wrap to an early
  // one.
  return lines_.LastAtOrBefore(
      static_cast<std::uint32_t>(std::min<std::size_t>(offset, UINT32_MAX)));
}

void OffsetTable::push_back(std::size_t offset) {
  const std::uint32_t before = steps_.total();
  assert(offset >= before);
  steps_.push_back(static_cast<std::uint32_t>(offset) - before);
}

void SparseLineValues::assign(std::size_t lines) {
  clear();
  lines_ = lines;
  words_.assign((lines + 63) / 64, 0);
  ranks_.assign(words_.size(), 0);
}

void SparseLineValues::Set(std::size_t i, std::uint16_t value) {
  assert(i < lines_ && (last_ == SIZE_MAX || i >= last_));
  const std::size_t w = i >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (i & 63);
  if (i == last_) {
    if (value != 0) {
      values_.back() = value;
      return;
    }
    // Back to 0: the line has no value after all.
    values_.pop_back();
    words_[w] &= ~bit;
    last_ = SIZE_MAX;
    return;
  }
  if (value == 0) return;
  for (; filled_ <= w; ++filled_) ranks_[filled_] = static_cast<std::uint32_t>(values_.size());
  words_[w] |= bit;
  values_.push_back(value);
  last_ = i;
}

}  // namespace listings_cli
