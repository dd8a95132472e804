// The one place the tool maps a file: read-only, with the one guard against
// a file cut short while it is mapped (a fault on its lost pages), which
// says so and ends the run with status 2, as for any file that changes
// while it is read. Where the system has no map (Windows, the web page),
// Map() says no and the caller reads the bytes.
#ifndef LISTINGS_TOOLS_MAPPED_FILE_H
#define LISTINGS_TOOLS_MAPPED_FILE_H

#include <cstddef>
#include <cstdint>

namespace listings_cli {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `size` bytes of the regular file open as `fd`; false when
  // it is no regular file, is shorter, or cannot be mapped.
  bool Map(int fd, std::size_t size);
  void Unmap();
  bool mapped() const { return data_ != nullptr; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The file's size when it was mapped.
  std::uint64_t file_size() const { return file_size_; }
  // Gives the whole pages inside [begin, end) back to the system; read
  // again, they come back from the file.
  void Release(std::size_t begin, std::size_t end);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t file_size_ = 0;
};

}  // namespace listings_cli

#endif
