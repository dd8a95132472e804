// Time zones for the XMLTV export (--timezone): a file's local times read in
// an IANA zone through the system's time-zone database (cctz over tzdata on
// Linux). A build without a database, such as the Windows one, refuses the
// option rather than guess.
#ifndef LISTINGS_TOOLS_XMLTV_ZONE_H
#define LISTINGS_TOOLS_XMLTV_ZONE_H

#include <cstdint>
#include <memory>
#include <string>

namespace listings_cli {

class TimeZone {
 public:
  TimeZone();
  ~TimeZone();
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

  // Whether this build can read time zones at all.
  static bool Supported();
  // Loads the zone `name` ("Europe/London"); false with why in *error.
  bool Load(const std::string& name, std::string* error);
  const std::string& name() const { return name_; }

  // How a local time of the files is read.
  enum class Kind { kUnique, kSkipped, kRepeated };
  struct Reading {
    Kind kind;
    std::int64_t instant;  // seconds since 1970-01-01 00:00:00 UTC
    int offset;            // minutes east of UTC used to read it
    int other_offset;      // skipped, repeated: the offset of the other reading
  };
  // `local` counts seconds from 1970-01-01 00:00:00 on the files' clock. A
  // skipped time is read with the offset before the change, a repeated one
  // as its first occurrence.
  Reading FromLocal(std::int64_t local) const;
  // Minutes east of UTC in force at `instant`.
  int OffsetAt(std::int64_t instant) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

}  // namespace listings_cli

#endif
