#include "xmltv_zone.h"

#ifdef LISTINGS_HAVE_CCTZ
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "cctz/civil_time.h"
#include "cctz/time_zone.h"
#endif

namespace listings_cli {

#ifdef LISTINGS_HAVE_CCTZ

namespace {

using Seconds = cctz::time_point<cctz::seconds>;

std::int64_t Since1970(const Seconds& t) {
  return std::chrono::duration_cast<cctz::seconds>(t.time_since_epoch()).count();
}

Seconds FromSince1970(std::int64_t instant) {
  return std::chrono::time_point_cast<cctz::seconds>(std::chrono::system_clock::from_time_t(0)) +
         cctz::seconds(instant);
}

// No zone's offsets lie further apart than this (UTC-12 to UTC+14).
constexpr std::int64_t kDay = 86400;

// A name of the database: parts of letters, digits, '_', '-' and '+'
// between single slashes, none of them "." or ".."; not the copies of the
// database under posix/ and right/ (the latter counts leap seconds, which
// no listings clock does), nor localtime, which names the machine's own zone
// and not one the file was made in.
bool IsZoneName(const std::string& name) {
  if (name.empty() || name == "localtime" || name.compare(0, 6, "posix/") == 0 ||
      name.compare(0, 6, "right/") == 0)
    return false;
  std::size_t part = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      const std::string_view p = std::string_view(name).substr(part, i - part);
      if (p.empty() || p == "." || p == "..") return false;
      part = i + 1;
      continue;
    }
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-' || c == '+'))
      return false;
  }
  return true;
}

}  // namespace

// The zone, and the offset found last with the stretch of time it holds
// for, so that a file's records, which mostly fall between the same two
// changes of offset, cost a compare each.
struct TimeZone::Impl {
  cctz::time_zone zone;
  // Instants [begin, end) at `offset` seconds east of UTC.
  struct Stretch {
    std::int64_t begin = 1, end = 0;
    int offset = 0;
  };
  Stretch at;
  // Local times [local_begin, local_end) that are read once each, as the
  // instant local - local_offset.
  std::int64_t local_begin = 1, local_end = 0;
  int local_offset = 0;

  // The stretch that holds `instant`, between the changes before and after.
  Stretch Around(std::int64_t instant) const {
    const Seconds t = FromSince1970(instant);
    Stretch s{INT64_MIN, INT64_MAX, zone.lookup(t).offset};
    cctz::time_zone::civil_transition change;
    if (zone.prev_transition(t + cctz::seconds(1), &change))
      s.begin = std::min(instant, Since1970(zone.lookup(change.to).trans));
    if (zone.next_transition(t, &change))
      s.end = std::max(instant + 1, Since1970(zone.lookup(change.to).trans));
    return s;
  }

  int OffsetSeconds(std::int64_t instant) {
    if (instant < at.begin || instant >= at.end) at = Around(instant);
    return at.offset;
  }

  // After a unique reading with `offset` at `instant`: the local times read
  // the same way, those of its stretch that no stretch beside it also
  // gives. Each stretch beside it must last two days or more (longer than
  // any two offsets differ), so that none further away reaches them.
  void RememberLocal(std::int64_t instant, int offset) {
    const Stretch s = Around(instant);
    if (s.offset != offset || s.begin == INT64_MIN || s.end == INT64_MAX) return;
    const Stretch before = Around(s.begin - 1), after = Around(s.end);
    if (before.begin > s.begin - 2 * kDay || after.end < s.end + 2 * kDay) return;
    local_begin = s.begin + std::max(offset, before.offset);
    local_end = s.end + std::min(offset, after.offset);
    local_offset = offset;
  }
};

TimeZone::TimeZone() : impl_(new Impl) {}
// Defined here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
TimeZone::~TimeZone() = default;

bool TimeZone::Supported() {
  return true;
}

bool TimeZone::Load(const std::string& name, std::string* error) {
  // cctz takes a fixed offset such as "UTC+1" or a path too: only names of
  // the database are zones here.
  impl_->at = Impl::Stretch{};
  impl_->local_begin = 1;
  impl_->local_end = 0;
  if (!IsZoneName(name)) {
    *error = "'" + name +
             "' is not the name of a time zone (an IANA name such as Europe/London; no path, "
             "no posix/ or right/, not localtime)";
    return false;
  }
  if (!cctz::load_time_zone(name, &impl_->zone)) {
    *error = "no time zone '" + name + "' in the system's time-zone database";
    return false;
  }
  name_ = name;
  return true;
}

TimeZone::Reading TimeZone::FromLocal(std::int64_t local) const {
  if (local >= impl_->local_begin && local < impl_->local_end) {
    const std::int64_t instant = local - impl_->local_offset;
    return Reading{Kind::kUnique, instant, static_cast<int>((local - instant) / 60), 0};
  }
  const std::int64_t days = (local >= 0 ? local : local - 86399) / 86400;
  const auto second_of_day = static_cast<int>(local - days * 86400);
  // Day 0 of the count is 1970-01-01; cctz's civil arithmetic adds the days.
  const cctz::civil_second civil =
      cctz::civil_second(1970, 1, 1, 0, 0, 0) + days * 86400 + second_of_day;
  const cctz::time_zone::civil_lookup found = impl_->zone.lookup(civil);
  Reading r{Kind::kUnique, Since1970(found.pre), 0, 0};
  r.offset = static_cast<int>((local - r.instant) / 60);
  if (found.kind != cctz::time_zone::civil_lookup::UNIQUE) {
    r.kind =
        found.kind == cctz::time_zone::civil_lookup::SKIPPED ? Kind::kSkipped : Kind::kRepeated;
    r.other_offset = static_cast<int>((local - Since1970(found.post)) / 60);
  } else {
    impl_->RememberLocal(r.instant, static_cast<int>(local - r.instant));
  }
  return r;
}

int TimeZone::OffsetAt(std::int64_t instant) const {
  return impl_->OffsetSeconds(instant) / 60;
}

#else

struct TimeZone::Impl {};

TimeZone::TimeZone() = default;
TimeZone::~TimeZone() = default;

bool TimeZone::Supported() {
  return false;
}

bool TimeZone::Load(const std::string&, std::string* error) {
  *error =
      "this build of listings has no time-zone database (on Windows, --timezone is not "
      "supported); give --utc-offset instead";
  return false;
}

TimeZone::Reading TimeZone::FromLocal(std::int64_t local) const {
  return Reading{Kind::kUnique, local, 0, 0};
}

int TimeZone::OffsetAt(std::int64_t) const {
  return 0;
}

#endif

}  // namespace listings_cli
