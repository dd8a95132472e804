// POSIX file access and heap. There are no share modes here: other processes
// may write the file while it loads, and a file that shrinks meanwhile fails
// the read.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform.h"
#include "posix_calls.h"

namespace listings {

namespace {

inline int Descriptor(PlatformFile file) {
  return static_cast<int>(file.value);
}

}  // namespace

bool PlatformOpen(const char* path, PlatformFile* file) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below.
  int fd;
  do {
    fd = SysOpen(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  if (SysFstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    SysClose(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file->value = fd;
  return true;
}

bool PlatformFileSize(PlatformFile file, std::uint64_t* size) {
  struct stat info;
  if (SysFstat(Descriptor(file), &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool PlatformRead(PlatformFile file, char* dst, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t got = SysRead(Descriptor(file), dst + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

void PlatformClose(PlatformFile file) {
  SysClose(Descriptor(file));
}

// Plain heap memory. A huge-page hint for large buffers makes back-to-back
// loads faster but a load after an idle pause slower (on a virtual machine
// that hands idle memory back to its host), so there is none.
void* PlatformAllocate(std::size_t bytes) {
  return SysAllocate(bytes);
}

void PlatformRelease(void* block) {
  SysRelease(block);
}

// glibc maps every block above 32 MiB (its largest threshold) afresh, and
// the read would then fault its pages in one by one; faulted in by the
// kernel at once beforehand, the 200 MB load takes about a tenth less time.
// Smaller blocks are often resident already, where the walk costs more
// than it saves. A kernel without MADV_POPULATE_WRITE refuses it: the read
// then faults the pages in as before.
void PlatformPrepareForRead(void* block, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::size_t kFreshlyMapped = std::size_t{32} << 20;
  if (bytes < kFreshlyMapped) return;
  // The whole pages inside the block, found by pointer arithmetic.
  const std::size_t kPage = 4096;
  char* const start = static_cast<char*>(block);
  const std::size_t lead = (kPage - reinterpret_cast<std::uintptr_t>(start) % kPage) % kPage;
  const std::size_t whole = (bytes - lead) / kPage * kPage;
  ::madvise(start + lead, whole, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace listings
