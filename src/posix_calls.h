// The system calls and heap functions the POSIX platform layer makes, as a
// table. In the shipped library the table is a constant, so every call
// compiles to a direct call; the test build (LISTINGS_FAULT_SEAM) makes it a
// variable that tests fill with their own functions to make any step fail
// (platform_seam.cpp).
#ifndef LISTINGS_SRC_POSIX_CALLS_H
#define LISTINGS_SRC_POSIX_CALLS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace listings {

struct PosixCalls {
  int (*openFile)(const char* path, int flags);
  int (*statFile)(int fd, struct stat* info);
  ssize_t (*readFile)(int fd, void* dst, std::size_t count);
  int (*closeFile)(int fd);
  void* (*allocate)(std::size_t bytes);
  void (*release)(void* block);
};

inline int RealOpen(const char* path, int flags) {
  return ::open(path, flags);
}
inline int RealFstat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}
inline ssize_t RealRead(int fd, void* dst, std::size_t count) {
  return ::read(fd, dst, count);
}
inline int RealClose(int fd) {
  return ::close(fd);
}
inline void* RealAllocate(std::size_t bytes) {
  return std::malloc(bytes);
}
inline void RealRelease(void* block) {
  std::free(block);
}

#if defined(LISTINGS_FAULT_SEAM)
// The real calls, and the table in force (a copy of them until a test
// replaces entries).
extern const PosixCalls kRealPosixCalls;
extern PosixCalls g_posixCalls;
#else
inline constexpr PosixCalls g_posixCalls = {RealOpen,  RealFstat,    RealRead,
                                            RealClose, RealAllocate, RealRelease};
#endif

inline int SysOpen(const char* path, int flags) {
  return g_posixCalls.openFile(path, flags);
}
inline int SysFstat(int fd, struct stat* info) {
  return g_posixCalls.statFile(fd, info);
}
inline ssize_t SysRead(int fd, void* dst, std::size_t count) {
  return g_posixCalls.readFile(fd, dst, count);
}
inline int SysClose(int fd) {
  return g_posixCalls.closeFile(fd);
}
inline void* SysAllocate(std::size_t bytes) {
  return g_posixCalls.allocate(bytes);
}
inline void SysRelease(void* block) {
  g_posixCalls.release(block);
}

}  // namespace listings

#endif
