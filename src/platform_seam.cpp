// Test build only: the table through which the POSIX platform layer makes its
// calls, filled with the real ones until a test replaces an entry.
#include "posix_calls.h"

namespace listings {

namespace {

int RealOpen(const char* path, int flags) {
  return ::open(path, flags);
}
int RealFstat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}
ssize_t RealRead(int fd, void* dst, std::size_t count) {
  return ::read(fd, dst, count);
}
int RealClose(int fd) {
  return ::close(fd);
}
void* RealAllocate(std::size_t bytes) {
  return std::malloc(bytes);
}
void RealRelease(void* block) {
  std::free(block);
}

}  // namespace

const PosixCalls kRealPosixCalls = {RealOpen,  RealFstat,    RealRead,
                                    RealClose, RealAllocate, RealRelease};
PosixCalls g_posixCalls = kRealPosixCalls;

}  // namespace listings
