// One listings file read through the library, record by record, beside the
// tool's own view of the same bytes: a window that moves through the file
// as the records are read, so that the tool holds only the lines around the
// current record, never a second copy of the file. The view is checked
// against the library's: its length against ListingsGetMaxSize(), every
// record's end against ListingsGetCurrentPosition() and every accepted
// record's texts against the library's.
#ifndef LISTINGS_TOOLS_LISTINGS_FILE_H
#define LISTINGS_TOOLS_LISTINGS_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input_file.h"
#include "library_rules.h"
#include "mapped_file.h"
#include "listings.h"

namespace listings_cli {

// A physical line: LF, CR LF and a lone CR each end one. A last line without
// a line end counts; nothing after the last line end is a line. The first
// NUL byte ends the text, and the line it is on is the last one.
struct Line {
  std::size_t number;  // 1-based
  std::size_t begin;   // offset of the first byte
  std::size_t end;     // offset of the line end, of the NUL, or of the end of the file
  LineEnd ending;      // kNone on the last line and on the NUL's line
  std::size_t fields;  // TAB bytes before `end`, plus one
  bool has_nul;        // the text ends at `end` (a NUL there)
  bool inside_record;  // `begin` lies in the bytes a read call took for its fields
};

// A field's value as the library cuts it: [begin, end), without the spaces
// around it.
using Field = FieldSpan;

// What one read call gave.
struct RecordRead {
  bool is_record;  // else the library's error text is in `error`
  ListingsRecord record;
  std::string error;
  long host_line;     // the library's line count: the number of read calls
  std::size_t line;   // physical line of the record's first field
  std::size_t start;  // offset of its first field
  std::size_t end;    // where the next call starts skipping line breaks
  Field fields[7];    // its seven fields in the file's bytes
  bool high_bytes;    // whether the record may hold bytes above 0x7F
  bool whole_line;    // the record is the whole of line `line`, found from its cut
};

// The view's kept lines and reads, oldest first: a vector whose front is
// dropped in bulk, so that an index is one addition (a deque's is not).
template <typename T>
class FrontQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  const T& operator[](std::size_t i) const { return items_[head_ + i]; }
  const T& front() const { return items_[head_]; }
  const T& back() const { return items_.back(); }
  typename std::vector<T>::const_iterator begin() const {
    return items_.begin() + static_cast<std::ptrdiff_t>(head_);
  }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }
  void push_back(const T& item) { items_.push_back(item); }
  void pop_front() {
    if (++head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= 1024 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  std::vector<T> items_;
  std::size_t head_ = 0;
};

// How a file is read: what the caller needs of the tool's view.
struct ReadingOptions {
  bool lines = false;   // NextLine gives every physical line (else passed lines go at once)
  bool map = true;      // the view may be a memory map (else it is read in chunks)
  bool keep = false;    // the view keeps the whole file for held_bytes() (else it moves on)
  bool view = true;     // without: only the library is read (no fields, lines or checks)
  bool fields = true;   // every record's fields are cut and held against the library's
  bool numbers = true;  // every record's physical line is known
  // A record that is the rest of its line gives that line from its cut
  // (else every line is found by a scan of its own); the tests hold the
  // two alike.
  bool lines_from_cuts = true;
};

// The one loop over the library's six functions, for every command: each
// read call, and where its record lies in the file's bytes.
class ListingsFile {
 public:
  ListingsFile() = default;
  ~ListingsFile();
  ListingsFile(const ListingsFile&) = delete;
  ListingsFile& operator=(const ListingsFile&) = delete;

  // Loads the input in the library and opens the tool's view of it. On
  // failure returns false with the library's text and the reason.
  bool Open(InputFile& input, const ReadingOptions& options, std::string* error);
  bool Open(InputFile& input, bool lines, std::string* error, bool map = true) {
    ReadingOptions options;
    options.lines = lines;
    options.map = map;
    return Open(input, options, error);
  }
  // Loads the file at `path` in the library, with `bytes` (which must
  // outlive the reading) as the view: bytes the caller holds already.
  bool Open(const std::string& path, std::string_view bytes, const ReadingOptions& options,
            std::string* error);
  // Reads the next record; false at the end of the data, and when the view
  // does not match the library's bytes (changed()).
  bool Next(RecordRead* result);
  // The next line up to line `last` that is whole and whose place among the
  // records is known (its beginning lies before the end of the last record
  // read, or in the line breaks before the next one, or the reading is
  // over); false when there is none yet.
  bool NextLine(std::size_t last, Line* line);
  // Called while a long run of line breaks is passed, so that the lines in
  // it are taken (with NextLine) before they pile up.
  void OnLinesWaiting(std::function<void()> take) { take_lines_ = std::move(take); }
  // Cuts the fields of the record Next just gave, where Next does not
  // (ReadingOptions::fields); false when they end elsewhere than the
  // library's record.
  bool Cut(RecordRead* result);
  // Gives the pages of a mapped view back to the system; held_bytes() stays
  // valid, read again from the file where it is touched.
  void ReleaseView() { map_.Release(0, map_.size()); }
  // The same for the whole pages inside [begin, end) of the view.
  void ReleaseView(std::size_t begin, std::size_t end) { map_.Release(begin, end); }
  // Closes the file in the library, releasing its copy, and lets go of the
  // input's stream (the input may be closed now); held_bytes() stays.
  void CloseLibrary();

  // The descriptor of the file held_bytes() is a map of (from its first
  // byte), until CloseLibrary; -1 when the view is no map.
  int mapped_fd() const;

  // The whole view, with ReadingOptions::keep (or the bytes the caller
  // gave); shorter when the file got shorter (changed()).
  std::string_view held_bytes() const;
  // The whole view at once, for a text the tool converts before it reads
  // it: before any record is read, and no line is scanned from here on.
  // Shorter when the file got shorter (changed()).
  std::string_view WholeText();
  // The byte at `offset`, at or after the current record's start (or the
  // first line NextLine has not given); NUL from the end of the file on.
  char Byte(std::size_t offset);
  // The file's first `size` bytes (fewer where it is shorter), loaded as
  // Byte would load them; empty where the window no longer starts at the
  // file's start. Valid until more is loaded.
  std::string_view Head(std::size_t size);
  // The field's bytes in the window: valid until the next Next or NextLine.
  std::string_view View(const Field& field) {
    if (field.begin >= field.end) return {};
    if (field.end > loaded_) Load(field.end);
    if (field.begin < base_ || field.end > loaded_) return {};
    return std::string_view(window_ + (field.begin - base_), field.end - field.begin);
  }
  // The seven fields' bytes of the record Next just gave, as View gives
  // each: the window holds its bytes from its start through its end.
  void Views(const RecordRead& read, std::string_view* fields) {
    if (read.start < base_ || read.end > loaded_) {
      for (int k = 0; k < 7; ++k) fields[k] = View(read.fields[k]);
      return;
    }
    for (int k = 0; k < 7; ++k) {
      const Field& f = read.fields[k];
      fields[k] = f.begin >= f.end ? std::string_view()
                                   : std::string_view(window_ + (f.begin - base_), f.end - f.begin);
    }
  }
  // Physical line of `offset` (within the kept part, or ahead of it).
  std::size_t LineOf(std::size_t offset);
  // Physical line of field `k` of the record Next just gave.
  std::size_t FieldLine(const RecordRead& read, int k) {
    return read.whole_line ? read.line : LineOf(read.fields[k].begin);
  }

  std::int64_t position() const;
  std::int64_t size() const { return static_cast<std::int64_t>(limit_); }
  // The view failed to be read, or does not hold the library's bytes: the
  // file changed between the two reads.
  bool changed() const { return changed_; }
  const std::string& view_error() const { return view_error_; }
  // After Open failed: whether for want of memory.
  bool short_of_memory() const { return short_of_memory_; }
  // The system reported a size of 0 for a file that has bytes: the library
  // read none of them (files of /proc, for one).
  bool size_zero() const { return size_zero_; }
  // Records and errors so far.
  std::size_t reads() const { return reads_; }

 private:
  void Load(std::size_t end);        // makes the bytes before `end` present
  void LoadMore();                   // one more chunk
  void ScanLines(std::size_t upto);  // lines of the loaded bytes, to the one holding `upto`
  void Discard();                    // drops bytes and lines no longer needed
  void DropLines();                  // drops lines no longer needed
  // The line of a record that is one whole line, from its cut.
  bool TakeRecordLine(const RecordCut& cut, RecordRead* result);
  RecordCut CutLong(std::size_t start);                // a record longer than a chunk, of a map
  void GiveBack(std::size_t* from, std::size_t upto);  // map pages [*from, upto) go
  bool Fail(const std::string& reason);
  void CheckEnd();

  bool LoadLibrary(const std::string& path, std::string* error);
  void ReadWhole();  // the view read whole into data_
  bool NextRecordOnly(std::int32_t after, RecordRead* result);
  std::size_t CountLinesTo(std::size_t offset);
  std::size_t SkipLineBreaks(std::size_t from);

  std::FILE* view_ = nullptr;
  std::size_t limit_ = 0;  // ListingsGetMaxSize()
  // The window: bytes [base_, loaded_) of the file at window_, either in
  // data_ (read), in a read-only map of the whole file, or in the bytes the
  // caller gave (then whole_).
  const char* window_ = nullptr;
  std::vector<char> data_;
  MappedFile map_;
  RecordCutter cutter_;  // the records' cut, its masks kept from one to the next
  std::size_t base_ = 0;
  std::size_t loaded_ = 0;
  std::size_t released_ = 0;      // map pages before this are given back
  std::size_t counted_to_ = 0;    // CountLinesTo: the line ends before this are counted
  std::size_t counted_line_ = 1;  // the line of counted_to_
  std::function<void()> take_lines_;
  std::size_t breaks_end_ = 0;  // the line breaks before the next record end here
  std::string view_error_;

  // Line scanning state.
  // Lines are found as they are needed (LineOf, NextLine), or taken from
  // the record cut that holds one whole.
  std::size_t scanned_ = 0;  // bytes looked at for line ends
  std::size_t line_begin_ = 0;
  std::size_t line_tabs_ = 0;
  std::size_t lines_done_ = 0;    // whole lines found
  FrontQueue<Line> lines_;        // kept lines, from the oldest still needed
  std::size_t hint_ = 0;          // index in lines_ of the line LineOf found last
  std::size_t next_line_ = 1;     // the number NextLine gives next
  FrontQueue<Field> spans_;       // [start, end) of recent reads, for inside_record
  std::size_t record_start_ = 0;  // of the current record: bytes before it may go
  std::size_t position_ = 0;      // the library's position after the last read
  std::size_t reads_ = 0;

  bool open_ = false;
  bool short_of_memory_ = false;
  bool view_on_ = true;          // there is a view at all
  bool cut_fields_ = true;       // Next cuts every record's fields
  bool numbered_ = true;         // the records' lines are known
  bool whole_ = false;           // window_ holds the whole file from the start
  bool keep_ = false;            // nothing of the view is given back
  bool lines_from_cuts_ = true;  // ReadingOptions::lines_from_cuts
  bool changed_ = false;
  bool size_zero_ = false;
  bool finished_ = false;  // the library's end of data was reached
  bool want_lines_ = true;
  bool pending_cr_ = false;
  bool lines_over_ = false;  // the text's last line is found
  bool nul_seen_ = false;
};

}  // namespace listings_cli

#endif
