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
// a read into it would fault its pages in one by one. Faulted in by the
// kernel ahead of the read, a piece of 256 KiB at a time just before the
// read that fills it, the 200 MB load takes about a fifth less time: the
// pages the kernel clears are still in the cache when the read overwrites
// them. Smaller blocks are often resident already, where the walk costs
// more than it saves. A kernel without MADV_POPULATE_WRITE refuses it: the
// read then faults the pages in as before.
bool PlatformReadIntoFreshBlock(PlatformFile file, char* block, std::uint32_t count) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uint32_t kFreshlyMapped = std::uint32_t{32} << 20;
  constexpr std::uint32_t kPiece = std::uint32_t{256} << 10;
  constexpr std::uintptr_t kPage = 4096;
  if (count >= kFreshlyMapped) {
    char* piece = block;
    std::uint32_t left = count;
    while (left != 0) {
      // Pieces after the first start on a page, so that only whole pages
      // are faulted in and every one of them is; a page the block shares
      // with its neighbour, or with the byte after the text, is left to
      // the read. Pages are found by pointer arithmetic alone.
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(piece);
      const std::uint32_t lead = static_cast<std::uint32_t>((kPage - at % kPage) % kPage);
      std::uint32_t bytes = left;
      if (left > lead + kPiece) bytes = lead + kPiece;
      const std::uint32_t whole = static_cast<std::uint32_t>((bytes - lead) / kPage * kPage);
      if (whole != 0) ::madvise(piece + lead, whole, MADV_POPULATE_WRITE);
      if (!PlatformRead(file, piece, bytes)) return false;
      piece += bytes;
      left -= bytes;
    }
    return true;
  }
#else
  (void)block;
#endif
  return PlatformRead(file, block, count);
}

}  // namespace listings
