#include "fix/fix_repair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "reading/lint.h"
#include "reading/written_values.h"

namespace listings_cli {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

struct Range {
  std::size_t begin, end;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A field's value: without the spaces around it, as the library trims.
Range Trim(const std::string& s, Range r) {
  while (r.begin < r.end && s[r.begin] == ' ') ++r.begin;
  while (r.end > r.begin && s[r.end - 1] == ' ') --r.end;
  return r;
}

// The first eight fields of a line (TAB-separated) and how many there are.
struct Fields {
  Range f[8];
  std::size_t count = 0;
};

Fields SplitFields(const std::string& content) {
  // A plain loop: the fields of a line are short, shorter than a call.
  Fields fields;
  const char* data = content.data();
  const std::size_t size = content.size();
  std::size_t begin = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\t') continue;
    if (fields.count < 8) fields.f[fields.count] = {begin, i};
    ++fields.count;
    begin = i + 1;
  }
  if (fields.count < 8) fields.f[fields.count] = {begin, size};
  ++fields.count;
  return fields;
}

// The library's number conversion: leading white space, a sign, digits;
// the value wraps in 32 bits.
std::uint32_t ConvertNumber(const std::string& s, Range r) {
  std::size_t i = r.begin;
  while (i < r.end && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < r.end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint32_t value = 0;
  for (; i < r.end && IsDigit(s[i]); ++i)
    value = value * 10u + static_cast<std::uint32_t>(s[i] - '0');
  return negative ? 0u - value : value;
}

std::string Quote(const std::string& s, Range r) {
  return "\"" + EscapeForMessage(s.substr(r.begin, r.end - r.begin)) + "\"";
}

const char* OrderName(DateOrder order) {
  switch (order) {
    case DateOrder::kMdy:
      return "month/day/year";
    case DateOrder::kYmd:
      return "year/month/day";
    case DateOrder::kDmy:
      break;
  }
  return "day/month/year";
}

// What the library makes of a line of seven fields (fewer: the missing ones
// empty): whether it reads a good record, and if not, why. An impossible calendar
// date is no error to the library; it is named in *doubt.
bool Validate(const std::string& c, const Fields& fields, std::string* why, std::string* doubt) {
  Range f[5];
  for (std::size_t i = 0; i < 5; ++i)
    f[i] = i < fields.count ? Trim(c, fields.f[i]) : Range{c.size(), c.size()};
  static const char* const kColumnNames[5] = {"date", "time", "duration", "text", "text"};
  for (int i = 0; i < 5; ++i) {
    if (f[i].begin == f[i].end) {
      *why = "column " + std::to_string(i + 1) + " (" + kColumnNames[i] + ") is empty";
      return false;
    }
  }
  if (f[1].end - f[1].begin < 3) {
    *why = "time " + Quote(c, f[1]) + " is shorter than three characters";
    return false;
  }
  Range pieces[3];
  int count = 0;
  for (std::size_t i = f[0].begin; i < f[0].end && count < 3;) {
    if (c[i] == '/') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < f[0].end && c[j] != '/') ++j;
    pieces[count++] = {i, j};
    i = j;
  }
  if (count < 3) {
    *why = "date " + Quote(c, f[0]) + " is not day/month/year";
    return false;
  }
  unsigned day = ConvertNumber(c, pieces[0]) & 0xFFFFu;
  unsigned month = ConvertNumber(c, pieces[1]) & 0xFFFFu;
  unsigned year = ConvertNumber(c, pieces[2]) & 0xFFFFu;
  if (month < 1 || month > 12) {
    *why = "month " + std::to_string(month) + " in " + Quote(c, f[0]) +
           "; dates are day/month/year (--date-order names another order)";
    return false;
  }
  if (year < 2001 || year > 2020) {
    *why = "year " + std::to_string(year) + " in " + Quote(c, f[0]) +
           " is outside 2001 to 2020, the years the host accepts";
    return false;
  }
  if (day < 1 || day > 31) {
    *why = "day " + std::to_string(day) + " in " + Quote(c, f[0]) + " is outside 1 to 31";
    return false;
  }
  if (ConvertNumber(c, f[2]) == 0) {
    *why = "duration " + Quote(c, f[2]) + " is read as zero";
    return false;
  }
  if (day > DaysInMonth(month, year)) {
    *doubt = "date " + Quote(c, f[0]) + " does not exist";
  }
  return true;
}

// How one line comes out of the repairs.
struct LineRepair {
  // Clears it for the next line, keeping what it has allocated.
  void Reset() {
    content.clear();
    fixes.clear();
    not_fixed.clear();
    blank = broken = good = false;
    time_set = date_set = converted = duration_set = false;
  }
  std::string content;  // without the line end
  bool blank = false;   // nothing left: the line is dropped
  bool broken = false;  // fewer than five or more than seven fields
  bool good = false;    // predicted to read as a good record
  std::vector<std::string> fixes;
  std::vector<std::string> not_fixed;
  bool time_set = false, date_set = false, converted = false, duration_set = false;
  std::uint16_t hour = 0, minute = 0, day = 0, month = 0, year = 0;
  std::int32_t duration = 0;
};

struct Context {
  std::string_view bytes;
  const FixSettings& settings;
  std::size_t first_nul_line;   // 0-based; lines.size() without a NUL
  std::size_t bytes_after_nul;  // text the host newly reads after the first NUL
};

// A time H:MM or HH:MM of a real time of day, as HHMM.
bool RepairTime(std::string& c, Range field, LineRepair* r) {
  Range t = Trim(c, field);
  std::size_t n = t.end - t.begin;
  const void* found = std::memchr(c.data() + t.begin, ':', n);
  if (found == nullptr) return false;
  std::size_t colon = static_cast<std::size_t>(static_cast<const char*>(found) - c.data());
  std::size_t hour_digits = colon - t.begin;
  if ((hour_digits != 1 && hour_digits != 2) || n != hour_digits + 3) return false;
  for (std::size_t i = t.begin; i < t.end; ++i)
    if (i != colon && !IsDigit(c[i])) return false;
  unsigned hour = 0;
  for (std::size_t i = t.begin; i < colon; ++i)
    hour = hour * 10 + static_cast<unsigned>(c[i] - '0');
  unsigned minute = static_cast<unsigned>((c[colon + 1] - '0') * 10 + (c[colon + 2] - '0'));
  if (hour > 23 || minute > 59) {
    r->not_fixed.push_back("time " + Quote(c, t) + " is not a time of day");
    return false;
  }
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02u%02u", hour, minute);
  r->fixes.push_back("time " + Quote(c, t) + " written " + hhmm);
  c.replace(t.begin, n, hhmm);
  r->time_set = true;
  r->hour = static_cast<std::uint16_t>(hour);
  r->minute = static_cast<std::uint16_t>(minute);
  return true;
}

// A date in the order the person named, rewritten day/month/year.
void RepairDateOrder(std::string& c, Range field, DateOrder order, LineRepair* r) {
  Range d = Trim(c, field);
  Range p[3];
  int count = 0;
  std::size_t i = d.begin;
  bool shape = d.begin < d.end;
  while (shape && count < 3) {
    std::size_t j = i;
    while (j < d.end && IsDigit(c[j])) ++j;
    if (j == i || j - i > 4) shape = false;
    p[count++] = {i, j};
    if (count < 3) {
      if (j >= d.end || c[j] != '/') shape = false;
      i = j + 1;
    } else if (j != d.end) {
      shape = false;
    }
  }
  if (!shape) {
    r->not_fixed.push_back("date " + Quote(c, d) + " is not three numbers " + OrderName(order));
    return;
  }
  Range dp, mp, yp;
  if (order == DateOrder::kMdy) {
    mp = p[0], dp = p[1], yp = p[2];
  } else {
    yp = p[0], mp = p[1], dp = p[2];
  }
  unsigned day = ConvertNumber(c, dp), month = ConvertNumber(c, mp), year = ConvertNumber(c, yp);
  std::string as_read = Quote(c, d) + " (" + OrderName(order) + ")";
  if (month < 1 || month > 12) {
    r->not_fixed.push_back("month " + std::to_string(month) + " in " + as_read);
    return;
  }
  if (year < 2001 || year > 2020) {
    r->not_fixed.push_back("year " + std::to_string(year) + " in " + as_read +
                           " is outside 2001 to 2020, the years the host accepts");
    return;
  }
  if (day < 1 || day > DaysInMonth(month, year)) {
    r->not_fixed.push_back("date " + as_read + " does not exist");
    return;
  }
  std::string written = c.substr(dp.begin, dp.end - dp.begin) + "/" +
                        c.substr(mp.begin, mp.end - mp.begin) + "/" +
                        c.substr(yp.begin, yp.end - yp.begin);
  r->date_set = true;
  r->day = static_cast<std::uint16_t>(day);
  r->month = static_cast<std::uint16_t>(month);
  r->year = static_cast<std::uint16_t>(year);
  if (written == c.substr(d.begin, d.end - d.begin)) return;
  r->fixes.push_back("date " + as_read + " written " + written);
  c.replace(d.begin, d.end - d.begin, written);
}

// Dates, times and durations written as people write them, in the digits
// the host reads as meant.
bool RepairValuesAsWritten(LineRepair* r) {
  ValueRepairs values;
  RepairWrittenValues(&r->content, &values);
  for (int k = 0; k < values.count; ++k) {
    const ValueRepair& v = values.items[k];
    r->fixes.push_back(v.report);
    const Meaning& m = v.meaning;
    switch (v.column) {
      case ValueColumn::kDate:
        r->date_set = true;
        r->day = static_cast<std::uint16_t>(m.day);
        r->month = static_cast<std::uint16_t>(m.month);
        r->year = static_cast<std::uint16_t>(m.year);
        break;
      case ValueColumn::kTime:
        r->time_set = true;
        r->hour = static_cast<std::uint16_t>(m.hour);
        r->minute = static_cast<std::uint16_t>(m.minute);
        break;
      case ValueColumn::kDuration:
        r->duration_set = true;
        r->duration = m.minutes;
        break;
    }
  }
  return values.count > 0;
}

std::string PluralBytes(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// Every repair of the line with index `index`; `at_start` when nothing is
// written before it, `keep_structure` to leave its field count alone (the
// lines after it are read as they are).
void RepairLine(const Context& cx, const FixLine& line, std::size_t index, bool at_start,
                bool keep_structure, LineRepair* out) {
  LineRepair& r = *out;
  r.Reset();
  r.content.assign(cx.bytes.data() + line.begin, line.end - line.begin);
  if (r.content.find('\0') != std::string::npos) {
    std::string kept;
    for (char ch : r.content)
      if (ch != '\0') kept += ch;
    const std::size_t nuls = r.content.size() - kept.size();
    r.content.swap(kept);
    std::string text = (nuls == 1 ? "NUL byte" : std::to_string(nuls) + " NUL bytes") + " removed";
    if (index == cx.first_nul_line)
      text += "; the host now reads the " + PluralBytes(cx.bytes_after_nul) + " after " +
              (nuls == 1 ? "it" : "the first");
    r.fixes.push_back(text);
  }
  // A byte-order mark is one at the start of the result, where it would be
  // once the NUL bytes and blank lines before it are gone.
  std::size_t marks = 0;
  while (at_start && r.content.compare(marks, 3, kBom) == 0) marks += 3;
  if (marks > 0) {
    r.content.erase(0, marks);
    r.fixes.push_back(marks == 3 ? "UTF-8 byte-order mark removed"
                                 : "UTF-8 byte-order marks removed");
  }
  if (r.content.empty()) {
    r.blank = true;
    // Nothing after the last line end is no line.
    if (line.ending != LineEnd::kNone) r.fixes.push_back("blank line removed");
    return;
  }
  if (cx.settings.to_cp1252) {
    std::string converted;
    char32_t missing = 0;
    bool high = false;
    for (char ch : r.content) high = high || static_cast<unsigned char>(ch) >= 0x80;
    if (high) {
      if (Utf8ToCp1252(r.content, &converted, &missing)) {
        r.content.swap(converted);
        r.converted = true;
        r.fixes.push_back("UTF-8 text converted to Windows-1252");
      } else if (missing != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
        r.not_fixed.push_back(std::string(code) +
                              " has no byte in Windows-1252; the line stays in UTF-8");
      }
      // Not UTF-8: taken to be Windows-1252 already.
    }
  }
  Fields fields = SplitFields(r.content);
  std::size_t count = fields.count;
  if (count < 5 || count > 7) {
    r.broken = true;
    r.not_fixed.insert(r.not_fixed.begin(), "line has " + std::to_string(count) +
                                                (count == 1 ? " field" : " fields") +
                                                "; only a line of 5 or 6 can be completed to 7");
    return;
  }
  if (count < 7 && !keep_structure) {
    // The last field now ends at the first added TAB; the added ones are empty.
    std::size_t end = r.content.size();
    r.content.append(7 - count, '\t');
    for (std::size_t k = count; k < 7; ++k)
      fields.f[k] = {end + 1 + (k - count), end + 1 + (k - count)};
    fields.count = 7;
    r.fixes.push_back(count == 5 ? "empty columns 6 and 7 restored" : "empty column 7 restored");
  }
  bool rewritten = RepairTime(r.content, fields.f[1], &r);
  rewritten = RepairValuesAsWritten(&r) || rewritten;
  bool date_reported = false;
  if (cx.settings.date_order != DateOrder::kDmy && !r.date_set) {
    std::size_t before = r.not_fixed.size(), fixes = r.fixes.size();
    RepairDateOrder(r.content, SplitFields(r.content).f[0], cx.settings.date_order, &r);
    date_reported = r.not_fixed.size() > before;
    rewritten = rewritten || r.fixes.size() > fixes;
  }
  if (rewritten) fields = SplitFields(r.content);
  // Six fields kept as they are are read whole only in CR LF text, where the
  // LF ends an empty seventh: judge them as that record.
  std::string why, doubt;
  r.good = Validate(r.content, fields, &why, &doubt);
  bool about_date = why.compare(0, 5, "date ") == 0 || why.compare(0, 6, "month ") == 0 ||
                    why.compare(0, 5, "year ") == 0 || why.compare(0, 4, "day ") == 0;
  if (!r.good && !(date_reported && about_date)) r.not_fixed.push_back(why);
  if (!doubt.empty() && !date_reported) r.not_fixed.push_back(doubt);
}

// Whether the line is blank once its NUL bytes are gone, and, when nothing is
// written before it (`at_start`), its byte-order marks.
bool BecomesBlank(std::string_view bytes, const FixLine& line, bool at_start) {
  if (line.end == line.begin) return true;
  const unsigned char first = static_cast<unsigned char>(bytes[line.begin]);
  if (first != 0 && !(at_start && first == 0xEF)) return false;
  std::string kept;
  for (std::size_t k = line.begin; k < line.end; ++k)
    if (bytes[k] != '\0') kept += bytes[k];
  std::size_t marks = 0;
  while (at_start && kept.compare(marks, 3, kBom) == 0) marks += 3;
  return marks == kept.size();
}

const char* EndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kNone:
      break;
  }
  return "";
}

}  // namespace

std::vector<FixLine> SplitLines(std::string_view bytes) {
  std::vector<FixLine> lines;
  lines.reserve(bytes.size() / 48 + 1);
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t begin = 0;
  while (begin < size) {
    const void* lf = std::memchr(data + begin, '\n', size - begin);
    std::size_t stop =
        lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    // Lone CRs end lines of their own before the LF.
    const void* cr;
    while ((cr = std::memchr(data + begin, '\r', stop - begin)) != nullptr) {
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
      if (at + 1 == stop && lf != nullptr) break;  // the CR of a CR LF
      lines.push_back({begin, at, LineEnd::kCr});
      begin = at + 1;
    }
    if (lf == nullptr) break;
    if (stop > begin && data[stop - 1] == '\r') {
      lines.push_back({begin, stop - 1, LineEnd::kCrLf});
    } else {
      lines.push_back({begin, stop, LineEnd::kLf});
    }
    begin = stop + 1;
  }
  if (begin < size || lines.empty()) lines.push_back({begin, size, LineEnd::kNone});
  return lines;
}

std::string EscapeForMessage(const std::string& text) {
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

bool IsWholeLine(std::size_t begin, std::size_t end, LineEnd ending, std::size_t start,
                 std::size_t after) {
  if (start != begin || end == begin) return false;
  switch (ending) {
    case LineEnd::kNone:
      return after == end;
    case LineEnd::kLf:
    case LineEnd::kCr:
      return after == end + 1;
    case LineEnd::kCrLf:
      // Seven fields end at the CR; six take the LF as an empty seventh.
      return after == end + 1 || after == end + 2;
  }
  return false;
}

std::uint64_t TextsDigest(const char* column4, const char* column5, const char* column6,
                          const char* column7) {
  // Multiply-xor over eight bytes at a time, each text closed by its length;
  // the last word of a text overlaps the one before it.
  constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = 0;
  for (const char* text : {column4, column5, column6, column7}) {
    const std::size_t n = std::strlen(text);
    std::uint64_t word = 0;
    if (n < 8) {
      std::memcpy(&word, text, n);
    } else {
      for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&word, text + i, 8);
        h = (h ^ word) * kPrime;
      }
      std::memcpy(&word, text + n - 8, 8);
    }
    h = (h ^ word ^ (static_cast<std::uint64_t>(n) << 56)) * kPrime;
    h ^= h >> 31;
  }
  return h;
}

bool Utf8ToCp1252(const std::string& text, std::string* out, char32_t* missing) {
  static const char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string result;
  result.reserve(text.size());
  *missing = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      result += text[i++];
      continue;
    }
    int more;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, c = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, c = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(more) >= n) return false;
    for (int k = 1; k <= more; ++k) {
      auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if (b < low || b > high) {
        *missing = 0;
        return false;
      }
      low = 0x80, high = 0xBF;
      c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(more) + 1;
    int byte = -1;
    if (c >= 0xA0 && c <= 0xFF) {
      byte = static_cast<int>(c);
    } else {
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c) byte = 0x80 + k;
    }
    if (byte < 0) {
      if (*missing == 0) *missing = c;
      continue;  // the rest must still be UTF-8 for the report to be true
    }
    result += static_cast<char>(byte);
  }
  if (*missing != 0) return false;
  out->swap(result);
  return true;
}

void RepairText(std::string_view bytes, const std::vector<FixLine>& all,
                const FixSettings& settings, InputReading* reading, const ReportSink& report,
                RepairedText* result) {
  const std::size_t n = all.size();
  std::vector<std::uint16_t>& flags = reading->lines;
  if (flags.size() < n) flags.resize(n, 0);

  // The first NUL byte, and how much text after it the host will now read.
  std::size_t first_nul = bytes.find('\0');
  std::size_t first_nul_line = n, after_nul = 0;
  if (first_nul != std::string::npos) {
    first_nul_line = static_cast<std::size_t>(
        std::upper_bound(all.begin(), all.end(), first_nul,
                         [](std::size_t o, const FixLine& l) { return o < l.begin; }) -
        all.begin() - 1);
    std::size_t later_nuls = 0;
    for (std::size_t i = first_nul + 1; i < bytes.size(); ++i) later_nuls += bytes[i] == '\0';
    after_nul = bytes.size() - first_nul - 1 - later_nuls;
  }
  Context cx{bytes, settings, first_nul_line, after_nul};

  // The line end to write: the file's most common one (the first seen wins a
  // tie), unless the person named one. Lines that are blank, or become blank
  // once their NUL bytes (and, before any text, byte-order marks) are gone,
  // do not count: the result has none of them, and fix of the result must
  // choose the same.
  std::size_t counts[4] = {0, 0, 0, 0};
  LineEnd order[3];
  int seen = 0;
  bool text_seen = false;
  for (const FixLine& line : all) {
    if (BecomesBlank(bytes, line, !text_seen)) continue;
    text_seen = true;
    if (line.ending == LineEnd::kNone) continue;
    int k = static_cast<int>(line.ending);
    if (counts[k]++ == 0) order[seen++] = line.ending;
  }
  LineEnd dominant = LineEnd::kNone;
  for (int i = 0; i < seen; ++i)
    if (dominant == LineEnd::kNone ||
        counts[static_cast<int>(order[i])] > counts[static_cast<int>(dominant)])
      dominant = order[i];
  LineEnd target = dominant;
  if (settings.line_ends == LineEndChoice::kCrLf) target = LineEnd::kCrLf;
  if (settings.line_ends == LineEndChoice::kLf) target = LineEnd::kLf;
  std::size_t forced_ends = 0;

  std::string& out = result->text;
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 16);
  result->line_start.assign(n + 1, 0);
  std::size_t kept_index = 0;
  std::vector<KeptRecord>& kept = reading->kept;

  auto emit_reports = [&](std::size_t i, const LineRepair& r) {
    for (const std::string& f : r.fixes) {
      report({i + 1, true, f});
      ++result->fixed;
    }
    for (const std::string& f : r.not_fixed) {
      report({i + 1, false, f});
      ++result->not_fixed;
    }
  };

  // Writes the repaired line i; its line end is kept as it is when `keep_end`.
  auto emit_repaired = [&](std::size_t i, LineRepair& r, bool keep_end) {
    result->line_start[i] = out.size();
    if (r.blank) {
      emit_reports(i, r);
      return;
    }
    LineEnd end = all[i].ending;
    if (end != LineEnd::kNone && end != target) {
      if (keep_end) {
        if (end != dominant)
          r.not_fixed.push_back(std::string("line end ") + LineEndName(end) +
                                " kept: the lines after it are left as they are");
      } else {
        if (end != dominant) {
          r.fixes.push_back(std::string("line end ") + LineEndName(end) + " written " +
                            LineEndName(target));
        } else {
          ++forced_ends;
        }
        end = target;
      }
    }
    emit_reports(i, r);
    out += r.content;
    out += EndBytes(end);
    if (kept_index < kept.size() && kept[kept_index].line == i) {
      RecordValues& v = kept[kept_index].values;
      if (r.time_set) v.hour = r.hour, v.minute = r.minute;
      if (r.date_set) v.day = r.day, v.month = r.month, v.year = r.year;
      if (r.duration_set) v.duration = r.duration;
      if (r.converted) v.texts = v.texts_cp1252;
      ++kept_index;
    }
  };

  // The common case: a good record read from its whole line that needs no
  // repair but perhaps its line end. Written as it is, without a look at its
  // fields beyond the time (its date is the one the library read).
  auto Untouched = [&](std::size_t i, bool keep_end) {
    if (!(flags[i] & InputReading::kWholeGood) || (flags[i] & InputReading::kSixFields) ||
        out.empty() || settings.to_cp1252 || settings.date_order != DateOrder::kDmy ||
        kept_index >= kept.size() || kept[kept_index].line != i)
      return false;
    const RecordValues& v = kept[kept_index].values;
    if (v.day > DaysInMonth(v.month, v.year)) return false;  // reported
    const FixLine& l = all[i];
    const char* data = bytes.data();
    const void* tab1 = std::memchr(data + l.begin, '\t', l.end - l.begin);
    if (tab1 == nullptr) return false;
    const char* time = static_cast<const char*>(tab1) + 1;
    const void* tab2 = std::memchr(time, '\t', static_cast<std::size_t>(data + l.end - time));
    if (tab2 == nullptr ||
        std::memchr(time, ':', static_cast<std::size_t>(static_cast<const char*>(tab2) - time)))
      return false;
    if (!TimeAndDurationPlain(std::string_view(data + l.begin, l.end - l.begin))) return false;
    LineEnd end = l.ending;
    if (end != LineEnd::kNone && end != target && (keep_end || end != dominant)) return false;
    result->line_start[i] = out.size();
    if (end != target && end != LineEnd::kNone) {
      ++forced_ends;
      end = target;
    }
    out.append(data + l.begin, l.end - l.begin);
    out += EndBytes(end);
    ++kept_index;
    return true;
  };

  // Copies line i as it is, naming what was held back and why.
  auto emit_verbatim = [&](std::size_t i, const LineRepair& r, const std::string& why) {
    result->line_start[i] = out.size();
    std::size_t end = i + 1 < n ? all[i + 1].begin : bytes.size();
    out.append(bytes.data() + all[i].begin, end - all[i].begin);
    if (r.broken) {
      report({i + 1, false, r.not_fixed.front()});
      ++result->not_fixed;
    }
    std::string held;
    for (const std::string& f : r.fixes) held += (held.empty() ? "" : "; ") + f;
    if (all[i].ending != LineEnd::kNone && all[i].ending != target && all[i].ending != dominant)
      held += (held.empty() ? std::string() : "; ") + "line end " + LineEndName(all[i].ending) +
              " written " + LineEndName(target);
    if (!held.empty()) {
      report({i + 1, false, "left as it is (" + held + "): " + why});
      ++result->not_fixed;
    }
  };

  // A run of lines not read whole [g0, g1): repaired when every line in it
  // can be, and the repair reads at least as many good records from it.
  struct Gap {
    std::size_t end;
    bool repair;
    std::size_t broken_line;  // 1-based, 0 when none
  };
  LineRepair line, planned;  // reused from line to line
  auto plan_gap = [&](std::size_t g0, bool at_start) {
    Gap gap{g0, true, 0};
    std::size_t before = 0, after = 0;
    while (gap.end < n && !(flags[gap.end] & InputReading::kWhole)) {
      before += flags[gap.end] & InputReading::kCountMask;
      LineRepair& r = planned;
      RepairLine(cx, all[gap.end], gap.end, at_start, false, &r);
      at_start = at_start && r.blank;
      if (r.broken && gap.broken_line == 0) gap.broken_line = gap.end + 1;
      if (r.good) ++after;
      ++gap.end;
    }
    gap.repair = gap.broken_line == 0 && after >= before;
    return gap;
  };

  std::string held_text;
  std::size_t i = 0;
  Gap next{0, true, 0};
  bool next_planned = false;
  while (i < n) {
    if (flags[i] & InputReading::kWhole) {
      bool next_held = false;
      if (i + 1 < n && !(flags[i + 1] & InputReading::kWhole)) {
        // The gap starts the result when this line is dropped as blank.
        next = plan_gap(i + 1, out.empty() && BecomesBlank(bytes, all[i], true));
        next_planned = true;
        next_held = !next.repair;
      }
      if (Untouched(i, next_held)) {
        ++i;
        continue;
      }
      LineRepair& r = line;
      RepairLine(cx, all[i], i, out.empty(), next_held, &r);
      if (next_held && r.content.size() > 0 && SplitFields(r.content).count == 6) {
        r.not_fixed.push_back(
            "empty column 7 not restored: the lines after it are left as they are");
      }
      emit_repaired(i, r, next_held);
      ++i;
      continue;
    }
    Gap gap = next_planned ? next : plan_gap(i, out.empty());
    next_planned = false;
    if (gap.repair) {
      for (; i < gap.end; ++i) {
        RepairLine(cx, all[i], i, out.empty(), false, &line);
        emit_repaired(i, line, false);
      }
    } else {
      held_text = gap.broken_line != 0
                      ? "line " + std::to_string(gap.broken_line) +
                            " cannot be repaired, and the records read around it depend on "
                            "these lines as they are"
                      : "the records read from these lines as they are would be lost";
      for (; i < gap.end; ++i) {
        RepairLine(cx, all[i], i, out.empty(), false, &line);
        emit_verbatim(i, line, held_text);
      }
    }
  }
  result->line_start[n] = out.size();
  if (forced_ends > 0) {
    report({0, true,
            std::to_string(forced_ends) + (forced_ends == 1 ? " line end" : " line ends") +
                " written " + LineEndName(target)});
    ++result->fixed;
  }
}

}  // namespace listings_cli
