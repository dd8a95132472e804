#include "listings_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace listings_cli {

namespace {

// The view is read, or its lines scanned, this many bytes at a time: a step
// of line breaks only holds at most as many lines.
constexpr std::size_t kStep = std::size_t{1} << 16;
// Bytes behind the reading are given back this many at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

ListingsFile::~ListingsFile() {
  if (open_) ListingsCloseFile();
}

bool ListingsFile::LoadLibrary(const std::string& path, std::string* error) {
  if (!ListingsOpenFileA(path.c_str())) {
    *error = ListingsGetLastErrorStringA();
    return false;
  }
  open_ = true;
  const std::int32_t reported = ListingsGetMaxSize();
  limit_ = reported > 0 ? static_cast<std::size_t>(reported) : 0;
  return true;
}

bool ListingsFile::Open(InputFile& input, const ReadingOptions& options, std::string* error) {
  want_lines_ = options.lines;
  keep_ = options.keep;
  if (!LoadLibrary(input.library_path(), error)) {
    *error = input.ExplainFailure(*error, &short_of_memory_);
    return false;
  }
  view_on_ = options.view;
  cut_fields_ = options.fields;
  lines_from_cuts_ = options.lines_from_cuts;
  numbered_ = options.numbers || options.lines;
  if (!view_on_) return true;
  view_ = input.OpenView();
  if (view_ == nullptr) {
    *error = std::string("Couldn't read file: ") + std::strerror(errno);
    return false;
  }
  // A read-only map of the view saves copying the bytes; without `keep` the
  // pages behind the reading are given back as it goes (Discard).
  if (options.map && map_.Map(fileno(view_), limit_)) {
    window_ = map_.data();
    whole_ = true;
  } else if (keep_) {
    ReadWhole();
  }
  return true;
}

void ListingsFile::ReadWhole() {
  data_.resize(limit_);
  errno = 0;
  const std::size_t got = limit_ == 0 ? 0 : std::fread(data_.data(), 1, limit_, view_);
  if (got < limit_) {
    Fail(std::ferror(view_)
             ? std::string("the second read failed: ") + std::strerror(errno != 0 ? errno : EIO)
             : std::string("the file got shorter between the library's read and the tool's"));
    data_.resize(got);
    limit_ = got;
  }
  window_ = data_.data();
  whole_ = true;
}

std::string_view ListingsFile::WholeText() {
  want_lines_ = false;
  if (!whole_) {
    // Nothing is discarded before the first record.
    if (base_ != 0 || view_ == nullptr) {
      Fail("the view was read past");
      return {};
    }
    const std::size_t old = data_.size();
    cutter_.Forget();
    data_.resize(limit_);
    errno = 0;
    const std::size_t got =
        old >= limit_ ? 0 : std::fread(data_.data() + old, 1, limit_ - old, view_);
    if (old + got < limit_) {
      Fail(std::ferror(view_)
               ? std::string("the second read failed: ") + std::strerror(errno != 0 ? errno : EIO)
               : std::string("the file got shorter between the library's read and the tool's"));
      data_.resize(old + got);
      limit_ = old + got;
    }
    window_ = data_.data();
    whole_ = true;
  }
  loaded_ = limit_;
  return {window_, limit_};
}

bool ListingsFile::Open(const std::string& path, std::string_view bytes,
                        const ReadingOptions& options, std::string* error) {
  keep_ = true;
  want_lines_ = options.lines;  // else every line is held to the end
  cut_fields_ = options.fields;
  lines_from_cuts_ = options.lines_from_cuts;
  numbered_ = options.numbers;
  if (!LoadLibrary(path, error)) {
    *error = ExplainLibraryFailure(path, *error, &short_of_memory_);
    return false;
  }
  window_ = bytes.data();
  whole_ = true;
  if (bytes.size() != limit_) {
    Fail("the file's size differs from the bytes the tool holds");
    limit_ = std::min(limit_, bytes.size());
  }
  return true;
}

void ListingsFile::CloseLibrary() {
  if (open_) ListingsCloseFile();
  open_ = false;
  finished_ = true;
  view_ = nullptr;  // the input may close it now
}

int ListingsFile::mapped_fd() const {
  return map_.mapped() && view_ != nullptr ? fileno(view_) : -1;
}

std::string_view ListingsFile::held_bytes() const {
  return whole_ ? std::string_view(window_, limit_) : std::string_view();
}

bool ListingsFile::Fail(const std::string& reason) {
  if (!changed_) {
    changed_ = true;
    view_error_ = reason;
  }
  return false;
}

void ListingsFile::LoadMore() {
  if (changed_) return;
  if (loaded_ >= limit_) return;
  Discard();
  std::size_t want = std::min(kStep, limit_ - loaded_);
  if (whole_) {
    loaded_ += want;  // the window holds it all; this only paces the reading
    return;
  }
  std::size_t old = data_.size();
  cutter_.Forget();  // the bytes may move
  data_.resize(old + want);
  errno = 0;
  std::size_t got = std::fread(data_.data() + old, 1, want, view_);
  data_.resize(old + got);
  window_ = data_.data();
  loaded_ += got;
  if (got < want) {
    if (std::ferror(view_)) {
      Fail(std::string("the second read failed: ") + std::strerror(errno != 0 ? errno : EIO));
    } else {
      Fail("the file got shorter between the library's read and the tool's");
    }
    limit_ = loaded_;  // what there is, for the lines
  }
}

void ListingsFile::Load(std::size_t end) {
  while (loaded_ < end && loaded_ < limit_ && !changed_) LoadMore();
}

std::string_view ListingsFile::Head(std::size_t size) {
  size = std::min(size, limit_);
  if (size == 0) return {};
  Load(size);
  if (base_ != 0) return {};
  return {window_, std::min(size, loaded_)};
}

char ListingsFile::Byte(std::size_t offset) {
  if (offset >= loaded_) {
    if (offset >= limit_) return '\0';
    Load(offset + 1);
    if (offset >= loaded_) return '\0';
  }
  return window_[offset - base_];
}

// Scans on from scanned_ through the line that holds `upto` (or to the end
// of the loaded bytes).
void ListingsFile::ScanLines(std::size_t upto) {
  if (lines_over_) return;
  const std::string_view window(window_, loaded_ - base_);
  std::size_t i = scanned_;
  auto finish = [&](std::size_t end, LineEnd ending, bool nul) {
    ++lines_done_;
    lines_.push_back({lines_done_, line_begin_, end, ending, line_tabs_ + 1, nul, false});
    line_tabs_ = 0;
  };
  if (pending_cr_ && i < loaded_) {
    pending_cr_ = false;
    if (window[i - base_] == '\n') {
      finish(i - 1, LineEnd::kCrLf, false);
      ++i;
    } else {
      finish(i - 1, LineEnd::kCr, false);
    }
    line_begin_ = i;
  }
  // A long line of a map is cut a chunk at a time, its pages given back
  // behind the scan.
  const bool pieces = whole_ && map_.mapped() && !keep_;
  std::size_t piece_end = loaded_;
  const auto piece = [&](std::size_t from) {
    piece_end = pieces ? std::min(loaded_, from + kChunk) : loaded_;
    return window.substr(0, piece_end - base_);
  };
  std::size_t given_back = i;
  while (i < loaded_ && i <= upto) {
    LineCut cut = CutLine(piece(i), i - base_);
    while (cut.ending == LineEnd::kNone && cut.nul == cut.end && base_ + cut.next < loaded_) {
      line_tabs_ += cut.tabs;
      i = base_ + cut.next;
      GiveBack(&given_back, i);
      cut = CutLine(piece(i), i - base_);
    }
    line_tabs_ += cut.tabs;
    if (cut.nul < cut.end) {
      finish(base_ + cut.nul, LineEnd::kNone, true);
      nul_seen_ = true;
      lines_over_ = true;
      scanned_ = base_ + cut.nul + 1;
      return;
    }
    i = base_ + cut.next;
    if (cut.ending == LineEnd::kNone) break;  // the line goes on in the next step
    if (cut.ending == LineEnd::kCr && i < loaded_ && i == piece_end) {
      // A CR at a piece's end: the byte after it tells.
      const bool crlf = window[i - base_] == '\n';
      finish(i - 1, crlf ? LineEnd::kCrLf : LineEnd::kCr, false);
      if (crlf) ++i;
      line_begin_ = i;
      continue;
    }
    if (cut.ending == LineEnd::kCr && i == loaded_ && loaded_ < limit_) {
      pending_cr_ = true;  // the next step tells CR LF from a lone CR
      break;
    }
    finish(base_ + cut.end, cut.ending, false);
    line_begin_ = i;
  }
  scanned_ = i;
  if (i >= loaded_ && loaded_ >= limit_ && !pending_cr_) {
    if (line_begin_ < limit_ || lines_done_ == 0) finish(limit_, LineEnd::kNone, false);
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
  DropLines();
  if (want_lines_) {
    if (!lines_.empty()) keep = std::min(keep, lines_.front().begin);
    keep = std::min(keep, line_begin_);
  } else if (numbered_) {
    keep = std::min(keep, counted_to_);
  }
  if (keep_) return;
  if (whole_) {
    // Pages behind the kept part leave the process's memory.
    if (keep >= released_ + kChunk) {
      map_.Release(released_, keep);
      released_ = keep;
    }
    return;
  }
  // Move the kept bytes to the front only when that frees at least half.
  if (keep > base_ && keep - base_ >= data_.size() / 2 && keep - base_ >= kChunk) {
    std::size_t drop = keep - base_;
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(drop));
    cutter_.Forget();
    window_ = data_.data();
    base_ = keep;
  }
}

// Without NextLine, only the records' starts need a line, and they only
// grow: the line ends before `offset` are counted on from where the count
// stopped last (a CR LF once), and no line is held.
std::size_t ListingsFile::CountLinesTo(std::size_t offset) {
  if (offset >= loaded_) Load(offset + 1);
  const std::size_t stop = std::min(offset, loaded_);
  if (counted_to_ < base_ || stop < counted_to_) return counted_line_;  // cannot happen
  counted_line_ +=
      CountLineEnds(std::string_view(window_, loaded_ - base_), counted_to_ - base_, stop - base_);
  counted_to_ = stop;
  return counted_line_;
}

std::size_t ListingsFile::LineOf(std::size_t offset) {
  if (offset >= loaded_) Load(offset + 1);
  if (want_lines_ && offset >= scanned_) ScanLines(offset);
  // The line found last, or the one after it.
  if (hint_ < lines_.size() && lines_[hint_].begin <= offset) {
    if (hint_ + 1 < lines_.size()) {
      if (offset < lines_[hint_ + 1].begin) return lines_[hint_].number;
      if (hint_ + 2 < lines_.size() && offset < lines_[hint_ + 2].begin)
        return lines_[++hint_].number;
    } else if (lines_over_ || offset < line_begin_) {
      return lines_[hint_].number;
    }
  }
  if (!lines_over_ && offset >= line_begin_) {
    // On the line being scanned (or past the text: the last line).
    return lines_done_ + 1;
  }
  if (lines_.empty()) return lines_done_ + 1;
  // Mostly the offsets only grow: look from the line found last.
  std::size_t i = hint_ < lines_.size() ? hint_ : 0;
  if (lines_[i].begin > offset) i = 0;
  while (i + 1 < lines_.size() && lines_[i + 1].begin <= offset) {
    if (i + 9 < lines_.size() && lines_[i + 8].begin <= offset) {
      auto after =
          std::upper_bound(lines_.begin() + static_cast<std::ptrdiff_t>(i), lines_.end(), offset,
                           [](std::size_t o, const Line& line) { return o < line.begin; });
      i = static_cast<std::size_t>(after - lines_.begin()) - 1;
      break;
    }
    ++i;
  }
  hint_ = i;
  return lines_[i].number;
}

void ListingsFile::DropLines() {
  std::size_t dropped = 0;
  while (lines_.size() > 1 && lines_[1].begin <= record_start_ &&
         (!want_lines_ || lines_.front().number < next_line_)) {
    lines_.pop_front();
    ++dropped;
  }
  hint_ = hint_ > dropped ? hint_ - dropped : 0;
}

std::int64_t ListingsFile::position() const {
  return ListingsGetCurrentPosition();
}

// The library skips line breaks before a record's first field; so does the
// view, a window at a time: the bytes and lines passed go as it goes, or
// (for NextLine) are taken when many wait, so that a long run of line
// breaks costs no memory.
std::size_t ListingsFile::SkipLineBreaks(std::size_t from) {
  constexpr std::size_t kLinesWaiting = 4096;
  std::size_t at = from;
  bool lf_run = false;  // the CR run is over
  for (;;) {
    if (at < base_) return at;  // cannot happen: the window keeps the record's start
    if (at < loaded_) {
      const std::string_view window(window_, loaded_ - base_);
      if (lf_run && window[at - base_] == '\r') return at;
      const std::size_t next = base_ + RecordStart(window, at - base_);
      if (next < loaded_) return next;
      lf_run = lf_run || (next > at && window[next - 1 - base_] == '\n');
      at = next;
    }
    if (at >= limit_ || changed_) return at;
    record_start_ = at;
    breaks_end_ = at;
    if (want_lines_) {
      ScanLines(static_cast<std::size_t>(-1));
      if (take_lines_ && lines_.size() > kLinesWaiting) take_lines_();
    } else if (numbered_ && at <= loaded_) {
      // The line ends passed are counted now, so that their bytes may go; a
      // CR at the window's end waits for the byte after it.
      std::size_t upto = at;
      if (upto > counted_to_ && window_[upto - 1 - base_] == '\r') --upto;
      if (upto > counted_to_) {
        counted_line_ += CountLineEnds(std::string_view(window_, loaded_ - base_),
                                       counted_to_ - base_, upto - base_);
        counted_to_ = upto;
      }
    }
    LoadMore();
  }
}

// Without a view: what the library says, and where it read.
bool ListingsFile::NextRecordOnly(std::int32_t after, RecordRead* result) {
  if (!result->is_record && result->error.empty()) {
    finished_ = true;
    return false;
  }
  ++reads_;
  result->host_line = static_cast<long>(reads_);
  result->start = position_;
  result->end = after < 0 ? position_ : static_cast<std::size_t>(after);
  result->line = 0;
  result->whole_line = false;
  for (Field& field : result->fields) field = {0, 0};
  result->high_bytes = true;
  position_ = result->end;
  return true;
}

bool ListingsFile::Next(RecordRead* result) {
  if (changed_ || finished_) return false;
  // What a read call writes it writes whole; no need to clear the rest.
  result->record.size = sizeof result->record;
  const int read = ListingsReadRecordA(&result->record);
  result->is_record = read != 0;
  const std::int32_t after = ListingsGetCurrentPosition();
  if (result->is_record) {
    result->error.clear();
  } else {
    result->error = ListingsGetLastErrorStringA();
  }
  if (!view_on_) return NextRecordOnly(after, result);
  const std::size_t start = SkipLineBreaks(position_);
  record_start_ = start;
  DropLines();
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
  const std::size_t stop = after < 0 ? start : static_cast<std::size_t>(after);
  result->end = stop;
  result->line = 0;
  result->whole_line = false;
  if (!cut_fields_) {
    for (Field& field : result->fields) field = {start, start};
    result->high_bytes = true;
  } else if (after < 0 || !Cut(result)) {
    return Fail("the library's record ends elsewhere than in the tool's view");
  }
  if (result->is_record && cut_fields_) {
    // The library's texts lie in its copy of the file as the fields lie in
    // the view: the same distances apart, the same lengths, the same first
    // bytes.
    const ListingsRecord& r = result->record;
    const char* texts[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
    if (texts[0] == nullptr) return Fail("a text differs between the library and the tool's view");
    const auto origin = reinterpret_cast<std::uintptr_t>(texts[0]);
    for (int k = 0; k < 4; ++k) {
      const Field& f = result->fields[3 + k];
      const std::size_t length = f.end - f.begin;
      if (texts[k] == nullptr ||
          reinterpret_cast<std::uintptr_t>(texts[k]) - origin !=
              f.begin - result->fields[3].begin ||
          texts[k][length] != '\0' || (length != 0 && texts[k][0] != window_[f.begin - base_]) ||
          (length > 1 && texts[k][length - 1] != window_[f.end - 1 - base_]))
        return Fail("a text differs between the library and the tool's view");
    }
  }
  position_ = stop;
  if (!numbered_) {
    result->line = 0;
  } else if (!want_lines_) {
    result->line = CountLinesTo(start);
  } else if (result->line == 0) {
    result->line = LineOf(start);  // else the cut gave its line (TakeRecordLine)
  }
  // A whole line's record marks its line itself (TakeRecordLine).
  if (want_lines_ && !result->whole_line) spans_.push_back({start, stop});
  return true;
}

bool ListingsFile::Cut(RecordRead* result) {
  const std::size_t start = result->start, stop = result->end;
  Load(stop + 1);
  // A view that does not hold the record is shorter than the library's text.
  if (start < base_ || stop > loaded_) return false;
  const RecordCut cut =
      stop - start > kChunk && whole_ && map_.mapped() && !keep_
          ? CutLong(start)
          : cutter_.Cut(std::string_view(window_, loaded_ - base_), start - base_);
  for (int k = 0; k < 7; ++k)
    result->fields[k] = {base_ + cut.fields[k].begin, base_ + cut.fields[k].end};
  result->high_bytes = cut.high_bytes;
  if (base_ + cut.next != stop) return false;
  if (cut.one_line && want_lines_ && lines_from_cuts_) TakeRecordLine(cut, result);
  return true;
}

// A pass over a long stretch of a mapped view gives back the pages it has
// left behind as it goes (touched again, they come back from the file), so
// that one long line is not held twice, in the library and in the view.
void ListingsFile::GiveBack(std::size_t* from, std::size_t upto) {
  if (!whole_ || !map_.mapped() || keep_ || upto < *from + kChunk) return;
  map_.Release(*from, upto);
  *from = upto;
}

// The cut of a record longer than a chunk, as CutRecord cuts it, a field at
// a time: the pages behind the scan go as it passes them.
RecordCut ListingsFile::CutLong(std::size_t start) {
  // A map holds the whole file from its first byte: offsets index it.
  const std::size_t text_size = loaded_;
  const char* text = window_;
  RecordCut cut;
  cut.one_line = true;
  unsigned char any = 0;
  std::size_t at = start, given_back = start;
  for (int k = 0; k < 7; ++k) {
    std::size_t end = at;
    while (end < text_size && !IsFieldEnd(static_cast<unsigned char>(text[end]))) {
      any |= static_cast<unsigned char>(text[end]);
      if ((++end & (kChunk - 1)) == 0) GiveBack(&given_back, end);
    }
    const std::size_t next = end < text_size && text[end] != '\0' ? end + 1 : end;
    std::size_t begin = at, value_end = end;
    while (begin < value_end && text[begin] == ' ') ++begin;
    while (value_end > begin && text[value_end - 1] == ' ') --value_end;
    cut.fields[k] = {begin, value_end};
    const bool past = next > at && IsFieldEnd(static_cast<unsigned char>(text[next - 1]));
    cut.one_line = cut.one_line && past && (text[next - 1] == '\t') == (k < 6);
    at = next;
  }
  GiveBack(&given_back, at);
  cut.next = at;
  cut.high_bytes = any >= 0x80;
  return cut;
}

// A record that is the rest of its line, and starts it: the line as a scan
// would find it (the tests compare the two), without a scan of its own.
bool ListingsFile::TakeRecordLine(const RecordCut& cut, RecordRead* result) {
  const std::size_t start = result->start, stop = result->end;
  if (start > scanned_) ScanLines(start - 1);  // the lines before it
  if (lines_over_ || pending_cr_ || scanned_ != start || line_begin_ != start) return false;
  LineEnd ending = LineEnd::kLf;
  std::size_t next = stop;
  if (window_[cut.next - 1] == '\r') {
    // CR LF, or a lone CR; a CR at the loaded bytes' end is told by the scan.
    if (stop < loaded_ && window_[stop - base_] == '\n') {
      ending = LineEnd::kCrLf;
      next = stop + 1;
    } else if (stop < loaded_ || stop >= limit_) {
      ending = LineEnd::kCr;
    } else {
      return false;
    }
  }
  ++lines_done_;
  lines_.push_back({lines_done_, start, stop - 1, ending, 7, false, true});
  line_begin_ = scanned_ = next;
  hint_ = lines_.size() - 1;
  result->line = lines_done_;
  result->whole_line = true;
  return true;
}

void ListingsFile::CheckEnd() {
  if (nul_seen_) return;  // the bytes after the NUL are nobody's text
  Load(limit_);
  if (changed_ || view_ == nullptr) return;  // no view of its own: the caller's bytes
  if (map_.mapped()) {
    // Mapped: the size at the open tells, since nothing was read.
    if (map_.file_size() > limit_)
      Fail("the file got longer between the library's read and the tool's");
    return;
  }
  char extra;
  if (std::fread(&extra, 1, 1, view_) == 1) {
    // A file whose reported size is 0 (those of /proc) is empty to the library.
    if (limit_ == 0) {
      size_zero_ = true;
    } else {
      Fail("the file got longer between the library's read and the tool's");
    }
  }
}

bool ListingsFile::NextLine(std::size_t last, Line* line) {
  if (!want_lines_ || next_line_ > last) return false;
  while (lines_.empty() || lines_.back().number < next_line_) {
    if (lines_over_ || changed_) return false;
    if (scanned_ < loaded_ || loaded_ >= limit_) {
      ScanLines(scanned_);
    } else {
      LoadMore();
    }
  }
  if (lines_.front().number > next_line_) return false;  // dropped: cannot happen
  const Line* it = &lines_[next_line_ - lines_.front().number];
  // Its place among the records is known once a read has passed its start.
  if (!finished_ && it->begin >= std::max(position_, breaks_end_)) return false;
  *line = *it;
  while (!spans_.empty() && spans_.front().end <= line->begin) spans_.pop_front();
  line->inside_record =
      line->inside_record || (!spans_.empty() && spans_.front().begin <= line->begin);
  ++next_line_;
  return true;
}

}  // namespace listings_cli
