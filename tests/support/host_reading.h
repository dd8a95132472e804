// What a host reads from a file through the library's exported calls, and
// the safety rule of `listings fix` asserted on it: every good record read
// before fix is read after it, unchanged but for what fix changes on purpose.
// Header-only: the tests and the fix fuzz target each link their own copy of
// the library.
#ifndef LISTINGS_TESTS_SUPPORT_HOST_READING_H
#define LISTINGS_TESTS_SUPPORT_HOST_READING_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "listings.h"

namespace listings_test {

// A good record as the host has it: its date, its time and duration, and
// its four texts (columns 4 to 7) as Windows-1252 bytes.
struct HostRecord {
  std::string date, rest;
  std::string texts[4];
  std::size_t first_line = 0, last_line = 0;  // 1-based physical lines it spans
};

// The 1-based physical line of byte `at` of `bytes` (LF, CR LF and a lone
// CR each end one), counted on from `line` at byte `from`.
inline std::size_t LineAt(const std::string& bytes, std::size_t from, std::size_t at,
                          std::size_t line) {
  for (std::size_t k = from; k < at && k < bytes.size(); ++k)
    line +=
        bytes[k] == '\n' || (bytes[k] == '\r' && (k + 1 == bytes.size() || bytes[k + 1] != '\n'));
  return line;
}

// The good records the library gives for the file at `path`, whose bytes
// are `bytes`, in order.
inline std::vector<HostRecord> HostReads(const std::string& path, const std::string& bytes) {
  std::vector<HostRecord> records;
  if (ListingsOpenFileA(path.c_str()) != 1) return records;
  std::size_t counted = 0, line = 1;
  for (;;) {
    ListingsRecord r{};
    r.size = sizeof r;
    // A read call passes line breaks before the record's first field.
    std::size_t start = static_cast<std::size_t>(ListingsGetCurrentPosition());
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
    const bool good = ListingsReadRecordA(&r) == 1;
    const std::size_t end = static_cast<std::size_t>(ListingsGetCurrentPosition());
    if (good) {
      HostRecord h;
      h.first_line = line = LineAt(bytes, counted, start, line);
      counted = start;
      h.last_line = LineAt(bytes, start, end > start ? end - 1 : start, line);
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%u/%u/%u", r.start.wDay, r.start.wMonth, r.start.wYear);
      h.date = buffer;
      std::snprintf(buffer, sizeof buffer, "%u:%u %ld", r.start.wHour, r.start.wMinute,
                    static_cast<long>(r.duration));
      h.rest = buffer;
      const char* texts[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
      for (int i = 0; i < 4; ++i) h.texts[i] = texts[i];
      records.push_back(h);
    } else if (*ListingsGetLastErrorStringA() == '\0' ||
               static_cast<std::size_t>(ListingsGetCurrentPosition()) >= bytes.size()) {
      break;
    }
  }
  ListingsCloseFile();
  return records;
}

// A text as a spreadsheet's quoting leaves it once unquoted: "a""b" is a"b.
inline std::string Unquoted(const std::string& text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '"') {
      if (i + 2 >= text.size() || text[i + 1] != '"') return text;
      ++i;
    }
    out += text[i];
  }
  return out;
}

// What fix may change on purpose in a good record.
struct PurposefulRepairs {
  // The lines fix reports a repair on: a record spanning one may change.
  std::vector<std::size_t> repaired_lines;
  // Each text as fix converts it from UTF-8 to Windows-1252 (--to-cp1252);
  // null when fix converts none.
  std::string (*to_cp1252)(const std::string&) = nullptr;
  bool dates = false;  // --date-order other than day/month/year: the date
};

// The lines of fix's reports `FILE:LINE: fixed: ...` in `reports`: a
// report's own words follow the first ": " of its line (a Windows path has
// a colon of its own), so ": fixed: " inside a quoted value ("3:9: fixed:
// 9") is not taken for one.
inline std::vector<std::size_t> RepairedLines(const std::string& reports) {
  static const std::string kFixed = ": fixed: ";
  std::vector<std::size_t> lines;
  for (std::size_t begin = 0; begin < reports.size();) {
    std::size_t end = reports.find('\n', begin);
    if (end == std::string::npos) end = reports.size();
    const std::size_t words = reports.find(": ", begin);
    if (words < end && reports.compare(words, kFixed.size(), kFixed) == 0) {
      std::size_t digits = words;
      while (digits > begin && reports[digits - 1] >= '0' && reports[digits - 1] <= '9') --digits;
      if (digits < words && words - digits <= 18 && digits > begin && reports[digits - 1] == ':')
        lines.push_back(std::stoul(reports.substr(digits, words - digits)));
    }
    begin = end + 1;
  }
  return lines;
}

// Whether fix's reports say it left a date it could not read in the order
// --date-order gave (`order`: "month/day/year" or "year/month/day"), on its
// own or in lines left as they are. A plain fix after it reads that date
// day first, as it is told, and may repair it or read the file's order
// from it: that run is not held to change nothing.
inline bool LeftADateInTheOrderGiven(const std::string& reports, const char* order) {
  for (std::size_t at = reports.find(": not fixed: "); at != std::string::npos;
       at = reports.find(": not fixed: ", at + 1)) {
    const std::string line = reports.substr(at, reports.find('\n', at) - at);
    if (line.find(order) != std::string::npos) return true;
  }
  return false;
}

inline std::string Describe(const HostRecord& r) {
  std::string out = "line " + std::to_string(r.first_line) + ": " + r.date + " " + r.rest;
  for (const std::string& t : r.texts) out += " [" + t + "]";
  return out;
}

// The first record of `before` that `after` does not give back (each record
// of `after` standing for one of `before` at most, in order), described;
// "" when every one comes back. A record comes back with the same values,
// its texts as read, unquoted (a quoted cell of a spreadsheet's export) or
// converted as `repairs` say; one on a line fix reports a repair on may
// change.
inline std::string LostHostRecord(const std::vector<HostRecord>& before,
                                  const std::vector<HostRecord>& after,
                                  const PurposefulRepairs& repairs) {
  auto repaired = [&](const HostRecord& b) {
    for (std::size_t line : repairs.repaired_lines)
      if (line >= b.first_line && line <= b.last_line) return true;
    return false;
  };
  auto comes_back_as = [&](const HostRecord& b, const HostRecord& a) {
    if (b.rest != a.rest || (!repairs.dates && b.date != a.date)) return false;
    for (int i = 0; i < 4; ++i) {
      const std::string& t = b.texts[i];
      const std::string u = Unquoted(t);
      bool same = a.texts[i] == t || a.texts[i] == u;
      if (!same && repairs.to_cp1252 != nullptr)
        same = a.texts[i] == repairs.to_cp1252(t) || a.texts[i] == repairs.to_cp1252(u);
      if (!same) return false;
    }
    return true;
  };
  // Records come back in their order: the first of `after` that matches.
  std::size_t j = 0;
  for (const HostRecord& b : before) {
    if (repaired(b)) continue;
    while (j < after.size() && !comes_back_as(b, after[j])) ++j;
    if (j == after.size()) return Describe(b);
    ++j;
  }
  return "";
}

}  // namespace listings_test

#endif
