#include "fix_check.h"

#include <algorithm>
#include <cstring>

#include "listings.h"

namespace listings_cli {

namespace {

constexpr std::size_t kReleaseStep = 4 << 20;

RecordValues ValuesOf(const ListingsRecord& r) {
  RecordValues v;
  v.day = r.start.wDay;
  v.month = r.start.wMonth;
  v.year = r.start.wYear;
  v.hour = r.start.wHour;
  v.minute = r.start.wMinute;
  v.duration = r.duration;
  v.texts = TextsDigest(r.column4Text, r.column5Text, r.column6Text, r.column7Text);
  return v;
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

ReadingOptions FixReading() {
  ReadingOptions options;
  options.keep = true;
  options.fields = false;
  options.numbers = false;
  return options;
}

bool ReadThroughLibrary(ListingsFile& file, std::string_view bytes, const std::vector<FixLine>& all,
                        bool to_cp1252, InputReading* reading, std::string* error) {
  reading->lines.assign(all.size(), 0);
  reading->kept.clear();
  reading->kept.reserve(all.size());
  reading->kept_cp1252.clear();
  reading->kept_lines.assign(all.size(), false);
  reading->good_records = reading->errors = 0;
  const std::size_t text_end = std::min(bytes.find('\0'), bytes.size());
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
    const FixLine& line = all[li];
    bool whole = IsWholeLine(line.begin, line.end, line.ending, read.start, read.end);
    std::uint16_t& flags = reading->lines[li];
    if (read.is_record) {
      ++reading->good_records;
      if (whole) {
        flags |= InputReading::kWhole | InputReading::kWholeGood;
        // Fewer than seven fields: the LF of a CR LF was the seventh, or the
        // end of the text was (which a line of seven can also reach).
        if (read.end == line.end + 2 || read.end >= text_end) flags |= InputReading::kSixFields;
        reading->kept.emplace_back(ValuesOf(read.record));
        if (to_cp1252) reading->kept_cp1252.push_back(Cp1252Digest(read.record));
        reading->kept_lines[li] = true;
      } else if ((flags & InputReading::kCountMask) != InputReading::kCountMask) {
        ++flags;
      }
    } else {
      ++reading->errors;
      if (whole) flags |= InputReading::kWhole;
    }
  }
  if (file.changed()) {
    *error = "the file changed while it was read (" + file.view_error() + ")";
    return false;
  }
  return true;
}

bool ReadThroughLibrary(const std::string& path, std::string_view bytes,
                        const std::vector<FixLine>& all, bool to_cp1252, InputReading* reading,
                        std::string* error) {
  ListingsFile file;
  return file.Open(path, bytes, FixReading(), error) &&
         ReadThroughLibrary(file, bytes, all, to_cp1252, reading, error);
}

bool CheckResult(const std::string& path, const RepairedText& result, const InputReading& reading,
                 CheckOutcome* outcome, std::string* error) {
  const std::string& out = result.text;
  ListingsFile file;
  if (!file.Open(path, out, FixReading(), error)) return false;
  const std::vector<std::uint32_t>& starts = result.line_start;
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
  RecordRead read;
  while (file.Next(&read)) {
    if (read.is_record) {
      ++outcome->records;
    } else {
      ++outcome->errors;
    }
    // The input line whose bytes hold the record's start.
    while (li < n && starts[li + 1] <= read.start) ++li;
    if (li >= n) continue;
    while (kept_line < li) {
      lose(kept_line, "its record is no longer read from its line");
      ++k;
      kept_line = next_kept(kept_line + 1);
    }
    if (kept_line != li) continue;
    std::size_t begin = starts[li], end = starts[li + 1];
    LineEnd ending = LineEnd::kNone;
    if (end > begin && out[end - 1] == '\n') {
      ending = end - 1 > begin && out[end - 2] == '\r' ? LineEnd::kCrLf : LineEnd::kLf;
      end -= ending == LineEnd::kCrLf ? 2 : 1;
    } else if (end > begin && out[end - 1] == '\r') {
      ending = LineEnd::kCr;
      --end;
    }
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
  if (outcome->kept && outcome->records < reading.good_records) {
    outcome->kept = false;
    outcome->what = "the result would read " + std::to_string(outcome->records) +
                    " good records, the input " + std::to_string(reading.good_records);
  }
  return true;
}

}  // namespace listings_cli
