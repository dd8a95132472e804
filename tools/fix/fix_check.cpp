#include "fix/fix_check.h"

#include <algorithm>
#include <cstring>

#include "listings.h"

namespace listings_cli {

namespace {

RecordValues ValuesOf(const ListingsRecord& r, bool to_cp1252) {
  RecordValues v;
  v.day = r.start.wDay;
  v.month = r.start.wMonth;
  v.year = r.start.wYear;
  v.hour = r.start.wHour;
  v.minute = r.start.wMinute;
  v.duration = r.duration;
  v.texts = TextsDigest(r.column4Text, r.column5Text, r.column6Text, r.column7Text);
  v.texts_cp1252 = v.texts;
  if (to_cp1252) {
    std::string t[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
    for (std::string& text : t) {
      std::string converted;
      char32_t missing;
      if (Utf8ToCp1252(text, &converted, &missing)) text.swap(converted);
    }
    v.texts_cp1252 = TextsDigest(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str());
  }
  return v;
}

// The library's file loaded, closed on every way out.
class Loaded {
 public:
  bool Open(const std::string& path, std::size_t expected_size, std::string* error) {
    if (!ListingsOpenFileA(path.c_str())) {
      *error = ListingsGetLastErrorStringA();
      return false;
    }
    open_ = true;
    if (static_cast<std::size_t>(ListingsGetMaxSize()) != expected_size) {
      *error = "the file changed while it was read";
      return false;
    }
    return true;
  }
  ~Loaded() {
    if (open_) ListingsCloseFile();
  }

 private:
  bool open_ = false;
};

struct Read {
  bool good;
  std::size_t start, after;
  ListingsRecord record;
};

// One record of the loaded file; false at the end. `bytes` give where the
// record starts after the line breaks the library skips.
bool Next(std::string_view bytes, Read* read) {
  std::int32_t before = ListingsGetCurrentPosition();
  std::memset(&read->record, 0, sizeof read->record);
  read->record.size = sizeof read->record;
  read->good = ListingsReadRecordA(&read->record) != 0;
  if (!read->good && ListingsGetLastErrorStringA()[0] == '\0') return false;
  read->start = RecordStart(bytes, before < 0 ? 0 : static_cast<std::size_t>(before));
  std::int32_t after = ListingsGetCurrentPosition();
  read->after = after < 0 ? read->start : static_cast<std::size_t>(after);
  return true;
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

bool ReadThroughLibrary(const std::string& path, std::string_view bytes,
                        const std::vector<FixLine>& all, bool to_cp1252, InputReading* reading,
                        std::string* error) {
  Loaded loaded;
  if (!loaded.Open(path, bytes.size(), error)) return false;
  reading->lines.assign(all.size(), 0);
  reading->kept.clear();
  reading->kept.reserve(all.size());
  reading->good_records = reading->errors = 0;
  const std::size_t text_end = std::min(bytes.find('\0'), bytes.size());
  std::size_t li = 0;
  Read read;
  while (Next(bytes, &read)) {
    while (li + 1 < all.size() && all[li + 1].begin <= read.start) ++li;
    const FixLine& line = all[li];
    bool whole = IsWholeLine(line.begin, line.end, line.ending, read.start, read.after);
    std::uint16_t& flags = reading->lines[li];
    if (read.good) {
      ++reading->good_records;
      if (whole) {
        flags |= InputReading::kWhole | InputReading::kWholeGood;
        // Fewer than seven fields: the LF of a CR LF was the seventh, or the
        // end of the text was (which a line of seven can also reach).
        if (read.after == line.end + 2 || read.after >= text_end) flags |= InputReading::kSixFields;
        reading->kept.push_back({li, ValuesOf(read.record, to_cp1252)});
      } else if ((flags & InputReading::kCountMask) != InputReading::kCountMask) {
        ++flags;
      }
    } else {
      ++reading->errors;
      if (whole) flags |= InputReading::kWhole;
    }
  }
  return true;
}

bool CheckResult(const std::string& path, const RepairedText& result, const InputReading& reading,
                 CheckOutcome* outcome, std::string* error) {
  Loaded loaded;
  const std::string& out = result.text;
  if (!loaded.Open(path, out.size(), error)) return false;
  const std::vector<std::size_t>& starts = result.line_start;
  const std::size_t n = starts.size() - 1;
  const std::vector<KeptRecord>& kept = reading.kept;
  *outcome = CheckOutcome();
  std::size_t li = 0, k = 0;
  auto lose = [&](std::size_t line, const std::string& what) {
    if (!outcome->kept) return;
    outcome->kept = false;
    outcome->broken_line = line + 1;
    outcome->what = what;
  };
  Read read;
  while (Next(out, &read)) {
    if (read.good) {
      ++outcome->records;
    } else {
      ++outcome->errors;
    }
    // The input line whose bytes hold the record's start.
    while (li < n && starts[li + 1] <= read.start) ++li;
    if (li >= n) continue;
    while (k < kept.size() && kept[k].line < li) {
      lose(kept[k].line, "its record is no longer read from its line");
      ++k;
    }
    if (k >= kept.size() || kept[k].line != li) continue;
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
    if (!read.good || !IsWholeLine(begin, end, ending, read.start, read.after)) {
      lose(li, read.good ? "its record is no longer read from its line"
                         : std::string("its record now fails: ") + ListingsGetLastErrorStringA());
    } else if (!Same(ValuesOf(read.record, false), kept[k].values, &what)) {
      lose(li, what + " would change");
    }
    ++k;
  }
  if (k < kept.size()) lose(kept[k].line, "its record is no longer read from its line");
  if (outcome->kept && outcome->records < reading.good_records) {
    outcome->kept = false;
    outcome->what = "the result would read " + std::to_string(outcome->records) +
                    " good records, the input " + std::to_string(reading.good_records);
  }
  return true;
}

}  // namespace listings_cli
