// The channels of an XMLTV export: one per distinct channel name, in the
// order first seen, each with an id derived from its name.
#ifndef LISTINGS_TOOLS_XMLTV_CHANNELS_H
#define LISTINGS_TOOLS_XMLTV_CHANNELS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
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
  std::string suffix_;
  Encoding encoding_;
  std::vector<Channel> channels_;
  std::deque<std::string> names_;  // the keys below point into these
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::unordered_set<std::string> ids_;
  // Recently found channels by a cheap hash of the name, tried before the
  // map: a file holds few channels and names them on every line.
  static constexpr std::size_t kRecentSize = 64;
  mutable std::size_t recent_[kRecentSize] = {};  // kNone when empty, set in the constructor
};

}  // namespace listings_cli

#endif
