// The formats spreadsheets and other programs export, recognised from the
// first bytes, and their conversions to the host's format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_format.h"

namespace {

using listings_cli::FileFormat;
using listings_cli::FormatReport;
using listings_cli::Utf16;

// One well-formed record of seven TAB-separated fields, the last one empty. It is pure ASCII,
// which Utf16Of needs.
const std::string kLine = "4/3/2019\t0600\t45\tBBC One\tBreakfast\tSigned\t\n";

// Widens each character to two bytes by adding a zero byte, which is right only for ASCII: 'A'
// becomes 41 00, or 00 41 in big-endian order.
std::string Utf16Of(const std::string& ascii, bool big_endian, bool bom) {
  std::string out;
  if (bom) out += big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    // The zero byte is added as a char with a length; appended as a string literal it would count
    // as empty and be lost.
    out += big_endian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  }
  return out;
}

TEST(RecogniseFormat, Table) {
  struct Case {
    std::string bytes;
    Utf16 utf16;
    bool bom, comma, header;
  };
  const std::string csv = "4/3/2019,0600,45,BBC One,\"Breakfast, live\",Signed,\r\n";
  const Case cases[] = {
      {kLine + kLine, Utf16::kNone, false, false, false},
      {Utf16Of(kLine, false, true), Utf16::kLittleEndian, true, false, false},
      {Utf16Of(kLine, true, true), Utf16::kBigEndian, true, false, false},
      {Utf16Of(kLine, false, false), Utf16::kLittleEndian, false, false, false},
      {Utf16Of(kLine, true, false), Utf16::kBigEndian, false, false, false},
      {std::string("1/2/2001\t0930\0\0\t30\tA\tB\t\t\n", 25), Utf16::kNone, false, false, false},
      {csv + csv, Utf16::kNone, false, true, false},
      {"Date,Time,Duration,Channel,Title,Description,Flags\r\n" + csv, Utf16::kNone, false, true,
       true},
      {"\xEF\xBB\xBF"
       "Date\tStart time\tLength\tChannel\tTitle\t\t\n" +
           kLine,
       Utf16::kNone, false, false, true},
      {csv + kLine, Utf16::kNone, false, false, false},  // not every line
      // A line of NUL bytes is blank, as fix leaves it.
      {csv + std::string("\0\0\r\n", 4) + csv + std::string(1, '\0'), Utf16::kNone, false, true,
       false},
      {"a,b,c\n", Utf16::kNone, false, false, false},  // three fields are no listing
      {" x \tBBC One\tCaf\xE9\t\t\n", Utf16::kNone, false, false, false},  // words, no names
      {"News\tBBC One\tFilm\t\t\n", Utf16::kNone, false, false, false},
      // A line the host reads before the first NUL byte is its text, not
      // UTF-16, however much UTF-16 text follows it.
      {kLine + "\n" + Utf16Of(kLine + kLine + kLine + kLine + kLine + kLine, false, false),
       Utf16::kNone, false, false, false},
  };
  for (const Case& c : cases) {
    FileFormat f = listings_cli::RecogniseFormat(c.bytes, true);
    EXPECT_EQ(f.utf16, c.utf16) << c.bytes;
    EXPECT_EQ(f.utf16_bom, c.bom) << c.bytes;
    EXPECT_EQ(f.comma_separated, c.comma) << c.bytes;
    EXPECT_EQ(f.header_row, c.header) << c.bytes;
  }
  // A cut-off last line of a prefix is not looked at.
  EXPECT_TRUE(listings_cli::RecogniseFormat(csv + "4/3/2019,06", false).comma_separated);
}

// Line ends before the text, which fix drops, do not hide its format,
// however many there are; a UTF-16 text's place is the file's.
TEST(RecogniseFormat, PastTheLineEndsTheTextBeginsWith) {
  const std::string csv = "4/3/2019,0600,45,BBC One,Breakfast,Signed,\r\n";
  for (std::size_t blank : {0, 100, 70000}) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
      std::string lead;
      for (std::size_t k = 0; k < blank; ++k) lead += end;
      const std::string text = lead + csv + csv;
      const FileFormat f =
          listings_cli::RecogniseFormatOf(text.size(), [&text](std::size_t k) { return text[k]; });
      EXPECT_TRUE(f.comma_separated) << blank;
      const std::string wide = lead + Utf16Of(kLine + kLine, false, true);
      const FileFormat w =
          listings_cli::RecogniseFormatOf(wide.size(), [&wide](std::size_t k) { return wide[k]; });
      EXPECT_EQ(w.utf16, Utf16::kLittleEndian) << blank;
      EXPECT_EQ(w.utf16_text, lead.size() + 2) << blank;
    }
  }
}

// The two bytes of a UTF-16 byte-order mark are also the Windows-1252 text
// "ÿþ" or "þÿ": the rest decides. A real UTF-16 text gives its lines
// of fields; the host's text gives nothing as UTF-16 (no TAB, no line end,
// an odd last byte, unpaired surrogates, control characters).
TEST(RecogniseFormat, ByteOrderMarkIsUtf16OnlyWithTheTextToShowForIt) {
  struct Case {
    std::string bytes;
    Utf16 utf16;
  } cases[] = {
      {"\xFF\xFE" + kLine + kLine, Utf16::kNone},                  // "ÿþ" and two programmes
      {"\xFE\xFF" + kLine + kLine, Utf16::kNone},                  // "þÿ"
      {"\xFF\xFE\n" + kLine, Utf16::kNone},                        // "ÿþ" alone on the first line
      {std::string("\xFF\xFE\xFE\x00\xFF", 5), Utf16::kNone},      // an odd last byte
      {std::string("\xFF\xFE\xFE\x00\xFF\x00", 6), Utf16::kNone},  // no TAB, no line end
      {std::string("\xFF\xFE\x09\x00\x00\xDC", 6), Utf16::kNone},  // a lone low surrogate
      {std::string("\xFF\xFE\x09\x00\x01\x00", 6), Utf16::kNone},  // a control character
      {std::string("\xFF\xFE\x09\x00\x85\x00", 6), Utf16::kNone},  // a C1 control
      {std::string("\xFE\xFF\x00\x09\x00\x00", 6), Utf16::kNone},  // a NUL code unit
      {"\xFF\xFE", Utf16::kLittleEndian},                          // empty either way
      {Utf16Of(kLine, false, true), Utf16::kLittleEndian},
      {Utf16Of(kLine, true, true), Utf16::kBigEndian},
      {Utf16Of("\t\n", false, true), Utf16::kLittleEndian},  // lines, no listing either way
      // "ÿþ", a programme, then UTF-16 text: the host reads the programme.
      {"\xFF\xFE" + kLine + "\n" + Utf16Of(kLine + kLine, false, false), Utf16::kNone},
      {"\xFE\xFF" + kLine + "\n" + Utf16Of(kLine + kLine, true, false), Utf16::kNone},
  };
  for (const Case& c : cases) {
    const FileFormat f = listings_cli::RecogniseFormat(c.bytes, true);
    EXPECT_EQ(f.utf16, c.utf16) << c.bytes;
    EXPECT_EQ(f.utf16_bom, c.utf16 != Utf16::kNone) << c.bytes;
  }
  // A prefix may cut a surrogate pair or a code unit in two.
  EXPECT_EQ(listings_cli::RecogniseFormat(Utf16Of(kLine, false, true) + "\x3D\xD8", false).utf16,
            Utf16::kLittleEndian);
  EXPECT_EQ(listings_cli::RecogniseFormat(Utf16Of(kLine, false, true) + "A", false).utf16,
            Utf16::kLittleEndian);
}

TEST(Utf16ToCp1252, ConvertsAndReportsWhatHasNoByte) {
  // "Price: €5 — “live”" and a line with an Omega, in UTF-16 LE.
  const std::u16string text = u"Price: \u20AC5 \u2014 \u201Clive\u201D\r\n\u03A9\n\U0001F600x";
  std::string le, be;
  for (char16_t u : text) {
    // The low byte goes first in le and second in be: the euro sign, U+20AC, is AC 20 in le and 20
    // AC in be.
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  std::vector<FormatReport> reports;
  EXPECT_EQ(listings_cli::Utf16ToCp1252("\xFF\xFE" + le, false, &reports),
            "Price: \x80"
            "5 \x97 \x93live\x94\r\n\xCE\xA9\n\xF0\x9F\x98\x80x");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].line, 2u);
  EXPECT_FALSE(reports[0].fixed);
  EXPECT_EQ(reports[0].text, "U+03A9 has no byte in Windows-1252; the line is written in UTF-8");
  EXPECT_EQ(reports[1].line, 3u);
  std::vector<FormatReport> again;
  // Neither input has a mark here, so the flag alone gives the byte order.
  EXPECT_EQ(listings_cli::Utf16ToCp1252(be, true, &again),
            listings_cli::Utf16ToCp1252(le, false, &reports));
  // An unpaired surrogate and an odd last byte.
  reports.clear();
  // The length is given because the text holds NUL bytes. The seven bytes make the units 0041,
  // D800 and 000A with 42 left over; D800 has no partner and becomes U+FFFD, which is EF BF BD in
  // UTF-8.
  EXPECT_EQ(listings_cli::Utf16ToCp1252(std::string("A\0\x00\xD8\n\0B", 7), false, &reports),
            "A\xEF\xBF\xBD\nB");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].text, "an odd last byte is not UTF-16; it is kept as it is");
}

TEST(CsvToTsv, Table) {
  struct Case {
    const char* csv;
    const char* tsv;
    // The line of two fields is rewritten too, yet in the row where it stands with a blank line
    // and one of five fields, consistent is 1. A refused record comes out byte for byte as it went
    // in.
    std::size_t consistent, refused;
  };
  // A quote opens a quoted field only as its first character, so say "hi" keeps its quotes. Inside
  // a quoted field a comma is text and a doubled quote stands for one; what follows the closing
  // quote is kept, so "B"x gives Bx.
  const Case cases[] = {
      {"1/2/2001,0930,30,A,B,,\n", "1/2/2001\t0930\t30\tA\tB\t\t\n", 1, 0},
      {"1/2/2001,0930,30,A,\"B, \"\"live\"\"\",,\r\n", "1/2/2001\t0930\t30\tA\tB, \"live\"\t\t\r\n",
       1, 0},
      {"1/2/2001,0930,30,A,\"B\"x,,", "1/2/2001\t0930\t30\tA\tBx\t\t", 1, 0},
      {"1/2/2001,0930,30,A,\"two\nlines\",,\n", "1/2/2001,0930,30,A,\"two\nlines\",,\n", 0, 1},
      {"1/2/2001,0930,30,A,\"a\tb\",,\n", "1/2/2001,0930,30,A,\"a\tb\",,\n", 0, 1},
      {"1/2/2001,0930,30,A,\"open,,\n", "1/2/2001,0930,30,A,\"open,,\n", 0, 1},
      {"a,b\n\n1,2,3,4,5\r", "a\tb\n\n1\t2\t3\t4\t5\r", 1, 0},
      {"say \"hi\",b,c,d,e\n", "say \"hi\"\tb\tc\td\te\n", 1, 0},
      {"a,\"\"\"q\"\"\",c,d,e\n", "a,\"\"\"q\"\"\",c,d,e\n", 0, 1},  // "q" would be unquoted
  };
  for (const Case& c : cases) {
    std::vector<FormatReport> reports;
    listings_cli::CsvStats stats;
    EXPECT_EQ(listings_cli::CsvToTsv(c.csv, &reports, &stats), c.tsv) << c.csv;
    EXPECT_EQ(stats.consistent, c.consistent) << c.csv;
    EXPECT_EQ(stats.refused, c.refused) << c.csv;
    EXPECT_EQ(reports.size(), c.refused) << c.csv;
  }
  std::vector<FormatReport> reports;
  listings_cli::CsvStats stats;
  listings_cli::CsvToTsv("1,2,3,4,5\n1,2,3,4,\"a\nb\"\n", &reports, &stats);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].line, 2u);
  EXPECT_EQ(
      reports[0].text,
      "field 5 holds a line break, which a TAB-separated line cannot hold; the record is left "
      "as it is");
}

// The input's bytes the conversion has passed, told as it goes: every few
// megabytes of a comma-separated text, all of them once a step made a text
// of its own (a header row removed); the text converted is the same.
TEST(ConvertFormat, TellsWhatItPassed) {
  std::string csv;
  while (csv.size() < (std::size_t{9} << 20)) csv += "2019-03-04,06:00,45,BBC One,Breakfast,,\n";
  for (const std::string& input : {csv, "Date,Time,Length,Channel,Title,A,B\n" + csv}) {
    std::vector<std::size_t> told;
    listings_cli::Conversion with, without;
    listings_cli::ConvertFormat(input, listings_cli::SourceFormat::kAuto, &with,
                                [&told](std::size_t end) { told.push_back(end); });
    listings_cli::ConvertFormat(input, listings_cli::SourceFormat::kAuto, &without);
    ASSERT_TRUE(with.converted);
    EXPECT_EQ(with.text, without.text);
    ASSERT_FALSE(told.empty());
    for (std::size_t k = 1; k < told.size(); ++k) EXPECT_LT(told[k - 1], told[k]);
    EXPECT_LE(told.back(), input.size());
    if (input.size() != csv.size()) {
      EXPECT_EQ(told, std::vector<std::size_t>{input.size()});  // the header row's copy
    } else {
      EXPECT_GE(told.size(), 2u);
    }
  }
}

TEST(UnquoteCell, Table) {
  struct Case {
    const char* cell;
    const char* unquoted;  // null: left as it is
  };
  // Spaces around the quotes are dropped with them. A lone quote cannot both open and close a
  // cell, and a single quote inside, as in "a"b", means that the cell was not quoted as a whole.
  const Case cases[] = {
      {"\"Live, at last\"", "Live, at last"},
      {"\"He said \"\"hi\"\"\"", "He said \"hi\""},
      {" \"a\" ", "a"},
      {"\"\"", ""},
      {"\"", nullptr},
      {"5\" screen", nullptr},
      {"\"a\"b\"", nullptr},
      {"\"a", nullptr},
      {"plain", nullptr},
      {"\"\"\"a\"\"\"", nullptr},  // "a" or a: unquoted once, it would be again
  };
  for (const Case& c : cases) {
    std::string out;
    // The result, not the text, tells whether the cell was quoted: "" gives true with an empty
    // text.
    EXPECT_EQ(listings_cli::UnquoteCell(c.cell, &out), c.unquoted != nullptr) << c.cell;
    // A null expectation must not reach the comparison, which would read it as a C string.
    if (c.unquoted != nullptr) {
      EXPECT_EQ(out, c.unquoted) << c.cell;
    }
  }
}

TEST(ConvertFormat, StepsAndReports) {
  listings_cli::Conversion c;
  // Nothing to convert: no copy.
  listings_cli::ConvertFormat(kLine + kLine, listings_cli::SourceFormat::kAuto, &c);
  EXPECT_FALSE(c.converted);
  EXPECT_TRUE(c.text.empty());
  EXPECT_TRUE(c.reports.empty());
  // A header row, quoted cells and a DOS end-of-file byte.
  const std::string quoted = "4/3/2019\t0600\t45\tBBC One\t\"Live \"\"now\"\"\"\t5\" TV\t\n";
  listings_cli::ConvertFormat("Date\tTime\tDuration\tChannel\tTitle\t\t\n" + quoted + "\x1A",
                              listings_cli::SourceFormat::kAuto, &c);
  EXPECT_TRUE(c.converted);
  EXPECT_EQ(c.text, "4/3/2019\t0600\t45\tBBC One\tLive \"now\"\t5\" TV\t\n");
  EXPECT_EQ(c.header_lines, 1u);
  ASSERT_EQ(c.reports.size(), 3u);
  EXPECT_EQ(c.reports[0].text,
            "header row \"Date\\tTime\\tDuration\\tChannel\\tTitle\\t\\t\" removed");
  EXPECT_EQ(c.reports[1].line, 2u);
  EXPECT_EQ(c.reports[1].text, "quoted cell \"Live \"\"now\"\"\" unquoted");
  EXPECT_EQ(c.reports[2].line, 3u);
  EXPECT_EQ(c.reports[2].text, "end-of-file byte 0x1A removed");
  // Comma-separated only when every line is, or when told.
  const std::string csv = "4/3/2019,0600,45,BBC One,\"A, B\",,\n";
  listings_cli::ConvertFormat(csv + csv, listings_cli::SourceFormat::kAuto, &c);
  EXPECT_EQ(c.text,
            "4/3/2019\t0600\t45\tBBC One\tA, B\t\t\n4/3/2019\t0600\t45\tBBC One\tA, B\t\t\n");
  listings_cli::ConvertFormat(csv + csv, listings_cli::SourceFormat::kTsv, &c);
  EXPECT_FALSE(c.converted);
  listings_cli::ConvertFormat(csv + kLine, listings_cli::SourceFormat::kAuto, &c);
  EXPECT_FALSE(c.converted);
  // A byte-order mark, after blank lines or not, is no part of the first
  // field (fix drops both): a quoted cell after it is read as quoted.
  const std::string named = "\"March 4, 2019\",0600,45,BBC One,News,,\r\n";
  for (const std::string lead : {"", "\r\n", "\n\n"}) {
    listings_cli::ConvertFormat(lead + "\xEF\xBB\xBF" + named + named,
                                listings_cli::SourceFormat::kAuto, &c);
    EXPECT_EQ(c.text, lead + "\xEF\xBB\xBFMarch 4, 2019\t0600\t45\tBBC One\tNews\t\t\r\n" +
                          "March 4, 2019\t0600\t45\tBBC One\tNews\t\t\r\n")
        << lead.size() << " bytes before the mark";
  }
  // A line of NUL bytes, which fix drops, is blank here too.
  listings_cli::ConvertFormat(csv + std::string(1, '\0'), listings_cli::SourceFormat::kAuto, &c);
  EXPECT_EQ(c.text, "4/3/2019\t0600\t45\tBBC One\tA, B\t\t\n" + std::string(1, '\0'));
  listings_cli::ConvertFormat(csv + "x\n", listings_cli::SourceFormat::kCsv, &c);
  EXPECT_EQ(c.text, "4/3/2019\t0600\t45\tBBC One\tA, B\t\t\nx\n");
  // A line of quotes, blank once unquoted, hides no comma-separated file:
  // converted at once, so that converting the result finds nothing more.
  const std::string junk = "Date,Time,Duration,Channel,Title,Sub,Desc\n\"\"\n" + csv + csv;
  listings_cli::ConvertFormat(junk, listings_cli::SourceFormat::kAuto, &c);
  EXPECT_EQ(c.text,
            "\n4/3/2019\t0600\t45\tBBC One\tA, B\t\t\n4/3/2019\t0600\t45\tBBC One\tA, B\t\t\n");
  const std::string once = c.text;
  listings_cli::ConvertFormat(once, listings_cli::SourceFormat::kAuto, &c);
  EXPECT_FALSE(c.converted);
  listings_cli::ConvertFormat(junk, listings_cli::SourceFormat::kTsv, &c);
  EXPECT_EQ(c.text.find('\t'), std::string::npos);  // unquoted, never split at commas
  // UTF-16 with a header row, comma-separated.
  listings_cli::ConvertFormat(Utf16Of("Date,Time,Duration,Channel,Title\r\n" + csv, false, true),
                              listings_cli::SourceFormat::kAuto, &c);
  EXPECT_EQ(c.text, "4/3/2019\t0600\t45\tBBC One\tA, B\t\t\n");
  ASSERT_EQ(c.reports.size(), 3u);
  EXPECT_EQ(c.reports[0].text,
            "UTF-16 little-endian text with a byte-order mark converted to Windows-1252");
  EXPECT_EQ(c.reports[1].text, "comma-separated lines converted to TAB-separated");
}

}  // namespace
