/*
 * Reads a listings file record by record through the library while holding a second view of the
 * same bytes, which supplies field offsets and physical line numbers. Open comes first; each Next
 * then asks the library for a record, cuts the same record out of the view and compares the two.
 * LoadMore brings bytes in by chunks and lets ScanLines finish the lines. data_ holds the file
 * from offset base_ to loaded_, while other offsets count from the start of the file. A mismatch
 * sets changed_, which stops further loading and reading.
 */
#include "listings_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace listings_cli {

namespace {

// 1 MiB: the size of one read, and the least that Discard moves data for.
constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

const char* LineEndName(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "LF";
    case LineEnd::kCrLf:
      return "CR LF";
    case LineEnd::kCr:
      return "CR";
    case LineEnd::kNone:
      break;
  }
  return "no line end";
}

ListingsFile::~ListingsFile() {
  if (open_) ListingsCloseFile();
}

bool ListingsFile::Open(InputFile& input, bool lines, std::string* error) {
  want_lines_ = lines;
  if (!ListingsOpenFileA(input.library_path().c_str())) {
    *error = input.ExplainFailure(ListingsGetLastErrorStringA());
    return false;
  }
  // Set before the view is opened, so that the destructor closes the library's file if OpenView
  // fails.
  open_ = true;
  std::int32_t size = ListingsGetMaxSize();
  limit_ = size > 0 ? static_cast<std::size_t>(size) : 0;
  view_ = input.OpenView();
  if (view_ == nullptr) {
    *error = std::string("Couldn't read file: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Keeps the first reason and drops later ones; the constant false lets Next return the call
// itself.
bool ListingsFile::Fail(const std::string& reason) {
  if (!changed_) {
    changed_ = true;
    view_error_ = reason;
  }
  return false;
}

void ListingsFile::LoadMore() {
  if (changed_) return;
  if (loaded_ >= limit_) {
    ScanLines();  // the last line
    return;
  }
  Discard();
  std::size_t want = std::min(kChunk, limit_ - loaded_);
  std::size_t old = data_.size();
  data_.resize(old + want);
  errno = 0;
  std::size_t got = std::fread(data_.data() + old, 1, want, view_);
  data_.resize(old + got);
  loaded_ += got;
  if (got < want) {
    if (std::ferror(view_)) {
      Fail(std::string("the second read failed: ") + std::strerror(errno != 0 ? errno : EIO));
    } else {
      Fail("the file got shorter between the library's read and the tool's");
    }
    limit_ = loaded_;  // what there is, for the lines
  }
  ScanLines();
}

void ListingsFile::Load(std::size_t end) {
  while (loaded_ < end && loaded_ < limit_ && !changed_) LoadMore();
}

// Past limit_ the answer is NUL, so the scans in Next stop at the end of the file as at a real
// NUL. `offset` must not lie below base_, since those bytes are gone.
char ListingsFile::Byte(std::size_t offset) {
  if (offset >= loaded_) {
    if (offset >= limit_) return '\0';
    Load(offset + 1);
    if (offset >= loaded_) return '\0';
  }
  return data_[offset - base_];
}

std::string ListingsFile::Text(std::size_t begin, std::size_t end) {
  if (end > begin) Load(end);
  if (end > loaded_) end = loaded_;
  if (begin >= end || begin < base_) return std::string();
  return std::string(data_.data() + (begin - base_), end - begin);
}

void ListingsFile::ScanLines() {
  if (lines_over_) return;
  const char* data = data_.data();
  std::size_t i = scanned_;
  auto finish = [&](std::size_t end, LineEnd ending, bool nul) {
    ++lines_done_;
    lines_.push_back({lines_done_, line_begin_, end, ending, line_tabs_ + 1, nul, false});
    line_tabs_ = 0;
  };
  // The CR was the last byte of the chunk before, so the line ends at i - 1. An LF here belongs to
  // it; any other byte starts the next line and is left for the loop.
  if (pending_cr_ && i < loaded_) {
    pending_cr_ = false;
    if (data[i - base_] == '\n') {
      finish(i - 1, LineEnd::kCrLf, false);
      ++i;
    } else {
      finish(i - 1, LineEnd::kCr, false);
    }
    line_begin_ = i;
  }
  for (; i < loaded_; ++i) {
    char c = data[i - base_];
    // TAB, LF, CR and NUL are all at or below CR (13), so one comparison passes ordinary text. The
    // cast keeps bytes above 127 from counting as negative.
    if (static_cast<unsigned char>(c) > '\r') continue;
    if (c == '\t') {
      ++line_tabs_;
    } else if (c == '\n') {
      finish(i, LineEnd::kLf, false);
      line_begin_ = i + 1;
    } else if (c == '\r') {
      if (i + 1 >= loaded_) {
        if (loaded_ < limit_) {
          pending_cr_ = true;  // the next chunk tells CR LF from a lone CR
          ++i;
          break;
        }
        finish(i, LineEnd::kCr, false);
      } else if (data[i + 1 - base_] == '\n') {
        finish(i, LineEnd::kCrLf, false);
        ++i;
      } else {
        finish(i, LineEnd::kCr, false);
      }
      line_begin_ = i + 1;
    } else if (c == '\0') {
      finish(i, LineEnd::kNone, true);
      nul_seen_ = true;
      text_end_ = i;
      lines_over_ = true;
      scanned_ = i + 1;
      return;
    }
  }
  scanned_ = i;
  if (loaded_ >= limit_ && !pending_cr_) {
    if (line_begin_ < limit_ || lines_done_ == 0) finish(limit_, LineEnd::kNone, false);
    text_end_ = limit_;
    lines_over_ = true;
  }
}

void ListingsFile::Discard() {
  // Keep the current record, and the lines NextLine has still to give.
  std::size_t keep = record_start_;
  if (want_lines_) {
    if (!lines_.empty() && lines_.back().number >= next_line_) {
      std::size_t index =
          next_line_ > lines_.front().number ? next_line_ - lines_.front().number : 0;
      keep = std::min(keep, lines_[index].begin);
    } else if (!lines_over_) {
      keep = std::min(keep, line_begin_);
    }
  }
  while (lines_.size() > 1 && lines_[1].begin <= keep &&
         (!want_lines_ || lines_.front().number < next_line_))
    lines_.pop_front();
  if (!lines_.empty()) keep = std::min(keep, lines_.front().begin);
  keep = std::min(keep, line_begin_);
  // Move the kept bytes to the front only when that frees at least half.
  if (keep > base_ && keep - base_ >= data_.size() / 2 && keep - base_ >= kChunk) {
    // With 3 MiB held and 2 MiB done with, 1 MiB is moved. base_ rises by what was dropped, so
    // offset - base_ still finds the same byte.
    std::size_t drop = keep - base_;
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ = keep;
  }
}

// The number comes from the Line entry, not its index, because Discard may have dropped earlier
// lines. An offset on an unfinished line gets the number that line will have.
std::size_t ListingsFile::LineOf(std::size_t offset) {
  Load(offset + 1);
  if (!lines_over_ && offset >= line_begin_) {
    // On the line being scanned (or past the text: the last line).
    return lines_done_ + 1;
  }
  auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                [](std::size_t o, const Line& line) { return o < line.begin; });
  if (after == lines_.begin()) return lines_.empty() ? lines_done_ + 1 : lines_.front().number;
  return (after - 1)->number;
}

std::int64_t ListingsFile::position() const {
  return ListingsGetCurrentPosition();
}

bool ListingsFile::Next(RecordRead* result) {
  if (changed_ || finished_) return false;
  std::memset(&result->record, 0, sizeof result->record);
  result->record.size = sizeof result->record;
  const int read = ListingsReadRecordA(&result->record);
  result->is_record = read != 0;
  const std::int32_t after = ListingsGetCurrentPosition();
  if (result->is_record) {
    result->error.clear();
  } else {
    result->error = ListingsGetLastErrorStringA();
  }
  // The library skips line breaks before the first field; so does the view.
  std::size_t start = position_;
  while (Byte(start) == '\r') ++start;
  while (Byte(start) == '\n') ++start;
  record_start_ = start;
  // No record and no error text is the end of the data. A failed record comes with a text and goes
  // on through the same steps as a good one.
  if (!result->is_record && result->error.empty()) {
    finished_ = true;
    if (start < limit_ && Byte(start) != '\0')
      return Fail("the library's text ended before the tool's view of it");
    CheckEnd();
    return false;
  }
  ++reads_;
  result->host_line = static_cast<long>(reads_);
  result->start = start;
  // The seven fields, cut as the library cuts them.
  std::size_t cursor = start;
  for (Field& field : result->fields) {
    std::size_t begin = cursor;
    while (Byte(begin) == ' ') ++begin;
    std::size_t end = begin;
    char c;
    while ((c = Byte(end)) != '\t' && c != '\r' && c != '\n' && c != '\0') ++end;
    cursor = c != '\0' ? end + 1 : end;  // a NUL is never passed
    while (end > begin && Byte(end - 1) == ' ') --end;
    field = {begin, end};
  }
  // A view that cut the record differently would give wrong line numbers, so a different end stops
  // the reading.
  if (after < 0 || static_cast<std::size_t>(after) != cursor)
    return Fail("the library's record ends elsewhere than in the tool's view");
  if (result->is_record) {
    const ListingsRecord& r = result->record;
    const char* texts[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
    // Columns 4 to 7 are fields 3 to 6. Lengths are compared first, which keeps compare within
    // texts[k].
    for (int k = 0; k < 4; ++k) {
      const Field& f = result->fields[3 + k];
      std::size_t length = f.end - f.begin;
      if (texts[k] == nullptr || std::strlen(texts[k]) != length ||
          Text(f.begin, f.end).compare(0, length, texts[k], length) != 0)
        return Fail("a text differs between the library and the tool's view");
    }
  }
  result->end = cursor;
  position_ = cursor;
  result->line = LineOf(start);
  if (want_lines_) spans_.push_back({start, cursor});
  return true;
}

void ListingsFile::CheckEnd() {
  if (nul_seen_) return;  // the bytes after the NUL are nobody's text
  Load(limit_);
  if (changed_) return;
  char extra;
  // Everything up to limit_ has been read by now, so one more byte shows that the file has grown.
  if (std::fread(&extra, 1, 1, view_) == 1) {
    // A file whose reported size is 0 (those of /proc) is empty to the library.
    if (limit_ == 0) {
      size_zero_ = true;
    } else {
      Fail("the file got longer between the library's read and the tool's");
    }
  }
}

// Gives lines in order, none past `last`, and trails Next: false can mean that the line is not
// settled yet, and a call after more reads may succeed.
bool ListingsFile::NextLine(std::size_t last, Line* line) {
  if (!want_lines_ || next_line_ > last) return false;
  while (lines_.empty() || lines_.back().number < next_line_) {
    if (lines_over_ || changed_) return false;
    LoadMore();
  }
  if (lines_.front().number > next_line_) return false;  // dropped: cannot happen
  const Line* it = &lines_[next_line_ - lines_.front().number];
  // Its place among the records is known once a read has passed its start.
  if (!finished_ && it->begin >= position_) return false;
  *line = *it;
  while (!spans_.empty() && spans_.front().end <= line->begin) spans_.pop_front();
  // Lines come in rising order, so the spans dropped above are of no use to later lines. With the
  // span [0, 20), a line at 10 is inside and one at 20 is past it.
  line->inside_record = !spans_.empty() && spans_.front().begin <= line->begin;
  ++next_line_;
  return true;
}

}  // namespace listings_cli
