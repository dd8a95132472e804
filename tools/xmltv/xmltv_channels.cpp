/*
 * Gives each distinct channel name one record with an id that is unique in the table. Add looks
 * the name up by hash and, when it is new, decodes it, folds it to an ASCII base, settles the id
 * and stores the escaped display name. Entries of channels_ and hashes_ share an index, and slots_
 * refers to both by that index plus one. Add only appends, so an index it returned stays valid
 * when the slots grow.
 */
#include "xmltv_channels.h"

#include <cstring>
#include <new>
#include <utility>

#include "byte_hash.h"
#include "xmltv_text.h"

namespace listings_cli {

namespace {

// ASCII for the Latin-1 letters U+00C0 to U+00FF, lowercase; "" for the two
// signs among them (multiplication and division).
const char* const kLatin1Letters[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

bool IsIdLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::string ChannelIdBase(const std::string& utf8_name) {
  std::string id;
  bool gap = false;  // a run of other characters since the last letter or digit
  // A gap turns into a hyphen only once a letter or digit follows and id has text, which keeps
  // hyphens off both ends: " BBC - 2 " gives "bbc-2".
  auto put = [&](const char* letters) {
    if (gap && !id.empty()) id += '-';
    gap = false;
    id += letters;
  };
  for (std::size_t i = 0; i < utf8_name.size(); ++i) {
    const char c = utf8_name[i];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      const char letter[2] = {c, '\0'};
      put(letter);
    } else if (c >= 'A' && c <= 'Z') {
      const char letter[2] = {static_cast<char>(c - 'A' + 'a'), '\0'};
      put(letter);
    } else if (c == '\xC3' && i + 1 < utf8_name.size() &&
               static_cast<unsigned char>(utf8_name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8_name[i + 1]) <= 0xBF) {
      // U+00C0 to U+00FF
      const char* letters = kLatin1Letters[static_cast<unsigned char>(utf8_name[i + 1]) - 0x80];
      // Skips the pair's second byte, which would otherwise count as a gap: C3 BC picks entry
      // 0x3C, "u", and "Zürich" would come out as "zu-rich".
      ++i;
      if (*letters != '\0') {
        put(letters);
      } else {
        gap = true;
      }
    } else {
      gap = true;
    }
  }
  return id.empty() ? "channel" : id;
}

bool IsChannelIdSuffix(const std::string& suffix) {
  if (suffix.empty() || suffix[0] != '.') return false;
  // Stays true until the current label has a character, so ".a..b" fails at the second dot of the
  // pair and ".a." at the final return.
  bool label_empty = true;
  for (std::size_t i = 1; i < suffix.size(); ++i) {
    if (suffix[i] == '.') {
      if (label_empty) return false;
      label_empty = true;
    } else if (IsIdLabelChar(suffix[i])) {
      label_empty = false;
    } else {
      return false;
    }
  }
  return !label_empty;
}

// The slot count starts at 16 and only doubles, so size minus one serves as a bit mask.
ChannelTable::ChannelTable(std::string suffix, Encoding encoding)
    : suffix_(std::move(suffix)), encoding_(encoding), slots_(16, 0) {}

std::size_t ChannelTable::Find(std::string_view name) const {
  return Find(name, HashBytes(name));
}

// The probe ends at an empty slot, which exists because at most half are in use.
std::size_t ChannelTable::Find(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
    const std::size_t c = slots_[i] - 1;
    if (hashes_[c] == hash && channels_[c].name == name) return c;
  }
  return kNone;
}

void ChannelTable::Grow() {
  std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t c = 0; c < hashes_.size(); ++c) {
    std::size_t i = hashes_[c] & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = static_cast<std::uint32_t>(c + 1);
  }
  slots_.swap(slots);
}

std::size_t ChannelTable::Add(std::string_view name) {
  const std::uint32_t hash = HashBytes(name);
  std::size_t index = Find(name, hash);
  if (index != kNone) return index;
  // Keeps index plus one within a slot's 32 bits.
  if (channels_.size() >= UINT32_MAX / 2) throw std::bad_alloc();
  Channel channel;
  channel.name = std::string(name);
  const std::string base = ChannelIdBase(ToUtf8(channel.name, encoding_));
  channel.id = base + suffix_;
  // Names can share a base: with suffix ".tv", "BBC 1" and then "bbc-1" get "bbc-1.tv" and
  // "bbc-1-2.tv".
  for (unsigned long n = 2; ids_.count(channel.id) != 0; ++n)
    channel.id = base + "-" + std::to_string(n) + suffix_;
  ids_.insert(channel.id);
  channel.dropped = AppendXmlText(channel.display_name, channel.name, encoding_);
  index = channels_.size();
  channels_.push_back(std::move(channel));
  hashes_.push_back(hash);
  // The ninth channel makes 18 > 16; Grow then places it too, from the hash just pushed.
  if (hashes_.size() * 2 > slots_.size()) {
    Grow();
  } else {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(index + 1);
  }
  return index;
}

}  // namespace listings_cli
