#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "random.h"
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

// A zone keeps the offset it found last between the changes around it: one
// used for a whole run of readings, in time order and at random, against a
// zone loaded afresh for each, which has nothing kept. The zones change by
// an hour, by half an hour, by a whole day (Apia skipped 2011-12-30), twice
// within days, or never.
TEST(TimeZone, KeptOffsetsReadAsFresh) {
  if (!TimeZone::Supported()) GTEST_SKIP() << "built without a time-zone database";
  listings_test::Random random(20010201u);
  for (const char* name : {"Europe/London", "America/New_York", "Australia/Lord_Howe",
                           "Pacific/Apia", "Asia/Kathmandu", "America/Sao_Paulo", "UTC"}) {
    TimeZone kept;
    std::string error;
    ASSERT_TRUE(kept.Load(name, &error)) << error;
    std::vector<std::int64_t> locals;
    // Every quarter of an hour of 2011 and 2019, then as many at random.
    for (unsigned year : {2011u, 2019u})
      for (std::int64_t t = LocalSeconds(year, 1, 1, 0, 0); t < LocalSeconds(year + 1, 1, 1, 0, 0);
           t += 900)
        locals.push_back(t);
    const std::size_t ordered = locals.size();
    for (std::size_t i = 0; i < ordered; ++i)
      locals.push_back(locals[random.Below(static_cast<std::uint32_t>(ordered))] +
                       60 * random.Below(15));
    for (std::int64_t local : locals) {
      TimeZone fresh;
      ASSERT_TRUE(fresh.Load(name, &error)) << error;
      const TimeZone::Reading got = kept.FromLocal(local), want = fresh.FromLocal(local);
      const std::string where = std::string(name) + " at " + std::to_string(local);
      ASSERT_EQ(static_cast<int>(got.kind), static_cast<int>(want.kind)) << where;
      ASSERT_EQ(got.instant, want.instant) << where;
      ASSERT_EQ(got.offset, want.offset) << where;
      ASSERT_EQ(got.other_offset, want.other_offset) << where;
      TimeZone fresh_offset;
      ASSERT_TRUE(fresh_offset.Load(name, &error)) << error;
      ASSERT_EQ(kept.OffsetAt(got.instant + 3600), fresh_offset.OffsetAt(got.instant + 3600))
          << where;
    }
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
