// Fuzz target over the workbook reader (bytes in, text out). The first byte
// of an input says what the rest is:
//   0     a whole file (a workbook, a zip, anything);
//   1..3  the XML of one part of a workbook whose other parts are good: an
//         .xlsx sheet, an .xlsx shared-string table, an .ods content.xml
//         (stored in the zip with its CRC-32 made here, so that the mutations
//         reach the XML).
// Whatever the bytes, the reader ends with the text or a reason, and:
//   - a reason is never empty, and quotes no long stretch of the input;
//   - the text is whole lines of at least seven fields, no more lines than a
//     sheet has rows, and no longer than its bound;
//   - the sheet read is one the workbook names.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "workbook.h"
#include "zip_archive.h"

namespace {

void Put16(std::string* out, std::uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A zip of stored members.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out, directory;
  for (const auto& [name, data] : members) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto offset = static_cast<std::uint32_t>(out.size());
    for (std::string* part : {&out, &directory}) {
      const bool central = part == &directory;
      Put32(part, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(part, 20);
      Put16(part, 20);
      Put16(part, 0);
      Put16(part, 0);
      Put32(part, 0);
      Put32(part, crc);
      Put32(part, static_cast<std::uint32_t>(data.size()));
      Put32(part, static_cast<std::uint32_t>(data.size()));
      Put16(part, static_cast<std::uint32_t>(name.size()));
      Put16(part, 0);
      if (central) {
        for (int k = 0; k < 3; ++k) Put16(part, 0);
        Put32(part, 0);
        Put32(part, offset);
      }
      *part += name;
    }
    out += data;
  }
  const auto at = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(&out, 0x06054b50);
  Put32(&out, 0);
  Put16(&out, static_cast<std::uint32_t>(members.size()));
  Put16(&out, static_cast<std::uint32_t>(members.size()));
  Put32(&out, static_cast<std::uint32_t>(directory.size()));
  Put32(&out, at);
  Put16(&out, 0);
  return out;
}

const char kSheet[] =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>43528</v></c>"
    "<c r=\"B1\" s=\"2\"><v>0.25</v></c><c r=\"C1\" s=\"2\"><v>0.03125</v></c>"
    "<c r=\"D1\" t=\"s\"><v>0</v></c><c r=\"E1\" "
    "t=\"s\"><v>1</v></c></row></sheetData></worksheet>";
const char kStrings[] =
    "<sst><si><t>BBC One</t></si><si><r><t>Break</t></r><r><t>fast</t></r></si></sst>";

std::string Xlsx(const std::string& sheet, const std::string& strings) {
  return StoredZip(
      {{"[Content_Types].xml", "<Types/>"},
       {"_rels/.rels",
        "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml",
        "<workbook><sheets><sheet name=\"Listings\" r:id=\"rId1\"/><sheet name=\"Two\" "
        "r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
        "Target=\"worksheets/s.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" "
        "Target=\"strings.xml\"/></Relationships>"},
       {"xl/styles.xml",
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"h:mm\"/></numFmts><cellXfs>"
        "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
       {"xl/strings.xml", strings},
       {"xl/worksheets/s.xml", sheet}});
}

std::string Ods(const std::string& content) {
  return StoredZip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string bytes;
  switch (data[0] % 4) {
    case 0:
      bytes = rest;
      break;
    case 1:
      bytes = Xlsx(rest, kStrings);
      break;
    case 2:
      bytes = Xlsx(kSheet, rest);
      break;
    default:
      bytes = Ods(rest);
      break;
  }
  for (const char* choice : {"", "2"}) {
    listings_cli::WorkbookText out;
    std::string error;
    if (!listings_cli::ReadWorkbook(bytes, choice, &out, &error)) {
      CHECK(!error.empty());
      CHECK(error.size() < 1024);
      continue;
    }
    CHECK(out.sheet < out.sheets.size());
    CHECK(out.text.size() <= 16 * bytes.size() + listings_cli::kZipSlack);
    std::size_t lines = 0, tabs = 0;
    for (char c : out.text) {
      if (c == '\t') ++tabs;
      if (c != '\n') continue;
      CHECK(tabs == 0 || tabs >= 6);  // a blank line, or a record's seven fields
      tabs = 0;
      ++lines;
    }
    CHECK(out.text.empty() || out.text.back() == '\n');
    CHECK(lines <= listings_cli::kWorkbookMaxRows);
    for (const listings_cli::CellReport& r : out.reports) CHECK(r.row >= 1 && r.row <= lines);
  }
  return 0;
}
