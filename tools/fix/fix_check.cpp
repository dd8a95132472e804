#include "fix_check.h"

#include <algorithm>
#include <cstring>

#include "listings.h"
#include "file_format.h"

namespace listings_cli {

namespace {

// 4 MiB: pages are released in steps this large rather than after each record.
constexpr std::size_t kReleaseStep = 4 << 20;

RecordValues ValuesOf(const ListingsRecord& r, std::uint64_t texts) {
  RecordValues v;
  v.day = r.start.wDay;
  v.month = r.start.wMonth;
  v.year = r.start.wYear;
  v.hour = r.start.wHour;
  v.minute = r.start.wMinute;
  v.duration = r.duration;
  v.texts = texts;
  return v;
}

RecordValues ValuesOf(const ListingsRecord& r) {
  return ValuesOf(r, TextsDigest(r.column4Text, r.column5Text, r.column6Text, r.column7Text));
}

// The digest of the record's texts after Utf8ToCp1252, where that converts.
std::uint64_t Cp1252Digest(const ListingsRecord& r) {
  std::string t[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
  for (std::string& text : t) {
    std::string converted;
    char32_t missing;
    if (Utf8ToCp1252(text, &converted, &missing)) text.swap(converted);
  }
  return TextsDigest(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str());
}

// The digest of the record's texts with each quoted cell unquoted, as the
// conversion of a file's format writes them.
std::uint64_t UnquotedDigest(const ListingsRecord& r) {
  std::string t[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
  for (std::string& text : t) {
    std::string unquoted;
    if (UnquoteCell(text, &unquoted)) text.swap(unquoted);
  }
  return TextsDigest(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str());
}

std::uint32_t LineNumber(std::size_t line) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(line, UINT32_MAX));
}

// Names only the first difference, in the order date, time, duration, texts; *what is untouched
// when the values are equal.
bool Same(const RecordValues& a, const RecordValues& b, std::string* what) {
  if (a.day != b.day || a.month != b.month || a.year != b.year) {
    *what = "its date";
  } else if (a.hour != b.hour || a.minute != b.minute) {
    *what = "its time";
  } else if (a.duration != b.duration) {
    *what = "its duration";
  } else if (a.texts != b.texts) {
    *what = "its texts";
  } else {
    return true;
  }
  return false;
}

}  // namespace

std::uint64_t RecordDigest(const ListingsRecord& r, std::uint64_t texts) {
  constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = texts;
  for (std::uint64_t v :
       {std::uint64_t{r.start.wYear}, std::uint64_t{r.start.wMonth}, std::uint64_t{r.start.wDay},
        std::uint64_t{r.start.wHour}, std::uint64_t{r.start.wMinute},
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.duration))})
    h = (h ^ v) * kPrime;
  return h ^ (h >> 29);
}

namespace {

// How many whole lines the good record read from [start, end) of `bytes`
// has for its fields, a line a field; 0 when it is not so. It starts a line
// and holds no TAB; each delimiter is a line end of one byte (LF or a lone
// CR: the CR of a CR LF inside it ends an empty field), seven of them, or
// fewer where the text ends (the fields after it empty).
std::size_t LinesAsFields(std::string_view bytes, std::size_t start, std::size_t end) {
  if (start > 0 && bytes[start - 1] != '\n' && bytes[start - 1] != '\r') return 0;
  end = std::min(end, bytes.size());
  std::size_t delimiters = 0;
  for (std::size_t i = start; i < end; ++i) {
    const char c = bytes[i];
    if (c == '\t' || (c == '\r' && i + 1 < end && bytes[i + 1] == '\n')) return 0;
    delimiters += c == '\n' || c == '\r';
  }
  if (end < bytes.size()) return delimiters == 7 ? 7 : 0;
  return end > start && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r') ? delimiters
                                                                           : delimiters + 1;
}

// The record's digest as the conversion of the file's format makes it: its
// quoted cells unquoted. A quoted time reads as 00:00 (the number stops at
// the quote) and unquoted as its text says; a quoted date or duration gives
// no good record (its day or its length is 0).
std::uint64_t UnquotedRecordDigest(std::string_view bytes, const ListingsRecord& r,
                                   std::size_t start) {
  ListingsRecord unquoted = r;
  if (r.start.wHour == 0 && r.start.wMinute == 0) {
    const RecordCut cut = CutRecord(bytes, start);
    const std::string_view time =
        bytes.substr(cut.fields[1].begin, cut.fields[1].end - cut.fields[1].begin);
    std::string text;
    if (time.find('"') != std::string_view::npos && UnquoteCell(time, &text)) {
      const std::int32_t t = ConvertNumber(text).value;
      unquoted.start.wHour = static_cast<std::uint16_t>(t / 100);
      unquoted.start.wMinute = static_cast<std::uint16_t>(t % 100);
    }
  }
  return RecordDigest(unquoted, UnquotedDigest(r));
}

}  // namespace

bool ReadHostRecords(ListingsFile& file, std::string_view bytes, std::vector<HostRecord>* host,
                     std::vector<HostRows>* rows, std::string* error) {
  host->clear();
  rows->clear();
  std::size_t line = 1, counted = 0, released = 0;
  RecordRead read;
  while (file.Next(&read)) {
    if (read.start - released >= kReleaseStep) {
      file.ReleaseView(released, read.start);
      released = read.start;
    }
    line += CountLineEnds(bytes, counted, read.start);
    counted = std::max(counted, read.start);
    if (!read.is_record) continue;
    const ListingsRecord& r = read.record;
    if (const std::size_t n = LinesAsFields(bytes, read.start, read.end); n != 0) {
      rows->push_back({LineNumber(line), static_cast<std::uint32_t>(n)});
      continue;
    }
    HostRecord h;
    h.as_read =
        RecordDigest(r, TextsDigest(r.column4Text, r.column5Text, r.column6Text, r.column7Text));
    h.as_repaired = UnquotedRecordDigest(bytes, r, read.start);
    h.line = LineNumber(line);
    host->push_back(h);
  }
  if (file.changed()) {
    *error = "the file changed while it was read (" + file.view_error() + ")";
    return false;
  }
  return true;
}

std::size_t RecordNotRows(const std::vector<HostRows>& rows, const InputReading& reading,
                          std::size_t line_offset) {
  for (const HostRows& r : rows) {
    for (std::size_t k = 0; k < r.lines; ++k) {
      const std::size_t line = r.line + k;  // 1-based, in the input
      if (line <= line_offset || line - line_offset > reading.lines.size() ||
          (reading.lines[line - line_offset - 1] & InputReading::kWhole) == 0)
        return r.line;
    }
  }
  return 0;
}

// The input and the result are both opened with these options, so a difference between them comes
// from the text and not from the way it was read.
ReadingOptions FixReading() {
  ReadingOptions options;
  options.keep = true;
  options.fields = false;
  options.numbers = false;
  return options;
}

bool ReadThroughLibrary(ListingsFile& file, std::string_view bytes, const LineTable& all,
                        bool to_cp1252, InputReading* reading, std::string* error, HostMatch* host,
                        bool texts_later) {
  reading->lines.assign(all.size());
  reading->kept.clear();
  // A record read whole takes more than sixteen bytes.
  reading->kept.reserve(std::min(all.size(), bytes.size() / 16 + 1));
  reading->kept_cp1252.clear();
  reading->kept_lines.assign(all.size(), false);
  reading->plain.clear();  // made at the first plain line: a file of blank lines has none
  auto set_plain = [reading, &all](std::size_t i) {
    if (reading->plain.empty()) reading->plain.assign((all.size() + 63) / 64, 0);
    reading->plain[i >> 6] |= std::uint64_t{1} << (i & 63);
  };
  reading->loose.clear();
  reading->good_records = reading->errors = 0;
  // A whole line's record reaches the end of the text the host reads (the
  // first NUL byte, else the end) only where it ends there: none holds a
  // NUL byte (none reaches past one), and its line end is none.
  auto at_text_end = [bytes](std::size_t end) { return end >= bytes.size() || bytes[end] == '\0'; };
  reading->texts_at = nullptr;
  reading->texts_later = 0;
  // Texts are left for later while every record is a plain line's: a file
  // whose lines need nothing may need no digest at all.
  bool later = texts_later && host == nullptr && !to_cp1252;
  std::size_t li = 0, released = 0;
  RecordRead read;
  while (file.Next(&read)) {
    // The pages behind the reading go back to the system as it goes (read
    // again from the file for the repair), so that the view and the
    // library's copy are not both held whole.
    if (read.start - released >= kReleaseStep) {
      file.ReleaseView(released, read.start);
      released = read.start;
    }
    while (li + 1 < all.size() && all[li + 1].begin <= read.start) ++li;
    const FixLine line = all[li];
    bool whole = IsWholeLine(line.begin, line.end, line.ending, read.start, read.end);
    std::uint16_t flags = reading->lines[li];
    if (read.is_record) {
      ++reading->good_records;
      const ListingsRecord& r = read.record;
      const bool plain = whole && read.end != line.end + 2 && !at_text_end(read.end) &&
                         IsPlain(bytes.substr(line.begin, line.end - line.begin), r.start.wDay,
                                 r.start.wMonth, r.start.wYear);
      if (later && plain) {
        // The library's copy holds the file's bytes where the file has
        // them: found from the first record's first text.
        if (reading->texts_later == 0) {
          reading->texts_at = r.column4Text;
          reading->texts_offset = CutRecord(bytes, read.start).fields[3].begin;
        }
        flags |= InputReading::kWhole | InputReading::kWholeGood;
        set_plain(li);
        reading->kept.emplace_back(ValuesOf(r, 0));
        reading->kept_lines[li] = true;
        ++reading->texts_later;
        reading->lines.Set(li, flags);
        continue;
      }
      later = false;
      const std::uint64_t texts =
          TextsDigest(r.column4Text, r.column5Text, r.column6Text, r.column7Text);
      // Only a record read whole is held to come back by the check by line.
      if (host != nullptr && whole) host->Offer(RecordDigest(r, texts), li + 1);
      if (!whole) {
        HostRecord loose;
        loose.as_read = RecordDigest(r, texts);
        loose.as_repaired = to_cp1252 ? RecordDigest(r, Cp1252Digest(r)) : loose.as_read;
        loose.line = LineNumber(li + 1);
        // The line of its last byte.
        loose.last_line = LineNumber(all.LineOf(read.end - 1) + 1);
        reading->loose.push_back(loose);
        if (read.start > line.begin) flags |= InputReading::kGoodInside;
      }
      if (whole) {
        flags |= InputReading::kWhole | InputReading::kWholeGood;
        // Fewer than seven fields: the LF of a CR LF was the seventh, or the
        // end of the text was (which a line of seven can also reach).
        if (read.end == line.end + 2 || at_text_end(read.end)) {
          flags |= InputReading::kSixFields;
        } else if (plain) {
          set_plain(li);
        }
        reading->kept.emplace_back(ValuesOf(r, texts));
        if (to_cp1252) reading->kept_cp1252.push_back(Cp1252Digest(read.record));
        reading->kept_lines[li] = true;
      } else if ((flags & InputReading::kCountMask) != InputReading::kCountMask) {
        ++flags;
      }
    } else {
      later = false;
      ++reading->errors;
      if (whole) flags |= InputReading::kWhole;
    }
    reading->lines.Set(li, flags);
  }
  if (file.changed()) {
    *error = "the file changed while it was read (" + file.view_error() + ")";
    return false;
  }
  return true;
}

void ResolveTexts(std::string_view bytes, const LineTable& lines, InputReading* reading) {
  // Each one's texts lie where the library's field cut of its line has
  // them, each closed by its NUL.
  std::size_t k = 0;
  for (std::size_t i = 0; i < lines.size() && k < reading->texts_later; ++i) {
    if (!reading->kept_lines[i]) continue;
    const RecordCut cut = CutRecord(bytes, lines[i].begin);
    const char* t[4];
    for (int c = 0; c < 4; ++c)
      t[c] = reading->texts_at + (cut.fields[3 + c].begin - reading->texts_offset);
    RecordValues v = reading->kept[k].values();
    v.texts = TextsDigest(t[0], t[1], t[2], t[3]);
    reading->kept[k++] = KeptRecord(v);
  }
  reading->texts_later = 0;
}

bool ReadThroughLibrary(const std::string& path, std::string_view bytes, const LineTable& all,
                        bool to_cp1252, InputReading* reading, std::string* error) {
  ListingsFile file;
  return file.Open(path, bytes, FixReading(), error) &&
         ReadThroughLibrary(file, bytes, all, to_cp1252, reading, error);
}

void KeepLooseRecordsOfUnchangedLines(std::string_view bytes, const LineTable& lines,
                                      const RepairedText& result, InputReading* reading) {
  std::vector<HostRecord>& loose = reading->loose;
  if (result.unchanged) return;  // every line as it was
  const std::size_t n = lines.size();
  auto unchanged = [&](const HostRecord& r) {
    const std::size_t first = r.line - 1, last = std::min<std::size_t>(r.last_line, n);
    if (first >= last || last >= result.line_start.size()) return false;
    const std::size_t begin = lines[first].begin, end = last < n ? lines[last].begin : bytes.size();
    const std::size_t out_begin = result.line_start[first], out_end = result.line_start[last];
    return end - begin == out_end - out_begin &&
           bytes.substr(begin, end - begin) ==
               std::string_view(result.text).substr(out_begin, out_end - out_begin);
  };
  loose.erase(std::remove_if(loose.begin(), loose.end(),
                             [&](const HostRecord& r) { return !unchanged(r); }),
              loose.end());
}

bool CheckResult(const std::string& path, const RepairedText& result, const InputReading& reading,
                 CheckOutcome* outcome, std::string* error) {
  return CheckResult(path, result.text, result, reading, outcome, error);
}

bool CheckResult(const std::string& path, std::string_view out, const RepairedText& result,
                 const InputReading& reading, CheckOutcome* outcome, std::string* error) {
  ListingsFile file;
  if (!file.Open(path, out, FixReading(), error)) {
    outcome->short_of_memory = file.short_of_memory();
    return false;
  }
  const OffsetTable& starts = result.line_start;
  const std::size_t n = starts.size() - 1;
  const std::vector<KeptRecord>& kept = reading.kept;
  const std::vector<bool>& kept_lines = reading.kept_lines;
  // The line of the kept record k: the first kept line from `from` on (n
  // when none is left).
  auto next_kept = [&](std::size_t from) {
    while (from < n && !kept_lines[from]) ++from;
    return from;
  };
  *outcome = CheckOutcome();
  std::size_t li = 0, k = 0, kept_line = next_kept(0);
  auto lose = [&](std::size_t line, const std::string& what) {
    if (!outcome->kept) return;
    outcome->kept = false;
    outcome->broken_line = line + 1;
    outcome->what = what;
  };
  HostMatch loose(reading.loose);
  RecordRead read;
  while (file.Next(&read)) {
    if (read.is_record) {
      ++outcome->records;
    } else {
      ++outcome->errors;
    }
    // The input line whose bytes hold the record's start.
    while (li < n && starts[li + 1] <= read.start) ++li;
    while (li < n && kept_line < li) {
      lose(kept_line, "its record is no longer read from its line");
      ++k;
      kept_line = next_kept(kept_line + 1);
    }
    if (li >= n || kept_line != li) {
      // Not a kept line's record: perhaps one of the input's others.
      if (read.is_record) {
        const ListingsRecord& r = read.record;
        loose.Offer(RecordDigest(
            r, TextsDigest(r.column4Text, r.column5Text, r.column6Text, r.column7Text)));
      }
      continue;
    }
    const std::size_t begin = starts[li];
    // The line's one line end is its last bytes: no line is looked through.
    std::size_t end = 0;
    const LineEnd ending = TrailingLineEnd(out, begin, starts[li + 1], &end);
    std::string what;
    if (!read.is_record || !IsWholeLine(begin, end, ending, read.start, read.end)) {
      lose(li, read.is_record ? "its record is no longer read from its line"
                              : "its record now fails: " + read.error);
    } else if (!Same(KeptRecord(ValuesOf(read.record)).values(), kept[k].values(), &what)) {
      lose(li, what + " would change");
    }
    ++k;
    kept_line = next_kept(kept_line + 1);
  }
  if (file.changed()) {
    *error = "the file changed while it was read (" + file.view_error() + ")";
    return false;
  }
  if (kept_line < n) lose(kept_line, "its record is no longer read from its line");
  if (!loose.all_found())
    lose(loose.missing_line() - 1, "a record the host reads from this line would be lost");
  if (outcome->kept && outcome->records < reading.good_records) {
    outcome->kept = false;
    outcome->what = "the result would read " + std::to_string(outcome->records) +
                    " good records, the input " + std::to_string(reading.good_records);
  }
  return true;
}

}  // namespace listings_cli
