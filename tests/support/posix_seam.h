// The test side of the POSIX seam: replaces the library's system calls and
// heap functions with counting ones that can fail on request, and can serve a
// file from memory so that fuzzing and table tests need no disk.
#ifndef LISTINGS_TESTS_SUPPORT_POSIX_SEAM_H
#define LISTINGS_TESTS_SUPPORT_POSIX_SEAM_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace seam {

// The operations the library makes through the seam, in the order of a load:
// open, a stat in the open (regular file?), a stat for the size, the buffer's
// allocation, reads, close. Release is counted but never fails.
enum class Op { kOpen, kStat, kAllocate, kRead, kClose, kRelease };
const char* OpName(Op op);

// The path under which the memory file is served.
extern const char kMemoryPath[];

struct Counters {
  int calls = 0;        // every failable call (all but release)
  int opens = 0;        // descriptors handed out
  int closes = 0;       // descriptors given back
  int allocations = 0;  // blocks handed out
  int releases = 0;     // non-null blocks given back
  std::size_t largestAllocation = 0;
  std::set<const void*> liveBlocks;
  std::vector<Op> trace;  // every failable call, in order
};

// Installs the counting table for its lifetime; restores the real calls after.
// Closes the library's file on installing and on leaving.
class Seam {
 public:
  Seam();
  ~Seam();
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;

  Counters& counters();
  void ResetCounters();

  // "" when no block the library allocated is live but `errorCopy` (the
  // error text it may keep), and every descriptor it opened is closed;
  // otherwise what it still holds.
  std::string WhatIsHeld(const void* errorCopy) const;

  // Fails the n-th failable call from now on (1-based; 0: none); with
  // `persistent`, that call and every later one fail. A failing call sets
  // errno to `error`, or to EIO (ENOENT for an open) when it is 0.
  void FailAt(int n, bool persistent = false, int error = 0);
  // The first call that was made to fail, if any.
  bool failed() const;
  Op failedOp() const;

  // Serves `bytes` as a regular file at kMemoryPath.
  void ServeFromMemory(std::string bytes);
  // At most this many bytes per read (0: no limit), for memory and real files.
  void LimitReadChunk(std::size_t bytes);
  // Hooks run instead of nothing; each may change the result or errno.
  std::function<void(int fd, struct stat* info, int* result)> afterStat;
  std::function<bool(int fd, void* dst, std::size_t count, ssize_t* result)> beforeRead;
};

}  // namespace seam

#endif
