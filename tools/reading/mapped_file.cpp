#include "mapped_file.h"

// No map on Windows, nor in the web page, whose files are in memory already
// (a map there would be one more copy).
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define LISTINGS_MAPS_FILES 1
#else
#define LISTINGS_MAPS_FILES 0
#endif

#if LISTINGS_MAPS_FILES
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#endif

namespace listings_cli {

#if LISTINGS_MAPS_FILES
namespace {

constexpr std::size_t kPage = 4096;

// A mapped file cut short by someone else faults on the pages it lost.
extern "C" void OnBusError(int) {
  static const char kMessage[] =
      "listings: error: a file got shorter while it was read; check it again\n";
  // POSIX lets a signal handler call write and _exit, but not stdio or exit.
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(2);
}

void InstallBusGuard() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnBusError;
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

bool MappedFile::Map(int fd, std::size_t size) {
  Unmap();
  struct stat info;
  // mmap refuses a length of 0 but accepts one past the end of the file, where a read would then
  // fault.
  if (size == 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) < size)
    return false;
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapping == MAP_FAILED) return false;
  InstallBusGuard();
  data_ = static_cast<char*>(mapping);
  size_ = size;
  file_size_ = static_cast<std::uint64_t>(info.st_size);
  madvise(mapping, size, MADV_SEQUENTIAL);
  return true;
}

void MappedFile::Unmap() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void MappedFile::Release(std::size_t begin, std::size_t end) {
  if (data_ == nullptr) return;
  begin = (begin + kPage - 1) / kPage * kPage;
  // Rounds inwards: [5000, 13000) of a larger mapping becomes [8192, 12288). An end at or past
  // size_ rounds up instead, so with a size of 10000 it becomes 12288 and the last, partly used
  // page goes too.
  end = end >= size_ ? (size_ + kPage - 1) / kPage * kPage : end / kPage * kPage;
  if (begin < end) madvise(data_ + begin, end - begin, MADV_DONTNEED);
}

#else

bool MappedFile::Map(int, std::size_t) {
  return false;
}
void MappedFile::Unmap() {}
void MappedFile::Release(std::size_t, std::size_t) {}

#endif

}  // namespace listings_cli
