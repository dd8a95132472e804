/*
 * Checks the steps that turn listings into XMLTV, from the smallest up: UTC offsets and dates,
 * channel ids, text escaping, then whole documents. Most tests walk a table of inputs and expected
 * outputs and print the failing input. Two helpers carry the rest: Xmltv formats one time into a
 * string, and Written runs a callback against a document whose output lands in a string. The
 * document tests pass ready-made time strings and channel ids, so they depend on neither the
 * formatter nor the channel table. The tests for over-long elements and failed writes are not
 * built on Windows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "output.h"
#include "xmltv_channels.h"
#include "xmltv_document.h"
#include "xmltv_options.h"
#include "xmltv_text.h"
#include "xmltv_time.h"

namespace {

using namespace listings_cli;

// The accepted form is a sign and exactly four digits, hours up to 23 and minutes up to 59. The
// sign covers both parts: "-0930" is -(9 * 60 + 30) = -570.
TEST(XmltvTime, UtcOffsets) {
  struct Case {
    const char* text;
    bool valid;
    int minutes;
  };
  const Case cases[] = {
      {"+0000", true, 0},   {"-0000", true, 0},    {"+0100", true, 60},  {"-0930", true, -570},
      {"+1345", true, 825}, {"+2359", true, 1439}, {"+2400", false, 0},  {"+0060", false, 0},
      {"0100", false, 0},   {"+100", false, 0},    {"+01:00", false, 0}, {"+01000", false, 0},
      {"", false, 0},       {"UTC", false, 0},     {"+0a00", false, 0},  {" +0100", false, 0},
  };
  for (const Case& c : cases) {
    // A value no row expects, so a parser that reports success without storing a result fails the
    // comparison below. After a refusal the value is not looked at.
    int minutes = 12345;
    EXPECT_EQ(ParseUtcOffset(c.text, &minutes), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(minutes, c.minutes) << c.text;
      // Formatting gives back the text that was parsed, except for "-0000": it parses to 0, which
      // has no sign to keep, and so comes out as "+0000".
      EXPECT_EQ(FormatUtcOffset(minutes), c.text[0] == '-' && minutes == 0 ? "+0000" : c.text);
    }
  }
}

// The arguments are day, month, year. 2100 divides by 100 but not by 400 and has no 29 February;
// 2000 divides by 400 and has one.
TEST(XmltvTime, CalendarDates) {
  EXPECT_TRUE(IsCalendarDate(31, 1, 2001));
  EXPECT_FALSE(IsCalendarDate(31, 2, 2001));
  EXPECT_FALSE(IsCalendarDate(29, 2, 2001));
  EXPECT_TRUE(IsCalendarDate(29, 2, 2004));
  EXPECT_FALSE(IsCalendarDate(29, 2, 2100));
  EXPECT_TRUE(IsCalendarDate(29, 2, 2000));
  EXPECT_FALSE(IsCalendarDate(31, 4, 2010));
  EXPECT_FALSE(IsCalendarDate(0, 1, 2010));
  EXPECT_FALSE(IsCalendarDate(1, 13, 2010));
}

std::string Xmltv(std::int64_t seconds, const std::string& offset = "+0000") {
  // The result takes 21 bytes: 14 digits, a space, five characters of offset and the closing NUL.
  char text[32];
  FormatXmltvTime(seconds, offset, text);
  return text;
}

TEST(XmltvTime, StartAndStop) {
  const std::int64_t start = LocalSeconds(2019, 3, 4, 6, 0);
  EXPECT_EQ(Xmltv(start), "20190304060000 +0000");
  // The offset is only written beside the time and does not shift it: 06:00 plus 45 minutes stays
  // 064500 with "-0500".
  EXPECT_EQ(Xmltv(start + 45 * 60, "-0500"), "20190304064500 -0500");
  EXPECT_EQ(Xmltv(start + 59), "20190304060059 +0000");
  // Across midnight, the end of a month, a leap day and a new year.
  EXPECT_EQ(Xmltv(LocalSeconds(2019, 3, 4, 23, 30) + 60 * 60), "20190305003000 +0000");
  EXPECT_EQ(Xmltv(LocalSeconds(2019, 4, 30, 23, 59) + 60), "20190501000000 +0000");
  EXPECT_EQ(Xmltv(LocalSeconds(2004, 2, 28, 23, 0) + 2 * 3600), "20040229010000 +0000");
  EXPECT_EQ(Xmltv(LocalSeconds(2001, 2, 28, 23, 0) + 2 * 3600), "20010301010000 +0000");
  EXPECT_EQ(Xmltv(LocalSeconds(2020, 12, 31, 23, 59) + 60), "20210101000000 +0000");
  // The longest duration the library passes, 2^31 - 1 minutes.
  EXPECT_EQ(Xmltv(LocalSeconds(2020, 12, 31, 23, 59) + 2147483647LL * 60), "61040125020600 +0000");
  // Days count from 1970-01-01. For 2000-03-01 that is 30 * 365 = 10950, plus 7 leap days from
  // 1972 to 1996, plus 31 + 29 for January and February: 11017.
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
}

TEST(XmltvTime, FormatterKeepsTheDayAndWritesTheOffset) {
  // One formatter serves all the calls below, which step to the next day, two days back and
  // forward again, so a date left over from an earlier call would show. -330 minutes is written as
  // -0530.
  XmltvTimeFormatter times(-330);
  char text[32];
  const std::int64_t start = LocalSeconds(2019, 3, 4, 23, 59);
  // The returned length leaves out the NUL: 14 + 1 + 5 = 20.
  EXPECT_EQ(times.Format(start, text), 20u);
  EXPECT_STREQ(text, "20190304235900 -0530");
  times.Format(start + 60, text);  // the next day
  EXPECT_STREQ(text, "20190305000000 -0530");
  times.Format(start - 86400, text);  // back a day
  EXPECT_STREQ(text, "20190303235900 -0530");
  times.Format(start + 30, text);
  EXPECT_STREQ(text, "20190304235930 -0530");
}

TEST(XmltvTime, EveryDayOfTheAcceptedYearsRoundTrips) {
  // Goes up by one for each valid date, so a wrong month length or leap year puts every later day
  // out of step.
  std::int64_t expected = DaysFromCivil(2001, 1, 1);
  for (unsigned year = 2001; year <= 2021; ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      // IsCalendarDate ends the month: the loop stops at the first day it refuses, which tests it
      // along with the two conversions.
      for (unsigned day = 1; IsCalendarDate(day, month, year); ++day) {
        ASSERT_EQ(DaysFromCivil(year, month, day), expected) << day << "/" << month << "/" << year;
        char wanted[16];
        std::snprintf(wanted, sizeof wanted, "%04u%02u%02u", year, month, day);
        // 86399 is the last second of the day, 23:59:59, where a slip in splitting days from
        // seconds would give the next date. The first eight characters are the date.
        ASSERT_EQ(Xmltv(expected * 86400 + 86399).substr(0, 8), wanted);
        ++expected;
      }
    }
  }
}

// Letters become lower case, and a run of anything but letters and digits becomes one hyphen, with
// none at either end: " - " in "Sky Sports - F1" gives a single "-". A name with nothing left
// falls back to "channel".
TEST(XmltvChannels, IdBases) {
  struct Case {
    const char* name;
    const char* id;
  };
  // The literal with \x97 is split before its "b" because a hex escape takes in every hex digit
  // that follows it.
  const Case cases[] = {
      {"BBC One", "bbc-one"},
      {"ITV1", "itv1"},
      {"  Channel  4 ", "channel-4"},
      {"E4+1", "e4-1"},
      {"Sky Sports - F1", "sky-sports-f1"},
      {"--x--", "x"},
      {"Z\xC3\xBCrich", "zurich"},           // Latin-1 letters folded
      {"\xC3\x86gir \xC3\x9F", "aegir-ss"},  // ligatures
      {"a\xC3\x97"
       "b",
       "a-b"},  // the multiplication sign is no letter
      {"\xE2\x82\xAC"
       "uro",
       "uro"},  // other characters are gaps
      {"!!!", "channel"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "channel"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChannelIdBase(c.name), c.id) << c.name;
}

// A suffix is one or more labels, each led by a dot and made of lower-case letters, digits or
// hyphens. An empty label is refused wherever it stands, as in "..x" and ".x.".
TEST(XmltvChannels, Suffixes) {
  for (const char* good : {".listings", ".tv.example", ".a", ".bbc-1.co.uk"})
    EXPECT_TRUE(IsChannelIdSuffix(good)) << good;
  for (const char* bad : {"", "listings", ".", "..x", ".x.", ".X", ".a b", ".a_b", ".x..y"})
    EXPECT_FALSE(IsChannelIdSuffix(bad)) << bad;
}

// Names are told apart exactly, by case and punctuation too, while their ids may collide.
// "BBC-One" finds bbc-one taken and gets bbc-one-2; "BBC One 2" then finds that taken and gets
// bbc-one-2-2; "bbc one" moves on to bbc-one-3.
TEST(XmltvChannels, FirstSeenOrderAndDistinctIds) {
  ChannelTable table(".listings", Encoding::kCp1252);
  EXPECT_EQ(table.Add("BBC One"), 0u);
  EXPECT_EQ(table.Add("BBC-One"), 1u);    // derives bbc-one as well
  EXPECT_EQ(table.Add("BBC One 2"), 2u);  // derives the id the second one took
  EXPECT_EQ(table.Add("bbc one"), 3u);
  // Adding a known name returns its first index and makes no new entry, so the table still holds
  // four channels.
  EXPECT_EQ(table.Add("BBC One"), 0u);
  EXPECT_EQ(table.Add("BBC-One"), 1u);
  EXPECT_EQ(table.Find("BBC One 2"), 2u);
  EXPECT_EQ(table.Find("ITV"), ChannelTable::kNone);
  ASSERT_EQ(table.channels().size(), 4u);
  EXPECT_EQ(table.channels()[0].id, "bbc-one.listings");
  EXPECT_EQ(table.channels()[1].id, "bbc-one-2.listings");
  EXPECT_EQ(table.channels()[2].id, "bbc-one-2-2.listings");
  EXPECT_EQ(table.channels()[3].id, "bbc-one-3.listings");
}

// The name is decoded once for two uses: the id folds the accented letter to "e" and turns " & <"
// into one hyphen, while the display name keeps both as UTF-8 and entities. The control byte is
// left out and counted.
TEST(XmltvChannels, DisplayNamesDecodedAndEscaped) {
  ChannelTable table(".tv", Encoding::kCp1252);
  table.Add("Caf\xE9 & <Co>\x01");
  EXPECT_EQ(table.channels()[0].id, "cafe-co.tv");
  EXPECT_EQ(table.channels()[0].display_name, "Caf\xC3\xA9 &amp; &lt;Co&gt;");
  EXPECT_EQ(table.channels()[0].dropped, 1u);
}

// The result counts dropped characters, not bytes: U+FFFE and U+FFFF take three bytes each in
// UTF-8 and count as 2. Bytes that cannot be decoded become U+FFFD and are not counted. The input
// is taken as plain text, so "&amp;" is escaped again.
TEST(XmltvText, EscapesDecodesAndDrops) {
  struct Case {
    const char* in;
    Encoding encoding;
    const char* out;
    std::size_t dropped;
  };
  const Case cases[] = {
      {"plain", Encoding::kCp1252, "plain", 0},
      {"Tom & Jerry", Encoding::kCp1252, "Tom &amp; Jerry", 0},
      {"<b>\"x\"</b> it's", Encoding::kCp1252, "&lt;b&gt;&quot;x&quot;&lt;/b&gt; it's", 0},
      {"]]>", Encoding::kCp1252, "]]&gt;", 0},
      {"&amp;", Encoding::kCp1252, "&amp;amp;", 0},
      {"a\x1b[1Ab", Encoding::kCp1252, "a[1Ab", 1},
      {"\x01\x02\x1f", Encoding::kCp1252, "", 3},
      {"\x7f", Encoding::kCp1252, "\x7f", 0},  // DEL is allowed in XML 1.0
      {"caf\xE9 \x80", Encoding::kCp1252, "caf\xC3\xA9 \xE2\x82\xAC", 0},
      {"\x81", Encoding::kCp1252, "\xEF\xBF\xBD", 0},
      {"caf\xC3\xA9 & x", Encoding::kUtf8, "caf\xC3\xA9 &amp; x", 0},
      {"\xC3", Encoding::kUtf8, "\xEF\xBF\xBD", 0},
      {"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF",
       Encoding::kUtf8, "ab", 2},  // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD", Encoding::kUtf8, "\xEF\xBF\xBD", 0},
      {"\xC3\xA9\x0b<", Encoding::kUtf8, "\xC3\xA9&lt;", 1},
      // C1 controls (U+0085 from a mis-converted ellipsis), which XMLTV's
      // validator refuses; U+00A0 and above are kept
      {"Wait\xC2\x85 \xC2\x80\xC2\x9F\xC2\xA0", Encoding::kUtf8, "Wait \xC2\xA0", 3},
  };
  for (const Case& c : cases) {
    // Starts non-empty to show that the text is appended and what was there before is kept.
    std::string out = "[";
    EXPECT_EQ(AppendXmlText(out, c.in, c.encoding), c.dropped) << c.in;
    EXPECT_EQ(out, std::string("[") + c.out) << c.in;
  }
}

// A text goes through as it is only when every byte is printable ASCII
// other than the four escapes: each byte that needs more, at every place
// of texts up to three blocks long, sends it the long way.
TEST(XmltvText, PlainTextsAtEveryLengthAndPlace) {
  // An empty text is plain with length 0, which is distinct from npos, the answer for a text that
  // needs more work.
  EXPECT_EQ(PlainXmlLength(""), 0u);
  for (std::size_t size = 1; size <= 48; ++size) {
    std::string text(size, 'a');
    // Gives characters from 32 to 126. As 7 and 95 share no factor, no character repeats within
    // the 48 places.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(' ' + (i * 7) % 95);
    for (char& c : text)
      if (c == '&' || c == '<' || c == '>' || c == '"') c = '~';
    EXPECT_EQ(PlainXmlLength(text.c_str()), size) << text;
    for (std::size_t at = 0; at < size; ++at) {
      // The tab is allowed in XML, yet it is not printable ASCII and so takes the long way as
      // well.
      for (const char special : {'&', '<', '>', '"', '\x1f', '\t', '\x80', '\xE9', '\xFF'}) {
        std::string marked = text;
        marked[at] = special;
        EXPECT_EQ(PlainXmlLength(marked.c_str()), std::string::npos) << size << " " << at;
      }
    }
    // A NUL ends the text, and what follows it is not looked at.
    std::string cut = text + '\0' + "&<\x01";
    EXPECT_EQ(PlainXmlLength(cut.c_str()), size);
  }
}

// The callbacks here finish with End or Flush, before ok() is asked and the text is returned.
std::string Written(const std::function<void(XmltvDocument&)>& write) {
  std::string text;
  Output out(&text);
  XmltvDocument document(&out, Encoding::kCp1252);
  write(document);
  EXPECT_TRUE(document.ok());
  return text;
}

TEST(XmltvDocument, ElementsInTheDtdOrderAndEmptyTextsLeftOut) {
  // The fields are set as title, category, desc but come out as title, desc, category: the
  // document fixes the order. The sub-title is not set for the first programme and gets no
  // element.
  ProgrammeTexts texts;
  ProgrammeDropped dropped;
  texts.title = "T";
  texts.category = "C";
  texts.desc = "D";
  std::string text = Written([&](XmltvDocument& d) {
    d.Begin("listings/1");
    d.Channel("a.listings", "A");
    d.Programme("20190304060000 +0000", "20190304064500 +0000", "a.listings", texts, &dropped);
    EXPECT_EQ(dropped.title + dropped.sub_title + dropped.desc + dropped.category, 0u);
    texts.desc = "";
    texts.sub_title = "S\x01 & \xE9";  // decoded and escaped on the way out
    texts.category = "\x02";           // nothing left: no element
    d.Programme("20190304064500 +0000", "20190304070000 +0000", "a.listings", texts, &dropped);
    EXPECT_EQ(dropped.sub_title, 1u);
    // A text that loses all its characters has no element, but its drops are still reported.
    EXPECT_EQ(dropped.category, 1u);
    d.End();
  });
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
            "<tv generator-info-name=\"listings/1\">\n"
            "  <channel id=\"a.listings\">\n"
            "    <display-name>A</display-name>\n"
            "  </channel>\n"
            "  <programme start=\"20190304060000 +0000\" stop=\"20190304064500 +0000\" "
            "channel=\"a.listings\">\n"
            "    <title>T</title>\n"
            "    <desc>D</desc>\n"
            "    <category>C</category>\n"
            "  </programme>\n"
            "  <programme start=\"20190304064500 +0000\" stop=\"20190304070000 +0000\" "
            "channel=\"a.listings\">\n"
            "    <title>T</title>\n"
            "    <sub-title>S &amp; \xC3\xA9</sub-title>\n"
            "  </programme>\n"
            "</tv>\n");
}

TEST(XmltvDocument, ManyProgrammesGoOutWhole) {
  // Far more than one buffer's worth: every programme arrives, in order.
  ProgrammeTexts texts;
  ProgrammeDropped dropped;
  const int count = 5000;
  std::string text = Written([&](XmltvDocument& d) {
    d.Begin("g");
    for (int i = 0; i < count; ++i) {
      const std::string title = std::to_string(i);
      // Points into a string that lasts for one pass of the loop, so it is set anew before each
      // call.
      texts.title = title.c_str();
      d.Programme("1", "2", "c.x", texts, &dropped);
    }
    d.End();
  });
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    // Each search starts at the previous match, so a programme out of order is not found.
    at = text.find("<title>" + std::to_string(i) + "</title>", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  EXPECT_EQ(text.substr(text.size() - 6), "</tv>\n");
}

#if !defined(_WIN32)
// A channel id or a text longer than the whole buffer goes out whole too,
// between short programmes, whatever the buffer held before it.
TEST(XmltvDocument, ElementsLongerThanTheBuffer) {
  const std::string long_id(70000, 'i'), long_title(70000, 't'), long_desc(140000, 'd');
  ProgrammeDropped dropped;
  std::string text = Written([&](XmltvDocument& d) {
    ProgrammeTexts texts;
    texts.title = "short";
    // Leaves a little text waiting before the long id arrives. The long title and description then
    // follow another short title.
    d.Programme("1", "2", "c.x", texts, &dropped);
    d.Programme("1", "2", long_id, texts, &dropped);
    texts.title = long_title.c_str();
    texts.desc = long_desc.c_str();
    d.Programme("3", "4", "c.x", texts, &dropped);
    texts.title = "after";
    texts.desc = "";
    d.Programme("5", "6", "c.x", texts, &dropped);
    // There is no End here, so Flush sends out what is still held, and the expected text has
    // programmes only.
    d.Flush();
  });
  const std::string expected =
      "  <programme start=\"1\" stop=\"2\" channel=\"c.x\">\n    <title>short</title>\n"
      "  </programme>\n"
      "  <programme start=\"1\" stop=\"2\" channel=\"" +
      long_id +
      "\">\n    <title>short</title>\n  </programme>\n"
      "  <programme start=\"3\" stop=\"4\" channel=\"c.x\">\n    <title>" +
      long_title + "</title>\n    <desc>" + long_desc +
      "</desc>\n  </programme>\n"
      "  <programme start=\"5\" stop=\"6\" channel=\"c.x\">\n    <title>after</title>\n"
      "  </programme>\n";
  // Compared as a bool so that a failure prints two sizes, not two texts of over 280,000
  // characters.
  EXPECT_TRUE(text == expected) << text.size() << " against " << expected.size();
}

TEST(XmltvDocument, AFailedWriteIsKnown) {
  // On Linux this device opens normally but fails every write for lack of space. Stdio may hold
  // the bytes back until a flush, so the error need not show at the first write.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  {
    // The inner block ends the document and its output before fclose closes the file they use.
    Output out(full);
    XmltvDocument document(&out, Encoding::kCp1252);
    document.Begin("g");
    document.End();
    EXPECT_FALSE(document.ok());
  }
  std::fclose(full);
}
#endif

// A null output is a valid choice: the calls do nothing and ok() stays true, unlike after a failed
// write.
TEST(XmltvDocument, NowhereWithoutAnOutput) {
  XmltvDocument document(nullptr, Encoding::kCp1252);
  document.Begin("g");
  document.End();
  EXPECT_TRUE(document.ok());
}

}  // namespace
