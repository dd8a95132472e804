// Tables of one entry per physical line, packed for files of any shape: a
// file of nothing but line feeds has a line per byte, and a table of even
// four bytes a line would hold four times the file. Each entry is kept as
// its step from the one before, steps repeated from line to line as a count,
// with the start of every block of lines written out: a run of equal lines
// takes a few bytes a block, a line of under 32 bytes one byte, a longer
// line two.
#ifndef LISTINGS_TOOLS_LINE_TABLE_H
#define LISTINGS_TOOLS_LINE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "library_rules.h"

namespace listings_cli {

// A sequence of values, each with the sum of the steps of the values before
// it; read fastest in order (the entry read last and the one before it are
// at hand), and in at most one block's steps anywhere else. `Step` maps a
// value to its step.
template <typename Step>
class PackedSequence {
 public:
  struct Entry {
    std::uint32_t value;
    std::uint32_t before;  // the sum of the steps of the entries before it
  };
  void push_back(std::uint32_t value);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::uint32_t total() const { return sum_; }  // the sum of every step
  // Inline for the reads in order: the entry read last, the one before it,
  // and the one after it.
  Entry at(std::size_t i) const {
    if (i == at_.index) return {at_.value, at_.before};
    if (i == at_.index + 1 && at_.index != SIZE_MAX && i < count_) {
      before_at_ = at_;
      Advance();
      return {at_.value, at_.before};
    }
    if (i == before_at_.index) return {before_at_.value, before_at_.before};
    return Find(i);
  }
  // The last entry whose `before` is at most `sum` (the sequence is not
  // empty, and its first entry's `before` is 0).
  std::size_t LastAtOrBefore(std::uint32_t sum) const;
  void clear() { *this = PackedSequence(); }
  std::size_t bytes_held() const { return codes_.capacity() + blocks_.capacity() * sizeof(Block); }

 private:
  static constexpr std::size_t kBlock = 128;  // entries a block
  struct Block {
    std::uint32_t before;  // of its first entry
    std::uint32_t code;    // where its first entry's code is
  };
  struct Cursor {
    std::size_t index = SIZE_MAX;
    std::uint32_t value = 0, before = 0;
    std::size_t code = 0;      // the next code
    std::size_t repeats = 0;   // left in the code just read
  };
  std::uint32_t ReadValue(std::size_t* at) const;  // the value code at *at, passed
  void Seek(std::size_t i) const;
  Entry Find(std::size_t i) const;
  void Advance() const { Advance(&at_); }
  void Advance(Cursor* c) const;
  void PutValue(std::uint32_t value);

  std::vector<std::uint8_t> codes_;
  std::vector<Block> blocks_;
  std::size_t count_ = 0;
  std::uint32_t sum_ = 0;
  std::uint32_t last_ = 0;
  bool last_repeat_ = false;  // the last code is a count of repeats
  mutable Cursor at_, before_at_;
};

struct LineStep {
  static std::uint32_t Of(std::uint32_t value);
};
struct OffsetStep {
  static std::uint32_t Of(std::uint32_t value) { return value; }
};

// The physical lines of a text, packed, as SplitLines gives them.
class LineTable {
 public:
  LineTable() = default;
  explicit LineTable(std::string_view bytes);
  explicit LineTable(const std::vector<LineSpan>& lines);
  void push_back(const LineSpan& line);  // the line after the last one
  std::size_t size() const { return lines_.size(); }
  LineSpan operator[](std::size_t i) const {
    const auto e = lines_.at(i);
    return LineSpan(e.before, e.before + (e.value >> 2), static_cast<LineEnd>(e.value & 3u));
  }
  // The line that holds `offset` (the last one for an offset at or past the
  // end of the text).
  std::size_t LineOf(std::size_t offset) const;
  void clear() { lines_.clear(); }
  std::size_t bytes_held() const { return lines_.bytes_held(); }

 private:
  PackedSequence<LineStep> lines_;
};

// Non-decreasing offsets, one an entry, packed.
class OffsetTable {
 public:
  void push_back(std::size_t offset);
  std::size_t size() const { return steps_.size(); }
  std::uint32_t operator[](std::size_t i) const {
    const auto e = steps_.at(i);
    return e.before + e.value;
  }
  void clear() { steps_.clear(); }
  std::size_t bytes_held() const { return steps_.bytes_held(); }

 private:
  PackedSequence<OffsetStep> steps_;
};

// A 16-bit value a line, most of them 0: the others kept in order, with a
// bit a line saying which.
class SparseLineValues {
 public:
  void assign(std::size_t lines);
  std::size_t size() const { return lines_; }
  std::uint16_t operator[](std::size_t i) const {
    const std::size_t w = i >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    if (w >= filled_ || (words_[w] & bit) == 0) return 0;
    return values_[ranks_[w] + PopCount(words_[w] & (bit - 1))];
  }
  // Sets line i's value; i is at least the last line set.
  void Set(std::size_t i, std::uint16_t value);
  void clear() { *this = SparseLineValues(); }

 private:
  // Without a call: the baseline x86-64 has no popcount instruction.
  static std::size_t PopCount(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::size_t>((bits * 0x0101010101010101ull) >> 56);
  }
  std::size_t lines_ = 0;
  std::size_t filled_ = 0;  // words whose rank is set
  std::size_t last_ = SIZE_MAX;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint32_t> ranks_;  // values before each word
  std::vector<std::uint16_t> values_;
};

}  // namespace listings_cli

#endif
