// The channels of an XMLTV export: one per distinct channel name, in the
// order first seen, each with an id derived from its name.
#ifndef LISTINGS_TOOLS_XMLTV_CHANNELS_H
#define LISTINGS_TOOLS_XMLTV_CHANNELS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text_encoding.h"

namespace listings_cli {

// The readable part of a channel id: ASCII letters (lowercased) and digits,
// Latin-1 letters folded to ASCII ("Zürich" gives "zurich"), every other run
// of characters one hyphen, none at either end; "channel" when nothing is
// left. `utf8_name` is the decoded name.
std::string ChannelIdBase(const std::string& utf8_name);

// Whether `suffix` can end a channel id: one or more labels of lowercase
// letters, digits and hyphens, each after a dot (".listings", ".tv.example").
bool IsChannelIdSuffix(const std::string& suffix);

struct Channel {
  std::string name;            // the bytes of the file
  std::string id;              // unique within the table
  std::string display_name;    // escaped for XML
  std::size_t dropped = 0;     // characters XML cannot hold, left out of it
  bool has_programme = false;  // one is written: what was dropped is told
};

class ChannelTable {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  ChannelTable(std::string suffix, Encoding encoding);
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // The index of the channel named `name`, added when new: its id is the
  // base of its name plus the suffix, or, when another channel already holds
  // that id, the base with "-2", "-3", ... before the suffix.
  std::size_t Add(std::string_view name);
  // The index of the channel named `name`, or kNone.
  std::size_t Find(std::string_view name) const;

  std::vector<Channel>& channels() { return channels_; }
  const std::vector<Channel>& channels() const { return channels_; }

 private:
  std::size_t Find(std::string_view name, std::uint32_t hash) const;
  void Grow();

  std::string suffix_;
  Encoding encoding_;
  std::vector<Channel> channels_;
  std::unordered_set<std::string> ids_;
  // Open addressing over the channels: a slot holds a channel's index plus
  // one (0: empty), at most half the slots in use. A file names a channel on
  // every line, so the look-up is a hash of the name and mostly one probe.
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint32_t> hashes_;  // of each channel's name
};

}  // namespace listings_cli

#endif
