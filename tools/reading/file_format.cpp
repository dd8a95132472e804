#include "file_format.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>

#include "library_rules.h"
#include "text_encoding.h"
#include "utf16_evidence.h"

namespace listings_cli {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Control bytes of file text in a report, as \xNN.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if ((b < 0x20 && b != '\t') || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// The physical lines of `text`: LF, CR LF and a lone CR each end one.
// Calls `visit(content, line_end)` for each, up to `max` lines; returns
// whether it got to the end of the text.
template <typename Visit>
bool EachLine(std::string_view text, std::size_t max, Visit visit) {
  std::size_t begin = 0, count = 0;
  while (begin < text.size()) {
    if (count == max) return false;
    const LineCut cut = CutLine(text, begin);
    visit(text.substr(begin, cut.end - begin), text.substr(cut.end, cut.next - cut.end));
    ++count;
    begin = cut.next;
  }
  return true;
}

// The comma-separated fields of one line (quotes taken off, doubled quotes
// halved); false when a quote is not closed on the line.
bool CsvFields(std::string_view line, std::vector<std::string>* fields) {
  fields->assign(1, std::string());
  std::size_t i = 0;
  while (i < line.size()) {
    std::string& f = fields->back();
    if (f.empty() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            f += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        f += line[i++];
      }
      while (i < line.size() && line[i] != ',') f += line[i++];
      continue;
    }
    if (line[i] == ',') {
      fields->emplace_back();
    } else {
      f += line[i];
    }
    ++i;
  }
  return true;
}

// A line the format's recognition takes for comma-separated: no TAB, and 5
// to 7 comma-separated fields. fix writes none, so that fix of its result
// does not convert it again.
bool ReadsAsCommaSeparated(std::string_view line) {
  std::vector<std::string> fields;
  return line.find('\t') == std::string_view::npos && CsvFields(line, &fields) &&
         fields.size() >= 5 && fields.size() <= 7;
}

// Whether a field names a column: a word (letters first, no digit).
bool IsColumnName(std::string_view f) {
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  if (f.empty()) return false;
  auto first = static_cast<unsigned char>(f[0]);
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first >= 0x80))
    return false;
  for (char c : f)
    if (IsDigit(c) || c == '\t') return false;
  return f.size() <= 40;
}

// Whether a field holds a word that names a listings column, in any case.
bool NamesColumn(std::string_view field) {
  static const char* const kWords[] = {
      "date",  "time",      "start",   "duration",    "length",   "minutes", "channel",
      "title", "programme", "program", "description", "subtitle", "episode", "category",
      "genre", "flags",     "name",    "day",         "hour",     "end",     "info"};
  std::string lower;
  for (char c : field) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* word : kWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// A first line of column names: its first three fields are words, two of
// them a listings column's name ("Date", "Start time", "Duration").
bool IsHeaderRow(std::string_view text) {
  // Column names make a short line: a long one is no header row, and is not
  // copied and split whole to find out (a line of 100 MB of commas).
  constexpr std::size_t kLongestHeaderRow = 4096;
  if (text.size() > kLongestHeaderRow) return false;
  // As fix leaves the line: its NUL bytes go.
  std::string line(text);
  line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
  std::vector<std::string> fields;
  if (line.find('\t') != std::string_view::npos) {
    const LineFields cells = CutLineFields(line);
    for (std::size_t k = 0; k < cells.count && k < 3; ++k) fields.emplace_back(cells.Cell(line, k));
  } else if (!CsvFields(line, &fields)) {
    return false;
  }
  if (fields.size() < 3) return false;
  std::size_t names = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!IsColumnName(fields[k])) return false;
    names += NamesColumn(fields[k]);
  }
  return names >= 2;
}

// Every byte-order mark at the start goes, as fix removes them.
std::string_view WithoutBom(std::string_view text) {
  while (text.compare(0, 3, kUtf8Bom) == 0) text.remove_prefix(3);
  return text;
}

// The first line with text (not blank once its NUL bytes and a byte-order
// mark at the start go, as fix leaves it): [begin, end), where the next line
// starts, and how many lines come before it.
struct TextLine {
  std::size_t begin = 0, end = 0, next = 0, before = 0;
  bool found = false;
};

TextLine FirstTextLine(std::string_view text) {
  TextLine t;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const LineCut cut = CutLine(text, pos);
    const std::size_t end = cut.end, next = cut.next;
    // Blank as fix leaves it: without NUL bytes, and (no text before it)
    // without byte-order marks; looked at in place, whatever its length.
    std::size_t mark = 0;  // bytes of a mark matched
    bool blank = true;
    for (std::size_t k = pos; k < end && blank; ++k) {
      if (text[k] == '\0') continue;
      blank = text[k] == kUtf8Bom[mark];
      mark = (mark + 1) % 3;
    }
    if (!blank || mark != 0) {
      t.begin = pos, t.end = end, t.next = next, t.found = true;
      return t;
    }
    ++t.before;
    pos = next;
  }
  return t;
}

bool IsHeaderAt(std::string_view text, TextLine* line) {
  *line = FirstTextLine(text);
  return line->found && IsHeaderRow(WithoutBom(text.substr(line->begin, line->end - line->begin)));
}

// Where the text begins as fix leaves it: its first line with text, past
// the byte-order marks it begins with; *lines_before gets the lines before.
std::size_t TextStart(std::string_view text, std::size_t* lines_before = nullptr) {
  const TextLine line = FirstTextLine(text);
  std::size_t start = line.found ? line.begin : 0;
  while (text.compare(start, 3, kUtf8Bom) == 0) start += 3;
  if (lines_before != nullptr) *lines_before = line.found ? line.before : 0;
  return start;
}

Utf16 Utf16Pattern(std::string_view prefix) {
  std::size_t le = 0, be = 0, pairs = 0;
  for (std::size_t i = 0; i + 1 < prefix.size() && pairs < 256; i += 2, ++pairs) {
    bool a = prefix[i] == '\0', b = prefix[i + 1] == '\0';
    le += !a && b;
    be += a && !b;
  }
  // NULs in every other byte: nothing else is text of the host's kind.
  if (pairs >= 4 && le * 10 >= pairs * 9) return Utf16::kLittleEndian;
  if (pairs >= 4 && be * 10 >= pairs * 9) return Utf16::kBigEndian;
  return Utf16::kNone;
}

}  // namespace

FileFormat RecogniseFormat(std::string_view prefix, bool whole) {
  FileFormat format;
  // What fix drops before the text (blank lines, UTF-8 byte-order marks and,
  // before a UTF-16 one, NUL bytes) does not hide UTF-16 after it.
  std::size_t begin = 0;
  while (begin < prefix.size()) {
    if (prefix[begin] == '\r' || prefix[begin] == '\n') {
      ++begin;
    } else if (prefix.compare(begin, 3, kUtf8Bom) == 0) {
      begin += 3;
    } else {
      break;
    }
  }
  // The first two bytes that are not NUL (fix drops NUL bytes), past blank
  // lines and byte-order marks in any order.
  std::size_t mark = 0, second = 0;
  for (;;) {
    if (mark < prefix.size() &&
        (prefix[mark] == '\0' || prefix[mark] == '\r' || prefix[mark] == '\n')) {
      ++mark;
    } else if (prefix.compare(mark, 3, kUtf8Bom) == 0) {
      mark += 3;
    } else {
      break;
    }
  }
  second = mark + 1;
  while (second < prefix.size() && prefix[second] == '\0') ++second;
  const char b0 = mark < prefix.size() ? prefix[mark] : '\0';
  const char b1 = second < prefix.size() ? prefix[second] : '\0';
  // A byte-order mark only with the text after it to show for it.
  if (((b0 == '\xFF' && b1 == '\xFE') || (b0 == '\xFE' && b1 == '\xFF')) &&
      ReadsAsUtf16(prefix.substr(std::min(second + 1, prefix.size())), b0 == '\xFE', whole)) {
    format.utf16 = b0 == '\xFF' ? Utf16::kLittleEndian : Utf16::kBigEndian;
    format.utf16_bom = true;
    format.utf16_text = second + 1;
    begin = mark;
  } else if (!HostReadsListingLine(prefix.substr(begin))) {
    format.utf16 = Utf16Pattern(prefix.substr(begin));
  }
  if (format.utf16 != Utf16::kNone) {
    format.utf16_begin = begin;
    if (!format.utf16_bom) format.utf16_text = begin;
    return format;
  }

  const std::string_view text = WithoutBom(prefix);
  // The byte-order marks that begin the text after blank lines go, as fix
  // leaves them.
  const std::size_t start = TextStart(text);
  std::vector<std::string> fields;
  std::size_t looked = 0, comma = 0;
  bool first = true;
  // Every line of the prefix: blank ones, which fix drops, are not counted.
  EachLine(text, kFormatPrefix, [&](std::string_view line, std::string_view end) {
    // The prefix's last line may be cut short.
    if (end.empty() && !whole) return;
    const auto at = static_cast<std::size_t>(line.data() - text.data());
    if (at < start && start < at + line.size()) line.remove_prefix(start - at);
    if (first) {
      first = false;
      if (IsHeaderRow(line)) {
        format.header_row = true;
        format.header = std::string(line);
        return;
      }
    }
    // Blank as fix leaves it: without its NUL bytes; a line before the
    // text's first (NUL bytes and byte-order marks only) goes.
    if (at + line.size() < start || line.find_first_not_of('\0') == std::string_view::npos ||
        looked == kFormatLines)
      return;
    ++looked;
    if (line.find('\t') == std::string_view::npos && CsvFields(line, &fields) &&
        fields.size() >= 5 && fields.size() <= 7) {
      if (comma++ == 0) format.comma_fields = fields.size();
    }
  });
  format.comma_lines = looked;
  format.comma_separated = looked > 0 && comma == looked;
  return format;
}

std::string Utf16Name(const FileFormat& format) {
  std::string name =
      format.utf16 == Utf16::kBigEndian ? "UTF-16 big-endian" : "UTF-16 little-endian";
  name += format.utf16_bom ? " text with a byte-order mark" : " text without a byte-order mark";
  return name;
}

std::string Utf16ToCp1252(std::string_view bytes, bool big_endian,
                          std::vector<FormatReport>* reports) {
  std::string out, line, utf8;
  out.reserve(bytes.size() / 2);
  std::size_t number = 1;
  char32_t missing = 0;
  bool unpaired = false, pending_cr = false;
  auto unit = [&](std::size_t i) {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  auto end_line = [&]() {
    if (missing != 0 || unpaired) {
      char text[128];
      if (unpaired) {
        std::snprintf(text, sizeof text,
                      "an unpaired UTF-16 surrogate, written U+FFFD; the line is written in UTF-8");
      } else {
        std::snprintf(text, sizeof text,
                      "U+%04X has no byte in Windows-1252; the line is written in UTF-8",
                      static_cast<unsigned>(missing));
      }
      reports->push_back({number, false, text});
      out += utf8;
    } else {
      out += line;
    }
    line.clear();
    utf8.clear();
    missing = 0;
    unpaired = false;
  };
  std::size_t i = 0;
  if (bytes.size() >= 2 && unit(0) == 0xFEFF) i = 2;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      unpaired = true;
      c = 0xFFFD;
    }
    if (pending_cr && c != '\n') {
      end_line();
      ++number;
    }
    pending_cr = false;
    int byte = Cp1252Byte(c);
    if (byte < 0) {
      if (missing == 0 && c != 0xFFFD) missing = c;
    } else {
      line += static_cast<char>(byte);
    }
    AppendUtf8(utf8, c);
    if (c == '\n') {
      end_line();
      ++number;
    } else if (c == '\r') {
      pending_cr = true;
    }
  }
  end_line();
  if (i < bytes.size()) {
    reports->push_back({number, false, "an odd last byte is not UTF-16; it is kept as it is"});
    out += bytes[i];
  }
  return out;
}

namespace {

// Where CsvToTsv reads: the offset and the input line it is on.
struct CsvCursor {
  std::string_view text;
  std::size_t pos = 0, line = 1;
  bool More() const { return pos < text.size(); }
  bool At(std::size_t k, char c) const { return k < text.size() && text[k] == c; }
};

// One record read: its fields joined by TABs, with its line end apart, and
// the first reason it cannot stand as a TAB-separated line.
struct CsvRecord {
  std::string tsv;
  std::string_view ending;
  std::size_t fields = 1, refused_field = 0;
  const char* refused_why = nullptr;
  bool has_tab = false;

  // Keeps the buffer: one for the whole text.
  void Reset() {
    tsv.clear();
    ending = {};
    fields = 1, refused_field = 0;
    refused_why = nullptr;
    has_tab = false;
  }
  void Refuse(const char* why) {
    if (refused_why == nullptr) refused_why = why, refused_field = fields;
  }
};

constexpr char kHoldsTab[] = "holds a TAB, which a TAB-separated line cannot hold";

// A field's text in double quotes, from the opening quote past the closing
// one; doubled quotes halved, line breaks inside counted as lines.
void ReadQuotedText(CsvCursor* at, CsvRecord* record) {
  const std::string_view text = at->text;
  ++at->pos;
  while (at->More()) {
    const char c = text[at->pos];
    if (c == '"') {
      if (at->At(at->pos + 1, '"')) {
        record->tsv += '"';
        at->pos += 2;
        continue;
      }
      ++at->pos;
      return;
    }
    if (c == '\t') record->Refuse(kHoldsTab);
    if (c == '\n' || (c == '\r' && !at->At(at->pos + 1, '\n'))) ++at->line;
    if (c == '\n' || c == '\r')
      record->Refuse("holds a line break, which a TAB-separated line cannot hold");
    record->tsv += c;
    ++at->pos;
  }
  record->Refuse("opens a quote that is never closed");
}

// The rest of a field, up to the comma or line end after it.
void ReadBareText(CsvCursor* at, CsvRecord* record) {
  const std::string_view text = at->text;
  while (at->More() && text[at->pos] != ',' && text[at->pos] != '\n' && text[at->pos] != '\r') {
    if (text[at->pos] == '\t') {
      record->has_tab = true;
      record->Refuse(kHoldsTab);
    }
    record->tsv += text[at->pos++];
  }
}

// A text a TAB file would take as a quoted cell cannot stand in one.
void RefuseQuotedLooking(std::size_t field_start, CsvRecord* record) {
  const std::string_view field = std::string_view(record->tsv).substr(field_start);
  if (std::string again; record->refused_why == nullptr && !field.empty() && field[0] == '"' &&
                         UnquoteCell(field, &again))
    record->Refuse("reads as a quoted cell once TAB-separated");
}

// Past the comma after a field (true), or past the record's line end.
bool NextField(CsvCursor* at, CsvRecord* record) {
  const std::string_view text = at->text;
  if (at->At(at->pos, ',')) {
    record->tsv += '\t';
    ++record->fields;
    ++at->pos;
    return true;
  }
  std::size_t after = at->pos;
  if (after < text.size()) after += text[after] == '\r' && at->At(after + 1, '\n') ? 2 : 1;
  record->ending = text.substr(at->pos, after - at->pos);
  if (after > at->pos) ++at->line;
  at->pos = after;
  return false;
}

void ReadCsvRecord(CsvCursor* at, CsvRecord* record) {
  record->Reset();
  do {
    const std::size_t field_start = record->tsv.size();
    if (at->At(at->pos, '"')) ReadQuotedText(at, record);
    ReadBareText(at, record);
    RefuseQuotedLooking(field_start, record);
  } while (NextField(at, record));
}

// The record as TAB-separated, or, refused, its bytes as they are and why.
void WriteCsvRecord(CsvRecord& record, std::string_view bytes, std::size_t line, std::string* out,
                    std::vector<FormatReport>* reports, CsvStats* stats) {
  // One field that reads as comma-separated once its quotes are gone.
  if (record.fields == 1 && ReadsAsCommaSeparated(record.tsv))
    record.Refuse("reads as comma-separated once its quotes are gone");
  // Not a blank line, as fix leaves it: without its NUL bytes.
  if (bytes.substr(0, bytes.size() - record.ending.size()).find_first_not_of('\0') !=
      std::string_view::npos) {
    ++stats->lines;
    if (record.fields >= 5 && record.fields <= 7 && !record.has_tab &&
        record.refused_why == nullptr)
      ++stats->consistent;
  }
  if (record.refused_why != nullptr) {
    ++stats->refused;
    out->append(bytes);
    reports->push_back({line, false,
                        "field " + std::to_string(record.refused_field) + " " + record.refused_why +
                            "; the record is left as it is"});
  } else {
    *out += record.tsv;
    *out += record.ending;
  }
}

}  // namespace

std::string CsvToTsv(std::string_view text, std::vector<FormatReport>* reports, CsvStats* stats) {
  std::string out;
  CsvToTsv(text, reports, stats, &out);
  return out;
}

void CsvToTsv(std::string_view text, std::vector<FormatReport>* reports, CsvStats* stats,
              std::string* out, const std::function<void(std::size_t)>& passed) {
  constexpr std::size_t kPassedStep = std::size_t{4} << 20;
  out->reserve(out->size() + text.size());
  CsvCursor at{text};
  CsvRecord record;
  std::size_t told = 0;
  while (at.More()) {
    const std::size_t record_start = at.pos, record_line = at.line;
    ReadCsvRecord(&at, &record);
    WriteCsvRecord(record, text.substr(record_start, at.pos - record_start), record_line, out,
                   reports, stats);
    if (passed && at.pos - told >= kPassedStep) passed(told = at.pos);
  }
}

namespace {

bool UnquoteOnce(std::string_view cell, std::string* unquoted) {
  cell = TrimSpaces(cell);
  if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"') return false;
  std::string text;
  for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
    if (cell[i] == '"') {
      if (i + 2 < cell.size() && cell[i + 1] == '"') {
        text += '"';
        ++i;
        continue;
      }
      return false;  // a lone quote: not a spreadsheet's quoting
    }
    text += cell[i];
  }
  unquoted->swap(text);
  return true;
}

}  // namespace

bool UnquoteCell(std::string_view cell, std::string* unquoted) {
  std::string text, again;
  if (!UnquoteOnce(cell, &text)) return false;
  // """a""" is the text "a" or a, and unquoted once it would be unquoted
  // again: such a cell is left alone.
  if (UnquoteOnce(text, &again)) return false;
  unquoted->swap(text);
  return true;
}

std::string UnquoteCells(std::string_view text, std::vector<FormatReport>* reports) {
  std::string out;
  out.reserve(text.size());
  std::size_t number = 0;
  std::string unquoted;
  // The line fix's result starts with, past what it drops: its byte-order
  // mark goes.
  const TextLine text_start = FirstTextLine(text);
  EachLine(text, static_cast<std::size_t>(-1), [&](std::string_view line, std::string_view end) {
    ++number;
    std::size_t begin = 0, count = 0;
    std::string first;
    for (;;) {
      const CellCut cut = CutCell(line, begin);
      const std::string_view cell =
          line.substr(cut.field.cell_begin, cut.field.cell_end - cut.field.cell_begin);
      // Looked at as fix leaves it: its NUL bytes go.
      std::string clean;
      std::string_view test = cell;
      if (cell.find('\0') != std::string_view::npos) {
        clean.assign(cell.data(), cell.size());
        clean.erase(std::remove(clean.begin(), clean.end(), '\0'), clean.end());
        test = clean;
      }
      if (begin == 0 && text_start.found &&
          static_cast<std::size_t>(line.data() - text.data()) == text_start.begin)
        test = WithoutBom(test);
      // A line's one cell that, unquoted, reads as comma-separated stays.
      if (test.find('"') != std::string_view::npos && UnquoteCell(test, &unquoted) &&
          !(cut.next == std::string_view::npos && begin == 0 && ReadsAsCommaSeparated(unquoted))) {
        if (count++ == 0) first = std::string(test);
        out += unquoted;
      } else {
        out += cell;
      }
      if (cut.next == std::string_view::npos) break;
      out += '\t';
      begin = cut.next;
    }
    out += end;
    if (count > 0)
      reports->push_back({number, true,
                          count == 1
                              ? "quoted cell " + Escaped(first) + " unquoted"
                              : std::to_string(count) + " quoted cells unquoted (the first " +
                                    Escaped(first) + ")"});
  });
  return out;
}

namespace {

FileFormat FormatOf(std::string_view text) {
  return RecogniseFormatOf(text.size(), [text](std::size_t k) { return text[k]; });
}

// The steps of ConvertFormat, each on the text as converted so far: the
// input itself until a step changes it.
class Converter {
 public:
  Converter(std::string_view bytes, Conversion* out, const std::function<void(std::size_t)>& passed)
      : out_(out), view_(bytes), passed_(passed), input_size_(bytes.size()) {}

  void ConvertUtf16(const FileFormat& f);
  // A UTF-16 text the steps before uncovered, then its header rows.
  void ConvertUncoveredUtf16();
  void RemoveEndOfFileBytes();
  void RemoveHeaderRows();
  void ConvertCsv(SourceFormat from);
  // A text the steps before made comma-separated throughout (a junk line
  // of quotes, unquoted, is blank), unless one was converted already.
  void ConvertUncoveredCsv(SourceFormat from) {
    if (from == SourceFormat::kAuto && !csv_) ConvertCsv(from);
  }
  void UnquoteQuotedCells();
  std::size_t size() const { return view_.size(); }

 private:
  void Take(std::string&& changed) {
    // The input's own bytes are read no more.
    if (!out_->converted && passed_) passed_(input_size_);
    out_->text.swap(changed);
    view_ = out_->text;
    out_->converted = true;
  }
  // A step's reports, its line numbers made the input's.
  void AddReports(std::vector<FormatReport>* reports, std::size_t lines_before) {
    for (FormatReport& r : *reports) r.line += lines_before;
    out_->reports.insert(out_->reports.end(), reports->begin(), reports->end());
  }

  Conversion* out_;
  std::string_view view_;
  const std::function<void(std::size_t)>& passed_;  // of the input's own bytes
  std::size_t input_size_;
  bool utf16_ = false;
  bool csv_ = false;  // comma-separated lines converted
};

void Converter::ConvertUtf16(const FileFormat& f) {
  if (f.utf16 == Utf16::kNone) return;
  utf16_ = true;
  out_->reports.push_back({0, true, Utf16Name(f) + " converted to Windows-1252"});
  // Blank lines before the text are bytes of their own; fix drops them.
  const std::string_view lead = view_.substr(0, f.utf16_begin);
  std::vector<FormatReport> reports;
  std::string converted(lead);
  // From the first code unit after the mark (and the NUL bytes inside it).
  converted += Utf16ToCp1252(view_.substr(std::min(f.utf16_text, view_.size())),
                             f.utf16 == Utf16::kBigEndian, &reports);
  AddReports(&reports, out_->header_lines + CountLineEnds(lead, 0, lead.size()));
  Take(std::move(converted));
}

void Converter::ConvertUncoveredUtf16() {
  if (utf16_) return;
  ConvertUtf16(FormatOf(view_));
  if (utf16_) RemoveHeaderRows();
}

// A DOS end-of-file byte ends the text (NUL bytes after it, which fix
// drops, do not hide it).
void Converter::RemoveEndOfFileBytes() {
  std::size_t tail = view_.size();
  while (tail > 0 && (view_[tail - 1] == '\x1A' || view_[tail - 1] == '\0')) --tail;
  const std::size_t marks = static_cast<std::size_t>(
      std::count(view_.begin() + static_cast<std::ptrdiff_t>(tail), view_.end(), '\x1A'));
  if (marks == 0) return;
  std::size_t line = 1;
  for (char c : view_) line += c == '\n';
  out_->reports.push_back(
      {line, true,
       marks == 1 ? "end-of-file byte 0x1A removed" : "end-of-file bytes 0x1A removed"});
  std::string kept(view_);
  kept.erase(std::remove(kept.begin() + static_cast<std::ptrdiff_t>(tail), kept.end(), '\x1A'),
             kept.end());
  Take(std::move(kept));
}

// Every header row at the start (some programs write two, some put blank
// lines first), so that fix of the result finds none.
void Converter::RemoveHeaderRows() {
  TextLine line;
  while (IsHeaderAt(view_, &line)) {
    std::string first(WithoutBom(view_.substr(line.begin, line.end - line.begin)));
    for (std::size_t at = first.find('\t'); at != std::string::npos; at = first.find('\t', at + 2))
      first.replace(at, 1, "\\t");
    out_->header_lines += line.before + 1;
    out_->reports.push_back(
        {out_->header_lines, true, "header row \"" + Escaped(first) + "\" removed"});
    Take(std::string(view_.substr(line.next)));
  }
}

// Without --from csv, only a file that is comma-separated throughout; a
// file whose first lines are not is not read twice to find out.
void Converter::ConvertCsv(SourceFormat from) {
  const bool forced = from == SourceFormat::kCsv;
  if (!forced && !(from == SourceFormat::kAuto && FormatOf(view_).comma_separated)) return;
  std::vector<FormatReport> reports;
  CsvStats stats;
  // Blank lines and byte-order marks before the text, which fix drops, are
  // kept as they are: a mark is no part of the first field.
  std::size_t lines_before = 0;
  const std::size_t start = TextStart(view_, &lines_before);
  std::string tsv(view_.substr(0, start));
  // Of the input's own bytes, what is passed is told.
  std::function<void(std::size_t)> passed;
  if (!out_->converted && passed_)
    passed = [this, start](std::size_t end) { passed_(start + end); };
  CsvToTsv(view_.substr(start), &reports, &stats, &tsv, passed);
  if (!forced && !(stats.consistent > 0 && stats.consistent >= stats.lines)) return;
  out_->reports.push_back({0, true, "comma-separated lines converted to TAB-separated"});
  AddReports(&reports, out_->header_lines + lines_before);
  Take(std::move(tsv));
  csv_ = true;
  RemoveHeaderRows();
}

// Spreadsheets quote a TAB file's cells that hold a quote. A CSV file's
// quotes are gone by now: no cell it gave reads as quoted (CsvToTsv keeps
// such a record as it is), so this changes only the lines it kept.
void Converter::UnquoteQuotedCells() {
  if (view_.find('"') == std::string_view::npos) return;
  std::vector<FormatReport> reports;
  std::string unquoted = UnquoteCells(view_, &reports);
  if (reports.empty()) return;
  AddReports(&reports, out_->header_lines);
  Take(std::move(unquoted));
  RemoveHeaderRows();  // a header of quoted names
}

}  // namespace

void ConvertFormat(std::string_view bytes, SourceFormat from, Conversion* out,
                   const std::function<void(std::size_t)>& passed) {
  out->reports.clear();
  out->header_lines = 0;
  out->converted = false;
  Converter steps(bytes, out, passed);
  steps.ConvertUtf16(FormatOf(bytes));
  steps.RemoveEndOfFileBytes();
  steps.RemoveHeaderRows();
  // UTF-16 behind a header row in one byte a character.
  if (out->header_lines > 0) steps.ConvertUncoveredUtf16();
  steps.ConvertCsv(from);
  steps.UnquoteQuotedCells();
  // What the steps above uncovered (a quoted cell holding 0x1A at the end,
  // quotes inside quotes, a UTF-16 byte-order mark, comma-separated lines
  // behind a line of quotes): the steps again until
  // none changes the text, so that fix of the result finds nothing. Each
  // change makes the text shorter, so this ends.
  for (std::size_t before = std::string_view::npos; before != steps.size();) {
    before = steps.size();
    steps.RemoveEndOfFileBytes();
    steps.RemoveHeaderRows();
    steps.UnquoteQuotedCells();
    steps.ConvertUncoveredUtf16();
    steps.ConvertUncoveredCsv(from);
  }
  std::stable_sort(out->reports.begin(), out->reports.end(),
                   [](const FormatReport& a, const FormatReport& b) { return a.line < b.line; });
}

}  // namespace listings_cli
