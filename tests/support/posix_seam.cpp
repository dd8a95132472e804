#include "posix_seam.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "listings.h"
#include "posix_calls.h"

namespace seam {

const char kMemoryPath[] = "<memory file>";

namespace {

// A descriptor no process can have, so that calls the seam does not cover
// (fcntl, posix_fadvise) fail harmlessly on it.
constexpr int kMemoryFd = INT_MAX - 1;

struct State {
  Seam* active = nullptr;
  Counters counters;
  int failAt = 0;
  bool persistent = false;
  int error = 0;
  bool failed = false;
  Op failedOp = Op::kOpen;
  bool serving = false;
  std::string memory;
  std::size_t memoryOffset = 0;
  std::size_t readChunk = 0;
};

State g;

// Counts a failable call; true when it is to fail.
bool Fails(Op op) {
  int n = ++g.counters.calls;
  g.counters.trace.push_back(op);
  bool fail = g.failAt != 0 && (n == g.failAt || (g.persistent && n > g.failAt));
  if (fail && !g.failed) {
    g.failed = true;
    g.failedOp = op;
  }
  return fail;
}

int Open(const char* path, int flags) {
  if (Fails(Op::kOpen)) {
    errno = g.error != 0 ? g.error : ENOENT;
    return -1;
  }
  int fd;
  if (g.serving && std::strcmp(path, kMemoryPath) == 0) {
    g.memoryOffset = 0;
    fd = kMemoryFd;
  } else {
    fd = listings::kRealPosixCalls.openFile(path, flags);
  }
  if (fd >= 0) ++g.counters.opens;
  return fd;
}

int Stat(int fd, struct stat* info) {
  if (Fails(Op::kStat)) {
    errno = g.error != 0 ? g.error : EIO;
    return -1;
  }
  int result;
  if (fd == kMemoryFd) {
    std::memset(info, 0, sizeof *info);
    info->st_mode = S_IFREG | 0444;
    info->st_size = static_cast<off_t>(g.memory.size());
    result = 0;
  } else {
    result = listings::kRealPosixCalls.statFile(fd, info);
  }
  if (g.active->afterStat) g.active->afterStat(fd, info, &result);
  return result;
}

ssize_t Read(int fd, void* dst, std::size_t count) {
  if (Fails(Op::kRead)) {
    errno = g.error != 0 ? g.error : EIO;
    return -1;
  }
  ssize_t result;
  if (g.active->beforeRead && g.active->beforeRead(fd, dst, count, &result)) return result;
  if (g.readChunk != 0 && count > g.readChunk) count = g.readChunk;
  if (fd == kMemoryFd) {
    std::size_t left = g.memory.size() - g.memoryOffset;
    if (count > left) count = left;
    std::memcpy(dst, g.memory.data() + g.memoryOffset, count);
    g.memoryOffset += count;
    return static_cast<ssize_t>(count);
  }
  return listings::kRealPosixCalls.readFile(fd, dst, count);
}

int Close(int fd) {
  ++g.counters.closes;
  // The descriptor is given back even when the close is made to fail, as a
  // real close that reports EIO also releases it.
  int result = fd == kMemoryFd ? 0 : listings::kRealPosixCalls.closeFile(fd);
  if (Fails(Op::kClose)) {
    errno = g.error != 0 ? g.error : EIO;
    return -1;
  }
  return result;
}

void* Allocate(std::size_t bytes) {
  if (Fails(Op::kAllocate)) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) {
    ++g.counters.allocations;
    g.counters.liveBlocks.insert(block);
    if (bytes > g.counters.largestAllocation) g.counters.largestAllocation = bytes;
  }
  return block;
}

void Release(void* block) {
  g.counters.trace.push_back(Op::kRelease);
  if (block != nullptr) {
    ++g.counters.releases;
    // A block the seam never handed out, or one released twice, is a fault
    // of the library: abort so that it cannot go unnoticed.
    if (g.counters.liveBlocks.erase(block) != 1) std::abort();
  }
  std::free(block);
}

}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpen:
      return "open";
    case Op::kStat:
      return "stat";
    case Op::kAllocate:
      return "allocate";
    case Op::kRead:
      return "read";
    case Op::kClose:
      return "close";
    case Op::kRelease:
      return "release";
  }
  return "?";
}

// The library is left with no file and no error text on both sides of a
// seam's life, so that no block crosses from the real heap functions to the
// counting ones or back.
Seam::Seam() {
  if (g.active != nullptr) std::abort();
  ListingsCloseFile();
  g = State();
  g.active = this;
  listings::g_posixCalls = {Open, Stat, Read, Close, Allocate, Release};
}

Seam::~Seam() {
  g.failAt = 0;
  ListingsCloseFile();
  listings::g_posixCalls = listings::kRealPosixCalls;
  g = State();
}

Counters& Seam::counters() {
  return g.counters;
}

std::string Seam::WhatIsHeld(const void* errorCopy) const {
  std::size_t blocks = g.counters.liveBlocks.size() - g.counters.liveBlocks.count(errorCopy);
  int descriptors = g.counters.opens - g.counters.closes;
  std::string held;
  if (blocks != 0) held = std::to_string(blocks) + " block(s) leaked";
  if (descriptors != 0)
    held += (held.empty() ? "" : ", ") + std::to_string(descriptors) + " descriptor(s) leaked";
  return held;
}

void Seam::ResetCounters() {
  // Blocks still live (a loaded file, an error copy) stay tracked.
  std::set<const void*> live = std::move(g.counters.liveBlocks);
  g.counters = Counters();
  g.counters.liveBlocks = std::move(live);
  g.failed = false;
  g.failAt = 0;
}

void Seam::FailAt(int n, bool persistent, int error) {
  g.failAt = n == 0 ? 0 : g.counters.calls + n;
  g.persistent = persistent;
  g.error = error;
  g.failed = false;
}

bool Seam::failed() const {
  return g.failed;
}
Op Seam::failedOp() const {
  return g.failedOp;
}

void Seam::ServeFromMemory(std::string bytes) {
  g.serving = true;
  g.memory = std::move(bytes);
  g.memoryOffset = 0;
}

void Seam::LimitReadChunk(std::size_t bytes) {
  g.readChunk = bytes;
}

}  // namespace seam
