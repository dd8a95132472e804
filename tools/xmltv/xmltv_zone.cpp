#include "xmltv_zone.h"

#ifdef LISTINGS_HAVE_CCTZ
#include <chrono>
#include <string_view>

#include "cctz/civil_time.h"
#include "cctz/time_zone.h"
#endif

namespace listings_cli {

#ifdef LISTINGS_HAVE_CCTZ

struct TimeZone::Impl {
  cctz::time_zone zone;
};

namespace {

using Seconds = cctz::time_point<cctz::seconds>;

std::int64_t Since1970(const Seconds& t) {
  return std::chrono::duration_cast<cctz::seconds>(t.time_since_epoch()).count();
}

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

TimeZone::TimeZone() : impl_(new Impl) {}
TimeZone::~TimeZone() = default;

bool TimeZone::Supported() {
  return true;
}

bool TimeZone::Load(const std::string& name, std::string* error) {
  // cctz takes a fixed offset such as "UTC+1" or a path too: only names of
  // the database are zones here.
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
  }
  return r;
}

int TimeZone::OffsetAt(std::int64_t instant) const {
  const Seconds t =
      std::chrono::time_point_cast<cctz::seconds>(std::chrono::system_clock::from_time_t(0)) +
      cctz::seconds(instant);
  return impl_->zone.lookup(t).offset / 60;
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
