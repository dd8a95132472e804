// The workbook reader: its zip archive, its XML walk, and the cells of
// .xlsx and .ods sheets as the host's text. The workbooks here are made in
// memory, each to show one case; those of the real programs are read by
// tests/cli/workbook/workbook_test.py.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sheet_cells.h"
#include "workbook.h"
#include "xml_part.h"
#include "zip_archive.h"

namespace {

using listings_cli::WorkbookText;
using listings_cli::ZipArchive;

// Writes the low 16 bits with the low byte first, as zip fields are stored. Higher bits are
// dropped without notice, which Put32 relies on when it splits a value and which callers must
// allow for.
void Put16(std::string* out, std::uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
// The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04, the letters PK
// followed by 3 and 4.
void Put32(std::string* out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Packs the data in one call as a raw deflate stream. The negative window bits leave out zlib's
// own header and checksum, which a zip member must not carry, since zip keeps its CRC-32 in the
// headers instead.
std::string Deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the most this stream can need, so the single Z_FINISH call below can finish
  // without a loop. It must come after deflateInit2, because the bound depends on the stream's
  // settings.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // The buffer was sized for the worst case. Without this cut its unused tail would be counted in
  // the member's compressed size.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One member as a zip writes it; the fields a case breaks can be set.
struct Member {
  std::string name;
  std::string data;
  // 8 is deflate and 0 is stored. Zip packs the data for 8 alone; with another number, such as 12,
  // the data goes in as it is and just the number reaches the headers.
  std::uint16_t method = 8;
  std::uint16_t flags = 0;
  // Signed and 64 bits wide, so that -1 can mean "not set" while 0xFFFFFFFF, the largest value the
  // header field holds, can still be declared.
  std::int64_t size = -1;  // the declared size, -1: the data's
  // The declared CRC-32; -1 has Zip compute it from the data before packing.
  std::int64_t crc = -1;
};

// Builds a whole archive in memory: a local header and packed data for each member, then the
// central directory gathered along the way, then the end record. A nonzero disk makes the end
// record claim that the archive is one part of several.
std::string Zip(const std::vector<Member>& members, std::uint32_t disk = 0) {
  std::string out, directory;
  for (const Member& m : members) {
    const std::string packed = m.method == 8 ? Deflate(m.data) : m.data;
    // Zip's CRC-32 covers the unpacked bytes, so it is taken from m.data and not from packed. A
    // value set by the case replaces it in both headers.
    const auto crc = static_cast<std::uint32_t>(
        m.crc >= 0 ? static_cast<std::uint64_t>(m.crc)
                   : crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                           static_cast<uInt>(m.data.size())));
    const auto size =
        static_cast<std::uint32_t>(m.size >= 0 ? m.size : static_cast<std::int64_t>(m.data.size()));
    // Must be read before the local header is appended, because the directory entry has to point
    // at that header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // The local header and the directory entry share most fields in the same order, so one loop
    // writes both. The central branches add the fields that the directory alone has; a field moved
    // here moves in both records.
    for (std::string* part : {&out, &directory}) {
      const bool central = part == &directory;
      Put32(part, central ? 0x02014b50 : 0x04034b50);
      // A directory entry starts with one field more, the version that made it, ahead of the
      // version needed to extract. This puts its later fields two bytes further on than in the
      // local header.
      if (central) Put16(part, 20);
      Put16(part, 20);
      Put16(part, m.flags);
      Put16(part, m.method);
      // Time and date of the last change, two 16-bit fields written as one zero.
      Put32(part, 0);
      Put32(part, crc);
      Put32(part, static_cast<std::uint32_t>(packed.size()));
      Put32(part, size);
      Put16(part, static_cast<std::uint32_t>(m.name.size()));
      Put16(part, 0);
      if (central) {
        // Comment length, starting disk and internal attributes, then the 32-bit external
        // attributes, all zero. The local header's offset comes last, before the name.
        Put16(part, 0);
        Put16(part, 0);
        Put16(part, 0);
        Put32(part, 0);
        Put32(part, offset);
      }
      *part += m.name;
    }
    // The data follows the local header in out but never enters directory, whose entries have to
    // lie one after another.
    out += packed;
  }
  // Where the directory will start. Taken before the directory is appended, since the end record
  // needs its start and not its end.
  const auto at = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(&out, 0x06054b50);
  // The end record is 22 bytes: signature, this disk, the directory's disk, entries on this disk,
  // entries in all, the directory's size and offset, and a comment length of zero. Tests below
  // patch it by distance from the file's end, so adding a comment would shift their targets.
  Put16(&out, disk);
  Put16(&out, 0);
  Put16(&out, static_cast<std::uint32_t>(members.size()));
  Put16(&out, static_cast<std::uint32_t>(members.size()));
  Put32(&out, static_cast<std::uint32_t>(directory.size()));
  Put32(&out, at);
  Put16(&out, 0);
  return out;
}

// Runs the three steps a reader takes: open, find, extract. A test for a damaged archive can
// therefore expect a refusal without saying which step gives it. The text "no member" is this
// helper's own, so a missing name cannot pass for one of the reader's reasons.
bool Extract(const std::string& zip, const std::string& name, std::string* out,
             std::string* error) {
  ZipArchive archive;
  if (!archive.Open(zip, error)) return false;
  const listings_cli::ZipMember* m = archive.Find(name);
  if (m == nullptr) {
    *error = "no member";
    return false;
  }
  return archive.Extract(*m, out, error);
}

TEST(ZipArchive, ReadsStoredAndDeflatedMembers) {
  // The first member sets method 0 and is stored; the second keeps the default 8 and is deflated,
  // so both ways of reading are met in one archive.
  const std::string zip = Zip({{"a.txt", "stored text", 0}, {"b.xml", std::string(5000, 'x')}});
  std::string out, error;
  ASSERT_TRUE(Extract(zip, "a.txt", &out, &error)) << error;
  EXPECT_EQ(out, "stored text");
  ASSERT_TRUE(Extract(zip, "b.xml", &out, &error)) << error;
  EXPECT_EQ(out, std::string(5000, 'x'));
  // An archive with no members is just the end record. It starts with a different signature from
  // one that has a local header first, and LooksLikeZip has to accept both, but not the two
  // letters PK alone.
  ZipArchive empty;
  EXPECT_TRUE(empty.Open(Zip({}), &error)) << error;
  EXPECT_TRUE(empty.members().empty());
  EXPECT_TRUE(listings_cli::LooksLikeZip(zip));
  EXPECT_TRUE(listings_cli::LooksLikeZip(Zip({})));
  EXPECT_FALSE(listings_cli::LooksLikeZip("PK"));
}

TEST(ZipArchive, RefusesDamagedArchivesWithTheReason) {
  const std::string good = Zip({{"a", "some text to inflate, some text to inflate"}});
  std::string directory_outside = good;
  // The offset is the four bytes before the two-byte comment length, so size() - 6 is its low
  // byte. Set to 127, it puts the 47-byte directory's end at 174, past the end of an archive of
  // fewer than 150 bytes.
  directory_outside[directory_outside.size() - 6] = '\x7F';  // the directory's offset
  std::string broken_entry = good;
  // The signature 1, 2 belongs to directory entries, so the local header stays whole and the fault
  // is met when the directory is read.
  broken_entry[good.find("PK\x01\x02")] = 'Q';
  std::string cut = good;
  cut.erase(10, 20);  // the local header's sizes
  // The braces below fill Member in the order name, data, method, flags, size, crc. {"a", "text",
  // 0, 0, 3} is thus a stored text of 4 bytes declared as 3, while the same size with method 8 is
  // found out when inflating. 400000000 declared for 1000 bytes is refused as a zip bomb, and
  // 0xFFFFFFFF is the mark that ZIP64 puts in the size field.
  struct Case {
    std::string zip;
    const char* said;
  } cases[] = {
      {"short", "too short"},
      {good.substr(0, good.size() - 3), "end record is missing"},
      {Zip({{"a", "x"}}, 1), "split over several files"},
      {directory_outside, "directory lies outside the file"},
      {broken_entry, "directory entry 1 is broken"},
      {Zip({{"a", "text", 12}}), "method 12"},
      {Zip({{"a", "text", 0, 0, 3}}), "two sizes"},
      {Zip({{"a", "text", 0, 0, -1, 1234}}), "CRC-32"},
      {Zip({{"a", "text", 8, 1}}), "encrypted"},
      {Zip({{"a", "text", 8, 0, 3}}), "does not inflate to its declared 3 bytes"},
      {Zip({{"a", "text", 8, 0, 300}}), "does not inflate to its declared 300 bytes"},
      {Zip({{"a", std::string(1000, 'a'), 8, 0, 400000000}}), "zip bomb"},
      {Zip({{"a", "x", 8, 0, 0xFFFFFFFF}}), "ZIP64"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_FALSE(Extract(c.zip, "a", &out, &error)) << c.said;
    // Checking the reason as well as the refusal keeps a case from passing because some other
    // check stopped it first.
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  // A member whose data runs past the end of the file.
  std::string past = good;
  // In a directory entry 20 bytes come before the compressed size: the signature (4), two
  // versions, flags and method (8), time and date (4) and the CRC (4). Just the directory's copy
  // is raised to 127; the local header keeps the true size.
  const std::size_t at = past.find("PK\x01\x02") + 20;
  past[at] = '\x7F';  // the compressed size
  std::string out, error;
  EXPECT_FALSE(Extract(past, "a", &out, &error));
  EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;
}

TEST(WalkXml, FindsTagsPastCommentsCdataAndQuotedAngles) {
  std::vector<std::string> seen;
  std::string error;
  const std::string xml =
      "<?xml version=\"1.0\"?><!-- <x> --><a:root b=\"1 > 0\" c='<'>"
      "<![CDATA[<y>]]><child/><?pi <z>?></a:root>";
  EXPECT_TRUE(listings_cli::WalkXml(
      xml,
      [&](const listings_cli::XmlTag& t) {
        // Each tag becomes a short word: a slash for an end tag, the name without its prefix, the
        // depth, and "e" for an element closed in its own tag. <child/> inside the root gives
        // "child2e".
        seen.push_back(std::string(t.closing ? "/" : "") + std::string(t.local) +
                       std::to_string(t.depth) + (t.empty ? "e" : ""));
        return true;
      },
      &error))
      << error;
  // Depth counts from 1, and an end tag has the depth of its start tag. The declaration, comment,
  // CDATA section and processing instruction give no entry, and the > and < inside quoted values
  // do not end the root's tag or start another. An empty element is reported once, with no end tag
  // after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"root1", "child2e", "/root1"}));
}

TEST(WalkXml, RefusesWhatIsNotAWorkbooksXml) {
  struct Case {
    std::string xml;
    const char* said;
  } cases[] = {
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "document type declaration"},
      {std::string(200, '<').replace(0, 200,
                                     [] {
                                       std::string s;
                                       // The 200 characters are all replaced by 150 start tags
                                       // that are never closed. The expected message is about
                                       // depth and not about a missing end, so the limit of 100
                                       // has to be applied while tags open.
                                       for (int k = 0; k < 150; ++k) s += "<a>";
                                       return s;
                                     }()),
       "nest more than 100 deep"},
      {"<a><!-- open", "comment does not end"},
      {"<a><![CDATA[ open", "CDATA section does not end"},
      {"<?xml open", "processing instruction does not end"},
      {"<a b=\"1", "tag does not end"},
      {"<a <b>", "tag holds '<'"},
      {"</a>", "end tag has no start"},
      {"<a><b></b>", "element does not end"},
      {"< a>", "tag has no name"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(listings_cli::WalkXml(
        c.xml, [](const listings_cli::XmlTag&) { return true; }, &error))
        << c.said;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  // The fragment parser is held to more than the walk's cases above: an end tag must match its
  // start by name, text needs an element around it, and a declaration alone is well-formed but
  // holds no element.
  listings_cli::XmlFragment fragment;
  std::string error;
  EXPECT_FALSE(fragment.Parse("<a></b>", &error));
  EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
  EXPECT_FALSE(fragment.Parse("just text", &error));
  EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
  EXPECT_FALSE(fragment.Parse("<?xml version=\"1.0\"?>", &error));
  EXPECT_NE(error.find("no element"), std::string::npos) << error;
}

// ---- .xlsx --------------------------------------------------------------

// A workbook of one sheet (or `sheets`), with these number formats
// (numFmts) and cell styles (cellXfs' numFmtIds), shared strings and rows.
struct Xlsx {
  std::string formats;         // <numFmt .../> elements
  // A cell's s attribute is an index into this list, not a format id: with {0, 14}, s="1" means
  // built-in format 14. Ids of custom formats must also appear in formats.
  std::vector<int> styles{0};  // numFmtId of style 0, 1, ...
  std::string strings;         // <si> elements
  // This and the other XML fields are pasted in unescaped, so a case can supply broken markup, and
  // a format code with quotes has to write &quot; itself.
  std::string rows;            // <row> elements
  std::string sheet_head;      // before <sheetData>, e.g. <dimension/>
  bool date1904 = false;
  std::string extra_sheets;  // more <sheet/> elements
  // Relationships for the ids that extra_sheets names. Leaving one out is how a case makes a sheet
  // whose part is missing.
  std::string extra_rels;

  // Writes the chain of parts a reader follows: the root relationships name the workbook, the
  // workbook names its sheets by id, and the workbook's relationships turn those ids into the
  // paths of the sheet, styles and strings.
  std::string Bytes() const {
    std::string styles_xml = "<styleSheet><numFmts>" + formats + "</numFmts><cellXfs>";
    for (int id : styles) styles_xml += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
    styles_xml += "</cellXfs></styleSheet>";
    // The three targets are written in three ways, relative, from the root with a leading slash,
    // and with "./". All must resolve to parts under xl/, the workbook's own folder.
    const std::string rels =
        "<Relationships>"
        "<Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://x/styles\" Target=\"/xl/styles.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://x/sharedStrings\" "
        "Target=\"./sharedStrings.xml\"/>" +
        extra_rels + "</Relationships>";
    // The sheet's outer elements carry the prefix x while the rows inside have none, so the reader
    // has to match elements by local name.
    return Zip({{"[Content_Types].xml", "<Types/>"},
                {"_rels/.rels",
                 "<Relationships><Relationship Id=\"r\" Type=\"http://x/officeDocument\" "
                 "Target=\"xl/workbook.xml\"/></Relationships>"},
                {"xl/workbook.xml", std::string("<workbook>") +
                                        (date1904 ? "<workbookPr date1904=\"1\"/>" : "") +
                                        "<sheets><sheet name=\"Listings\" r:id=\"rId1\"/>" +
                                        extra_sheets + "</sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels", rels},
                {"xl/styles.xml", styles_xml},
                {"xl/sharedStrings.xml", "<sst>" + strings + "</sst>"},
                {"xl/worksheets/sheet1.xml", "<x:worksheet>" + sheet_head + "<x:sheetData>" + rows +
                                                 "</x:sheetData></x:worksheet>"}});
  }
};

// Gives the text, or "error: " and the reason, so that one string comparison covers success and
// failure alike. An empty sheet name takes the first sheet. Pass book to look at the reports,
// sheet names or kind afterwards.
std::string Read(const std::string& bytes, const std::string& sheet = "",
                 WorkbookText* book = nullptr) {
  WorkbookText local;
  WorkbookText* out = book != nullptr ? book : &local;
  std::string error;
  if (!listings_cli::ReadWorkbook(bytes, sheet, out, &error)) return "error: " + error;
  return out->text;
}

std::string Number(const char* ref, double value, int style) {
  return std::string("<c r=\"") + ref + "\" s=\"" + std::to_string(style) + "\"><v>" +
         std::to_string(value) + "</v></c>";
}

TEST(Xlsx, CellsByTheirNumberFormats) {
  Xlsx book;
  book.formats =
      "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"h:mm\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\"m/d/yyyy\"/>"
      "<numFmt numFmtId=\"168\" formatCode=\"&quot;h&quot;0.00\"/>"
      "<numFmt numFmtId=\"169\" formatCode=\"[$-809]dd mmmm yyyy;@\"/>"
      "<numFmt numFmtId=\"170\" formatCode=\"mm:ss\"/>"
      "<numFmt numFmtId=\"171\" formatCode=\"d/m/yyyy\\ h:mm\"/>";
  // Styles 0..: General, the custom ones, then built-in 14, 20, 22, 46.
  book.styles = {0, 164, 165, 166, 167, 168, 169, 170, 171, 14, 20, 22, 46};
  // The column decides how a time is written, not the format alone. Style 2 (h:mm) gives 0930 in
  // column B, the start time, but 90 minutes in column C, the duration; from column D on a time
  // stays as hours and minutes, such as 1:00 in F4.
  book.rows = "<row r=\"1\">" + Number("A1", 43528, 1) + Number("B1", 0.395833333333, 2) +
              Number("C1", 0.0625, 2) +
              "</row>"  // 4/3/2019, 09:30, 1:30 as 90
              "<row r=\"2\">" +
              Number("A2", 43538, 4) + Number("B2", 600, 0) + Number("C2", 1.5, 3) +
              "</row>"  // 14/3/2019, the number 600, [h]:mm 36:00 as 2160
              "<row r=\"3\">" +
              Number("A3", 43528.75, 8) + Number("B3", 43528.75, 8) + Number("C3", 2.5, 5) +
              Number("D3", 43528, 6) + Number("E3", 0.5, 7) + Number("F3", 43528.5, 8) +
              "</row>"
              "<row r=\"4\">" +
              Number("A4", 43528, 9) + Number("B4", 0.999999, 10) + Number("C4", 0.25, 12) +
              Number("D4", 43528.25, 11) + Number("E4", 1.25, 3) + Number("F4", 0.0416666, 2) +
              "</row>";
  // Short rows are filled up to seven fields. In row 3 the same value, 43528.75, gives its date in
  // A and its time in B, and the quoted "h" in C3's format does not make 2.5 a time. In row 4,
  // 0.999999 of a day rounds up to midnight and wraps to 0000, and 1.25 days under [h]:mm in E is
  // 30:00, past 24 hours.
  EXPECT_EQ(Read(book.Bytes()),
            "4/3/2019\t0930\t90\t\t\t\t\n"
            "14/3/2019\t600\t2160\t\t\t\t\n"
            "4/3/2019\t1800\t2.5\t4/3/2019\t12:00\t4/3/2019 12:00\t\n"
            "4/3/2019\t0000\t360\t4/3/2019 6:00\t30:00\t1:00\t\n");
}

// The same day has two serial numbers, 1462 apart: 42066 from 1904 and 43528 from 1900 are both
// 4/3/2019.
TEST(Xlsx, DateSystems) {
  Xlsx book;
  book.styles = {0, 14};
  book.rows = "<row r=\"1\">" + Number("A1", 42066, 1) + "</row>" +  // 1904: 4/3/2019
              "<row r=\"2\">" + Number("A2", 1, 1) + "</row>";
  book.date1904 = true;
  // In the 1904 system day 0 is 1 January, so serial 1 is the 2nd; in the 1900 system serial 1 is
  // 1 January itself.
  EXPECT_EQ(Read(book.Bytes()), "4/3/2019\t\t\t\t\t\t\n2/1/1904\t\t\t\t\t\t\n");
  book.date1904 = false;
  book.rows =
      "<row r=\"1\">" + Number("A1", 1, 1) + Number("B1", 59, 1) + Number("C1", 61, 1) + "</row>";
  // Serials 59 and 61 are neighbouring days. The 1900 system counts a 29 February 1900 that never
  // was as 60, so the reader has to shift by one on either side of it.
  EXPECT_EQ(Read(book.Bytes()), "1/1/1900\t28/2/1900\t1/3/1900\t\t\t\t\n");
}

TEST(Xlsx, TextsOfEveryKind) {
  Xlsx book;
  book.strings =
      "<si><t>BBC One</t></si>"
      "<si><r><t>Caf</t></r><r><rPr/><t xml:space=\"preserve\">\xC3\xA9 "
      "</t></r><rPh><t>ignored</t></rPh></si>"
      "<si><t>line\nbreak</t></si>"
      "<si><t>\xE2\x82\xAC and \xCE\xB1</t></si>";  // € has a Windows-1252 byte, α none
  // The first row is numbered 2 and its cells have no r attribute, so each takes the column after
  // the one before. Cells without a value, like the formula in G2, still hold their place.
  book.rows =
      "<row r=\"2\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
      "<c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
      "<c t=\"str\"><f>A1</f><v>formula</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c>"
      "<c><f>1+1</f></c><c t=\"s\"><v>2</v></c><c "
      "t=\"inlineStr\"><is><t>\xE2\x82\xAC</t></is></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c><c r=\"B3\" t=\"b\"><v>0</v></c></row>"
      "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is/></c><c r=\"B5\"/></row>";
  WorkbookText out;
  // The missing row 1 becomes an empty line, but row 5, whose cells are empty, writes nothing, and
  // neither does the gap before it. Rich text runs are joined and the phonetic text is left out.
  // Where all of a cell's characters have a Windows-1252 byte it is written in those bytes; the
  // alpha in A3 has none, so that whole cell stays UTF-8, its euro sign included.
  EXPECT_EQ(Read(book.Bytes(), "", &out),
            "\n"
            "BBC One\tCaf\xE9 \tinline\tformula\tTRUE\t#N/A\t\tline break\t\x80\n"
            "\xE2\x82\xAC and \xCE\xB1\tFALSE\t\t\t\t\t\n");
  ASSERT_EQ(out.reports.size(), 1u);
  // Row and column are those of the sheet, counted from 1, so column 8 is H.
  EXPECT_EQ(out.reports[0].row, 2u);
  EXPECT_EQ(out.reports[0].column, 8u);
  EXPECT_EQ(out.reports[0].text, "cell H2 holds a line break, written as a space");
  EXPECT_EQ(out.kind, listings_cli::WorkbookKind::kXlsx);
}

TEST(Xlsx, ChoosesTheSheet) {
  Xlsx book;
  book.rows = "<row r=\"1\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
  // Chart has a relationship, but of the chartsheet type; Gone names rId10, which no relationship
  // defines. The two must fail with different reasons.
  book.extra_sheets = "<sheet name=\"Chart\" r:id=\"rId9\"/><sheet name=\"Gone\" r:id=\"rId10\"/>";
  book.extra_rels = "<Relationship Id=\"rId9\" Type=\"http://x/chartsheet\" Target=\"c.xml\"/>";
  WorkbookText out;
  EXPECT_EQ(Read(book.Bytes(), "Listings", &out), "x\t\t\t\t\t\t\n");
  EXPECT_EQ(out.sheets, (std::vector<std::string>{"Listings", "Chart", "Gone"}));
  // A sheet may be chosen by its name or by its position counted from 1. A number out of range and
  // an unknown name give different messages, and both list the sheets there are.
  EXPECT_EQ(Read(book.Bytes(), "1"), "x\t\t\t\t\t\t\n");
  EXPECT_EQ(Read(book.Bytes(), "2"),
            "error: sheet \"Chart\" is a chartsheet, not a sheet of cells");
  EXPECT_EQ(Read(book.Bytes(), "3"), "error: sheet \"Gone\" is missing from the workbook");
  EXPECT_EQ(Read(book.Bytes(), "0"),
            "error: the workbook has no sheet 0: it has 3 (\"Listings\", \"Chart\", \"Gone\")");
  EXPECT_EQ(Read(book.Bytes(), "Week"),
            "error: the workbook has no sheet named \"Week\"; its sheets: \"Listings\", \"Chart\", "
            "\"Gone\"");
}

TEST(Xlsx, RefusesBrokenSheets) {
  // head goes before the sheet data and rows inside it. XFE is the column just after XFD, the last
  // one (16384). "1e" begins like a number but does not end as one, and shared string 7 is asked
  // of an empty table.
  struct Case {
    std::string head, rows;
    const char* said;
  } cases[] = {
      {"", "<row r=\"x\"/>", "a row has the number \"x\""},
      {"", "<row r=\"0\"/>", "past the last row"},
      {"", "<row r=\"3\"/><row r=\"2\"/>", "rows are out of order at row 2"},
      {"", "<row r=\"1\"><c r=\"B2\"><v>1</v></c></row>", "row 1 has a cell named \"B2\""},
      {"", "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>1</v></c></row>",
       "out of order at column A"},
      {"", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "past the last row and column"},
      {"", "<row r=\"1\"><c><v>1e</v></c></row>", "cell A1: its number is \"1e\""},
      {"", "<row r=\"1\"><c t=\"s\"><v>7</v></c></row>", "shared string 7"},
      {"<dimension ref=\"A1:B2\"/>", "<row r=\"3\"><c><v>1</v></c></row>",
       "past its declared range (up to B2)"},
      {"", "<row r=\"1\"><c><v>1</c></row>", "not well-formed"},
  };
  for (const Case& c : cases) {
    Xlsx book;
    book.sheet_head = c.head;
    book.rows = c.rows;
    const std::string got = Read(book.Bytes());
    EXPECT_NE(got.find(c.said), std::string::npos) << got;
  }
}

TEST(Xlsx, RefusesWhatIsNoWorkbook) {
  EXPECT_EQ(Read("plain text"), "error: the file is not a workbook: it is not a zip archive");
  EXPECT_NE(Read(Zip({{"a.txt", "x"}})).find("not a workbook"), std::string::npos);
  // This one has the content types part that a workbook needs, but its root relationships lead
  // nowhere, so the refusal comes a step later than for the archive above.
  EXPECT_NE(Read(Zip({{"[Content_Types].xml", "<T/>"}, {"_rels/.rels", "<Relationships/>"}}))
                .find("names no workbook part"),
            std::string::npos);
  // The signature of the compound file format, which holds old .xls workbooks and also encrypted
  // .xlsx files. What follows it has to tell the two apart.
  std::string compound = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  EXPECT_NE(Read(compound + std::string(100, '\0')).find("old Excel workbook"), std::string::npos);
  // A stream name in UTF-16, two bytes to a letter. The length 28 is given because the string
  // would otherwise end at the first zero byte.
  EXPECT_NE(Read(compound + std::string("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28))
                .find("encrypted"),
            std::string::npos);
}

// ---- .ods ---------------------------------------------------------------

std::string Ods(const std::string& tables, const std::string& manifest = "<manifest/>") {
  // The mimetype member comes first and stored, as the OpenDocument format asks, so that the type
  // can be read without inflating anything.
  return Zip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", 0},
       {"META-INF/manifest.xml", manifest},
       {"content.xml", "<office:document-content><office:body><office:spreadsheet>" + tables +
                           "</office:spreadsheet></office:body></office:document-content>"}});
}

std::string Table(const std::string& name, const std::string& rows) {
  // The name and rows go in unescaped. Rows may be broken XML on purpose, but a name with a quote
  // or an ampersand would have to be escaped by the caller.
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

TEST(Ods, CellsByTheirValueTypes) {
  const std::string rows =
      "<table:table-header-rows><table:table-row>"
      "<table:table-cell office:value-type=\"string\"><text:p>Date</text:p></table:table-cell>"
      "</table:table-row></table:table-header-rows>"
      "<table:table-row-group><table:table-row>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2019-03-04\"/>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"PT09H30M00S\"/>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"PT01H30M00S\"/>"
      "<table:table-cell office:value-type=\"float\" office:value=\"600\"/>"
      "<table:table-cell office:value-type=\"percentage\" office:value=\"0.5\"/>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2019-03-04T21:15:00.5\"/>"
      "<table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:covered-table-cell office:value-type=\"string\" office:string-value=\"cov\"/>"
      "</table:table-row></table:table-row-group>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\">"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2019-03-05T06:00:00\"/>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2019-03-05T06:00:00\"/>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"P1DT2H\"/>"
      "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\">"
      "<text:p>a<text:s text:c=\"3\"/>b<text:span>c</text:span><text:s/></text:p>"
      "<office:annotation><text:p>a note</text:p></office:annotation></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>one</text:p><text:p>two</text:p>"
      "</table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>x<text:tab/>y<text:line-break/>z"
      "</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"-PT1H\"/>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
      "table:number-columns-repeated=\"1024\"/></table:table-row>";
  WorkbookText out;
  EXPECT_EQ(Read(Ods(Table("Week 1", rows) + Table("Other", "")), "", &out),
            "Date\t\t\t\t\t\t\n"
            "4/3/2019\t0930\t90\t600\t0.5\tTRUE\t4/3/2019 21:15\t\t\tcov\n"
            "\n\n"
            "5/3/2019\t0600\t1560\ta   bc \ta   bc \tone two\tx y z\t-1:00\n"
            "5/3/2019\t0600\t1560\ta   bc \ta   bc \tone two\tx y z\t-1:00\n");
  EXPECT_EQ(out.sheets, (std::vector<std::string>{"Week 1", "Other"}));
  EXPECT_EQ(out.kind, listings_cli::WorkbookKind::kOds);
  ASSERT_EQ(out.reports.size(), 3u);  // of the first of the repeated rows
  // F5 holds no line break element, but two paragraphs; their boundary counts as one. G5 gives two
  // reports, one for each kind of character replaced.
  EXPECT_EQ(out.reports[0].text, "cell F5 holds a line break, written as a space");
  EXPECT_EQ(out.reports[1].text, "cell G5 holds a TAB, written as a space");
  EXPECT_EQ(out.reports[2].text, "cell G5 holds a line break, written as a space");
  // A sheet without rows is an empty text and not an error.
  EXPECT_EQ(Read(Ods(Table("Week 1", rows) + Table("Other", "")), "Other"), "");
  // The row comes before the column in the arguments, though the name shows the column first: 5, 7
  // is G5. The space in the sheet's name calls for the quotes.
  EXPECT_EQ(listings_cli::CellName(out.sheets[0], 5, 7), "'Week 1'!G5");
}

TEST(Ods, RefusesBrokenSheets) {
  // Repeat counts make huge sheets from a few bytes, so they are bounded in several ways. 1048576
  // empty rows just fill a sheet, and the next row's cell is then past its end, while 999999999 is
  // refused as a count. 100000 rows of 100 cells fit within the sheet but would write ten million
  // values, and are stopped by the limit on text.
  struct Case {
    std::string content;
    const char* said;
  } cases[] = {
      {"<table:table-row table:number-rows-repeated=\"0\"/>", "repeated \"0\" times"},
      {"<table:table-row><table:table-cell table:number-columns-repeated=\"x\"/></table:table-row>",
       "repeated \"x\" times"},
      {"<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"z\"/>"
       "</table:table-row>",
       "cell A1: its number is \"z\""},
      {"<table:table-row><table:table-cell office:value-type=\"date\" "
       "office:date-value=\"2019-3-4\"/>"
       "</table:table-row>",
       "its date is \"2019-3-4\""},
      // A date no calendar has is no day to count from 1899.
      {"<table:table-row><table:table-cell office:value-type=\"date\" "
       "office:date-value=\"2019-02-29\"/></table:table-row>",
       "its date is \"2019-02-29\""},
      {"<table:table-row><table:table-cell office:value-type=\"date\" "
       "office:date-value=\"2019-13-01\"/></table:table-row>",
       "its date is \"2019-13-01\""},
      {"<table:table-row><table:table-cell office:value-type=\"date\" "
       "office:date-value=\"2019-03-04T25:00\"/></table:table-row>",
       "its date is"},
      {"<table:table-row><table:table-cell office:value-type=\"time\" office:time-value=\"PT9X\"/>"
       "</table:table-row>",
       "its time is \"PT9X\""},
      {"<table:table-row><table:table-cell office:value-type=\"time\" office:time-value=\"P\"/>"
       "</table:table-row>",
       "its time is \"P\""},
      {"<table:table-row><table:table-cell table:number-columns-repeated=\"300000\"/>"
       "</table:table-row>",
       "more columns than any spreadsheet"},
      {"<table:table-row table:number-rows-repeated=\"999999999\"/><table:table-row/>",
       "more rows than any spreadsheet"},
      {"<table:table-row table:number-rows-repeated=\"1048576\"/><table:table-row>"
       "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
       "past the last row and column"},
      {"<table:table-row table:number-rows-repeated=\"100000\"><table:table-cell "
       "table:number-columns-repeated=\"100\" office:value-type=\"float\" office:value=\"1\"/>"
       "</table:table-row>",
       "more text than its workbook could"},
      {"<table:table-row><table:table-cell></table:table-row>", "not well-formed"},
  };
  for (const Case& c : cases) {
    const std::string got = Read(Ods(Table("S", c.content)));
    EXPECT_NE(got.find(c.said), std::string::npos) << got;
  }
  // Encryption is declared in the manifest and not in content.xml, so the reader has to look there
  // even though the content here is plain.
  EXPECT_NE(Read(Ods(Table("S", ""), "<m><encryption-data/></m>")).find("encrypted"),
            std::string::npos);
  EXPECT_NE(Read(Ods("")).find("no sheets"), std::string::npos);
  EXPECT_NE(Read(Ods("<table:table table:name=\"a\" <b>")).find("not well-formed"),
            std::string::npos);
}

// Whether the sheet's dates are all date cells, so that no order of day and
// month is found from them (check and fix then take them as they are).
TEST(Xlsx, DatesTypedOnlyWhereEveryDateIsADateCell) {
  const std::string header =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Date</t></is></c></row>";
  // Both dates have a day and a month of 12 or less, so their text alone could be read in either
  // order. That is the case in which knowing that the cells were typed as dates matters.
  const std::string monthly = "<row r=\"2\">" + Number("A2", 43468, 1) + "</row>" +  // 3/1/2019
                              "<row r=\"3\">" + Number("A3", 43499, 1) + "</row>";   // 3/2/2019
  const struct {
    // Names the case in the failure message, since the assertion itself compares two bare
    // booleans.
    const char* what;
    std::string rows;
    // True asks for at least one date cell and no other kind of value in a date's place; the
    // header does not count against it. A sheet without dates must give false, not true for want
    // of a counterexample.
    bool typed;
  } cases[] = {
      {"date cells under a header", header + monthly, true},
      {"date cells and a date written as text",
       monthly + "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>3/3/2019</t></is></c></row>",
       false},
      {"date cells and a day number shown as a number",
       monthly + "<row r=\"4\">" + Number("A4", 43527, 0) + "</row>", false},
      {"a date cell past any date shown", "<row r=\"2\">" + Number("A2", 1e9, 1) + "</row>", false},
      {"no date at all", header + "<row r=\"2\">" + Number("B2", 0.5, 2) + "</row>", false},
  };
  for (const auto& c : cases) {
    Xlsx book;
    book.formats = "<numFmt numFmtId=\"165\" formatCode=\"h:mm\"/>";
    // Style 1 is the built-in date format and 2 is h:mm, while 0 shows a plain number.
    // Number("A4", 43527, 0) is thus a day number that was never marked as a date.
    book.styles = {0, 14, 165};
    book.rows = c.rows;
    WorkbookText out;
    Read(book.Bytes(), "", &out);
    EXPECT_EQ(out.dates_typed, c.typed) << c.what;
  }
  WorkbookText ods;
  Read(Ods(Table("Listings",
                 "<table:table-row><table:table-cell office:value-type=\"date\" "
                 "office:date-value=\"2019-01-03\"/></table:table-row>")),
       "", &ods);
  EXPECT_TRUE(ods.dates_typed) << "an .ods date cell";
}

TEST(SheetCells, NamesAsSpreadsheetsDo) {
  // Column letters count in base 26 without a zero, so Z (26) is followed by AA. XFD is 24 * 676 +
  // 6 * 26 + 4 = 16384.
  EXPECT_EQ(listings_cli::ColumnName(1), "A");
  EXPECT_EQ(listings_cli::ColumnName(26), "Z");
  EXPECT_EQ(listings_cli::ColumnName(27), "AA");
  EXPECT_EQ(listings_cli::ColumnName(16384), "XFD");
  EXPECT_EQ(listings_cli::CellName("Listings", 7, 2), "Listings!B7");
  // Column 0 stands for the whole row, written as a range from the row to itself.
  EXPECT_EQ(listings_cli::CellName("Listings", 7, 0), "Listings!7:7");
  // A name is quoted when it could be misread in a reference: an apostrophe is doubled inside the
  // quotes and a name of digits is quoted, but an accented letter needs no quotes.
  EXPECT_EQ(listings_cli::CellName("it's", 1, 1), "'it''s'!A1");
  EXPECT_EQ(listings_cli::CellName("2019", 1, 1), "'2019'!A1");
  EXPECT_EQ(listings_cli::CellName("Caf\xC3\xA9", 1, 1), "Caf\xC3\xA9!A1");
  // The extension is matched without regard to case, and it needs its dot: a file called just
  // "ods" is not taken for a workbook.
  EXPECT_TRUE(listings_cli::HasWorkbookName("WEEK.XLSX"));
  EXPECT_TRUE(listings_cli::HasWorkbookName("a.ods"));
  EXPECT_TRUE(listings_cli::HasWorkbookName("a.xlsm"));
  EXPECT_FALSE(listings_cli::HasWorkbookName("a.tsv"));
  EXPECT_FALSE(listings_cli::HasWorkbookName("ods"));
}

}  // namespace
