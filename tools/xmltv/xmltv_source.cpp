#include "xmltv/xmltv_source.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "reading/lint.h"
#include "reading/listings_file.h"

namespace listings_cli {

LineStarts::LineStarts(const std::string& bytes) {
  starts_.push_back(0);
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') ++i;
    if ((bytes[i] == '\n' || bytes[i] == '\r') && i + 1 < size) starts_.push_back(i + 1);
  }
}

std::size_t LineStarts::LineOf(std::size_t offset) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                  starts_.begin());
}

void RecordFields(const std::string& bytes, std::size_t offset, std::size_t count,
                  std::string* texts) {
  std::size_t cursor = offset;
  for (std::size_t f = 0; f < count; ++f) {
    const FieldCut cut = CutField(bytes, cursor);
    texts[f].assign(bytes, cut.begin, cut.end - cut.begin);
    cursor = cut.next;
  }
}

XmltvSource::~XmltvSource() {
  if (open_) ListingsCloseFile();
}

bool XmltvSource::Open(std::string* failure) {
  if (!ListingsOpenFileA(input_.library_path().c_str())) {
    *failure = input_.ExplainFailure(ListingsGetLastErrorStringA());
    return false;
  }
  open_ = true;
  record_.size = sizeof record_;
  if (first_columns_) LoadBytes();
  return true;
}

bool XmltvSource::Next() {
  const std::int32_t before = ListingsGetCurrentPosition();
  start_ = before < 0 ? 0 : static_cast<std::size_t>(before);
  ++reads_;
  is_record_ = ListingsReadRecordA(&record_) != 0;
  if (!is_record_) {
    error_ = ListingsGetLastErrorStringA();
    if (error_.empty()) return false;
  } else if (first_columns_) {
    RecordFields(bytes_, RecordStart(bytes_, start_), 3, columns_);
  }
  return true;
}

std::string XmltvSource::ExplainedError() {
  RecordRead read{};
  read.is_record = false;
  read.record = record_;
  read.error = error_;
  read.host_line = reads_;
  read.line = line();
  read.start = RecordStart(bytes_, start_);
  std::string texts[7];
  RecordFields(bytes_, read.start, 7, texts);
  std::string_view fields[7];
  for (int k = 0; k < 7; ++k) fields[k] = texts[k];
  return ExplainError(read, fields).message;
}

std::size_t XmltvSource::LineAt(std::size_t start) {
  if (!loaded_) LoadBytes();
  if (lines_ == nullptr) lines_.reset(new LineStarts(bytes_));
  return lines_->LineOf(RecordStart(bytes_, start));
}

void XmltvSource::LoadBytes() {
  loaded_ = true;
  std::FILE* file = std::fopen(input_.library_path().c_str(), "rb");
  bool ok = file != nullptr;
  if (ok) {
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes_.append(chunk, got);
    ok = std::ferror(file) == 0;
    std::fclose(file);
  }
  const std::int32_t loaded = ListingsGetMaxSize();
  changed_ = !ok || loaded < 0 || bytes_.size() != static_cast<std::size_t>(loaded);
}

std::int64_t XmltvSource::position() const {
  return ListingsGetCurrentPosition();
}

std::int64_t XmltvSource::size() const {
  return ListingsGetMaxSize();
}

}  // namespace listings_cli
