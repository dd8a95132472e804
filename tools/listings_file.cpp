#include "listings_file.h"

#include <cstdio>
#include <cstring>

namespace listings_cli {

namespace {

// The whole file in binary mode, as the library sees it.
bool ReadBytes(const std::string& path, std::string* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

}  // namespace

ListingsFile::~ListingsFile() {
  if (open_) ListingsCloseFile();
}

bool ListingsFile::Open(const std::string& path, std::string* error) {
  if (!ListingsOpenFileA(path.c_str())) {
    *error = ListingsGetLastErrorStringA();
    return false;
  }
  open_ = true;
  if (!ReadBytes(path, &bytes_)) {
    *error = "Couldn't read file";
    return false;
  }
  lines_.reset(new LineMap(bytes_));
  return true;
}

bool ListingsFile::Next(ReadResult* result) {
  std::int32_t before = ListingsGetCurrentPosition();
  std::memset(&result->record, 0, sizeof result->record);
  result->record.size = sizeof result->record;
  result->is_record = ListingsReadRecordA(&result->record) != 0;
  if (result->is_record) {
    result->error.clear();
  } else {
    result->error = ListingsGetLastErrorStringA();
    if (result->error.empty()) return false;
  }
  // The library skips line breaks before the first field; do the same here
  // to find where the record really starts.
  std::size_t start = SkipLineBreaksAt(bytes_, before < 0 ? 0 : static_cast<std::size_t>(before));
  result->line = lines_->LineOf(start);
  result->fields = ScanRecordFields(bytes_, start);
  std::int32_t after = ListingsGetCurrentPosition();
  result->span = {start, after < 0 ? start : static_cast<std::size_t>(after)};
  return true;
}

std::int64_t ListingsFile::position() const {
  return ListingsGetCurrentPosition();
}

std::int64_t ListingsFile::size() const {
  return ListingsGetMaxSize();
}

}  // namespace listings_cli
