// Records read through the library where the field scanner's look-ahead
// matters: long fields, fields ending at the end of the file, trimmed
// spaces, and the time width decided from the first bytes of column 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listings.h"
#include "loader_fixture.h"

namespace {

// Opens a text in the library; reads records and the end from it.
class RecordScanning : public listings_test::LoaderTest {
 protected:
  void Open(const std::string& text) { OpenText(text); }

  ListingsRecord Read(int expected) {
    ListingsRecord record{};
    record.size = sizeof record;
    EXPECT_EQ(ListingsReadRecordA(&record), expected) << ListingsGetLastErrorStringA();
    return record;
  }

  void ExpectEnd() {
    Read(0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), "");
  }
};

struct TimeCase {
  const char* time;
  const char* error;  // null when the record is read
};

TEST_F(RecordScanning, TimeWidthIsDecidedByTheFirstThreeBytes) {
  const TimeCase cases[] = {
      {"9", "Error on line 1, time needs to be four characters wide"},
      {"93", "Error on line 1, time needs to be four characters wide"},
      {"ab", "Error on line 1, time needs to be four characters wide"},
      {"930", nullptr},
      {"abc", nullptr},
      {"0930", nullptr},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.time);
    Open(std::string("1/2/2001\t") + c.time + "\t30\tA\tB\t\t\n");
    Read(c.error == nullptr ? 1 : 0);
    EXPECT_STREQ(ListingsGetLastErrorStringA(), c.error == nullptr ? "" : c.error);
    ExpectEnd();
  }
}

TEST_F(RecordScanning, SpacesAroundTextsAreTrimmed) {
  Open("1/2/2001\t930\t30\t A  \t  B C \t \t   D\n");
  ListingsRecord record = Read(1);
  EXPECT_STREQ(record.column4Text, "A");
  EXPECT_STREQ(record.column5Text, "B C");
  EXPECT_STREQ(record.column6Text, "");
  EXPECT_STREQ(record.column7Text, "D");
  ExpectEnd();
}

// Texts of every length from 0 to 150 bytes, so that fields start and end
// at every offset from the scanner's look-ahead blocks; CR LF line ends.
TEST_F(RecordScanning, LongAndShortTextsComeBackWhole) {
  std::string text;
  std::vector<std::string> titles;
  for (std::size_t length = 0; length <= 150; ++length) {
    std::string title(length, static_cast<char>('a' + length % 26));
    if (length > 2) title[length / 2] = ' ';
    titles.push_back(title);
    text += "1/2/2001\t0930\t30\tChannel\tTitle\t" + title + "\t" + title + "x\r\n";
  }
  Open(text);
  for (const std::string& title : titles) {
    SCOPED_TRACE(title.size());
    ListingsRecord record = Read(1);
    EXPECT_EQ(record.column6Text, title);
    EXPECT_EQ(record.column7Text, title + "x");
  }
  ExpectEnd();
  EXPECT_EQ(ListingsGetCurrentPosition(), ListingsGetMaxSize());
}

// The last field runs to the end of the file, without a line break, for
// every length that puts its end in or beyond the scanner's last block.
TEST_F(RecordScanning, LastFieldEndsAtTheEndOfTheFile) {
  for (std::size_t length = 1; length <= 140; ++length) {
    SCOPED_TRACE(length);
    std::string last(length, 'z');
    Open("1/2/2001\t930\t30\tA\tB\tC\t" + last);
    ListingsRecord record = Read(1);
    EXPECT_EQ(record.column7Text, last);
    ExpectEnd();
    EXPECT_EQ(ListingsGetCurrentPosition(), ListingsGetMaxSize());
  }
}

// A file of several megabytes, whose buffer the platform may back with
// huge pages, reads whole.
TEST_F(RecordScanning, FileOfSeveralMegabytesReadsWhole) {
  std::string text;
  int lines = 0;
  while (text.size() < (5u << 20)) {
    text += std::to_string(1 + lines % 28) + "/2/2001\t0930\t30\tChannel One\tThe Evening News " +
            std::to_string(lines) + "\tSubtitled\t[S]\r\n";
    ++lines;
  }
  Open(text);
  ListingsRecord record{};
  for (int line = 0; line < lines; ++line) record = Read(1);
  EXPECT_STREQ(record.column5Text, ("The Evening News " + std::to_string(lines - 1)).c_str());
  ExpectEnd();
  EXPECT_EQ(ListingsGetCurrentPosition(), ListingsGetMaxSize());
}

}  // namespace
