#include <gtest/gtest.h>

#include <string>

#include "xmltv_time.h"
#include "xmltv_zone.h"

namespace {

using listings_cli::LocalSeconds;
using listings_cli::TimeZone;

// How local times are read in a zone: the offset used, the other reading of
// a skipped or repeated time, and the offset in force at the instant.
TEST(TimeZone, Readings) {
  TimeZone zone;
  std::string error;
  if (!TimeZone::Supported()) {
    EXPECT_FALSE(zone.Load("Europe/London", &error));
    EXPECT_NE(error.find("no time-zone database"), std::string::npos) << error;
    GTEST_SKIP() << "built without a time-zone database";
  }
  struct Case {
    const char* zone;
    unsigned year, month, day, hour, minute;
    TimeZone::Kind kind;
    int offset, other_offset, offset_then;
  };
  const Case cases[] = {
      {"Europe/London", 2019, 3, 31, 0, 30, TimeZone::Kind::kUnique, 0, 0, 0},
      // skipped: read with the offset before the change, which is then over
      {"Europe/London", 2019, 3, 31, 1, 30, TimeZone::Kind::kSkipped, 0, 60, 60},
      {"Europe/London", 2019, 3, 31, 2, 0, TimeZone::Kind::kUnique, 60, 0, 60},
      // repeated: the first, in summer time
      {"Europe/London", 2019, 10, 27, 1, 30, TimeZone::Kind::kRepeated, 60, 0, 60},
      {"Europe/London", 2019, 10, 27, 2, 0, TimeZone::Kind::kUnique, 0, 0, 0},
      {"America/New_York", 2019, 3, 10, 2, 30, TimeZone::Kind::kSkipped, -300, -240, -240},
      {"America/New_York", 2019, 11, 3, 1, 30, TimeZone::Kind::kRepeated, -240, -300, -240},
      {"Asia/Kolkata", 2019, 6, 1, 12, 0, TimeZone::Kind::kUnique, 330, 0, 330},
      {"UTC", 2019, 3, 31, 1, 30, TimeZone::Kind::kUnique, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(zone.Load(c.zone, &error)) << error;
    const std::int64_t local = LocalSeconds(c.year, c.month, c.day, c.hour, c.minute);
    const TimeZone::Reading r = zone.FromLocal(local);
    const std::string name = std::string(c.zone) + " " + std::to_string(c.month) + "/" +
                             std::to_string(c.day) + " " + std::to_string(c.hour);
    EXPECT_EQ(r.kind, c.kind) << name;
    EXPECT_EQ(r.offset, c.offset) << name;
    EXPECT_EQ(r.instant, local - c.offset * 60) << name;
    if (c.kind != TimeZone::Kind::kUnique) {
      EXPECT_EQ(r.other_offset, c.other_offset) << name;
    }
    EXPECT_EQ(zone.OffsetAt(r.instant), c.offset_then) << name;
  }
}

TEST(TimeZone, RefusesWhatIsNoZone) {
  TimeZone zone;
  std::string error;
  for (const char* name :
       {"", "Europe/Atlantis", "/etc/localtime", "../etc/passwd", "UTC+1", "./UTC",
        "Europe/./London", "Europe//London", "Europe/London/", "Europe/../Europe/London",
        "posix/Europe/London", "right/Europe/London", "localtime", "Europe/London\n"})
    EXPECT_FALSE(zone.Load(name, &error)) << name;
}

TEST(TimeZone, TakesTheNamesOfTheDatabase) {
  if (!TimeZone::Supported()) GTEST_SKIP() << "no time-zone database in this build";
  TimeZone zone;
  std::string error;
  for (const char* name : {"Europe/London", "UTC", "America/Argentina/Buenos_Aires", "Etc/GMT+1",
                           "America/Port-au-Prince"})
    EXPECT_TRUE(zone.Load(name, &error)) << name << ": " << error;
}

}  // namespace
