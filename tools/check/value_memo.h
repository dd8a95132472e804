// What check works out from a short written value alone, kept per distinct
// value: a file that writes every time H:MM warns on every line, with a few
// hundred distinct texts among millions of lines. A fixed table of slots,
// two for each hash, so that its memory stays the same whatever the file;
// a value that misses is worked out again.
#ifndef LISTINGS_TOOLS_CHECK_VALUE_MEMO_H
#define LISTINGS_TOOLS_CHECK_VALUE_MEMO_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace listings_cli {

template <typename Result>
class ValueMemo {
 public:
  // The longest value kept; longer ones are always worked out.
  static constexpr std::size_t kLongest = 24;

  // The result kept for `value` under `tag` (which tells apart the kinds of
  // result kept in one memo), or null.
  const Result* Find(std::uint64_t tag, std::string_view value) const {
    Key key;
    if (slots_ == nullptr || !KeyOf(tag, value, &key)) return nullptr;
    const std::size_t at = SlotOf(key);
    for (const std::size_t k : {at, at ^ 1})
      if (slots_[k].used && slots_[k].key == key) return &slots_[k].result;
    return nullptr;
  }
  // Keeps `result` for `value` under `tag`: in its slot, else in the one
  // beside it, else in place of what its slot held.
  void Keep(std::uint64_t tag, std::string_view value, const Result& result) {
    Key key;
    if (!KeyOf(tag, value, &key)) return;
    if (slots_ == nullptr) slots_.reset(new Slot[kSlots]);
    std::size_t at = SlotOf(key);
    if (slots_[at].used && !slots_[at ^ 1].used) at ^= 1;
    Slot& slot = slots_[at];
    slot.used = true;
    slot.key = key;
    slot.result = result;
  }
  // Forgets every result (the conventions they depend on changed).
  void Clear() { slots_.reset(); }

 private:
  static constexpr unsigned kSlotBits = 12;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  // The value's bytes in three words, zero after its end, its size and the
  // tag: equal keys, equal values.
  struct Key {
    std::uint64_t words[3] = {0, 0, 0};
    std::uint64_t size = 0;
    std::uint64_t tag = 0;
    bool operator==(const Key& other) const {
      return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) |
              (words[2] ^ other.words[2]) | (size ^ other.size) | (tag ^ other.tag)) == 0;
    }
  };
  struct Slot {
    bool used = false;
    Key key;
    Result result;
  };
  // The words straight from the value's bytes, overlapping where it is not
  // a multiple of their size (the size in the key tells them apart).
  static bool KeyOf(std::uint64_t tag, std::string_view value, Key* key) {
    const char* p = value.data();
    const std::size_t n = value.size();
    if (n > kLongest) return false;
    if (n >= 8) {
      key->words[0] = Load8(p);
      key->words[1] = n > 16 ? Load8(p + 8) : 0;
      key->words[2] = Load8(p + n - 8);
    } else if (n >= 4) {
      key->words[0] = Load4(p) | Load4(p + n - 4) << 32;
    } else {
      for (std::size_t i = 0; i < n; ++i)
        key->words[0] |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    key->size = n;
    key->tag = tag;
    return true;
  }
  static std::uint64_t Load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }
  static std::uint64_t Load4(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
  }
  // The top bits of a product, which every bit of the key reaches.
  static std::size_t SlotOf(const Key& key) {
    std::uint64_t h = ((key.words[0] ^ key.size) * 0xFF51AFD7ED558CCDull) ^
                      (key.words[1] * 0x9E3779B97F4A7C15ull) ^
                      ((key.words[2] ^ key.tag) * 0xC4CEB9FE1A85EC53ull);
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDull;
    return static_cast<std::size_t>(h >> (64 - kSlotBits));
  }
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace listings_cli

#endif
