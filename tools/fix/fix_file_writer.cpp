#include "fix/fix_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace listings_cli {

namespace {

#if defined(_WIN32)
int OpenNew(const char* path, int mode) {
  (void)mode;
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long Write(int fd, const void* data, std::size_t size) {
  unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return _write(fd, data, chunk);
}
int Sync(int fd) {
  return _commit(fd);
}
int Close(int fd) {
  return _close(fd);
}
int Rename(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return -1;
}
int Remove(const char* path) {
  return _unlink(path);
}
int ProcessId() {
  return _getpid();
}
#else
int OpenNew(const char* path, int mode) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}
long Write(int fd, const void* data, std::size_t size) {
  return static_cast<long>(::write(fd, data, size));
}
int Sync(int fd) {
  return ::fsync(fd);
}
int Close(int fd) {
  return ::close(fd);
}
int Rename(const char* from, const char* to) {
  return std::rename(from, to);
}
int Remove(const char* path) {
  return ::unlink(path);
}
int ProcessId() {
  return static_cast<int>(::getpid());
}
#endif

const FileOps kRealOps = {OpenNew, Write, Sync, Close, Rename, Remove};

// The temporary files that exist, for the signal handler, which may only
// remove them: fixed slots, nothing allocated.
constexpr int kSlots = 4;
constexpr std::size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
volatile std::sig_atomic_t g_used[kSlots];

extern "C" void RemoveTempFilesAndDie(int signal) {
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i]) Remove(g_paths[i]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The slot now holding `path`, or -1 when none is free.
int Track(const std::string& path) {
  static bool installed = false;
  if (!installed) {
    installed = true;
#if defined(_WIN32)
    const int kSignals[] = {SIGINT, SIGTERM};
#else
    const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#endif
    for (int s : kSignals) {
      // A signal the caller ignores stays ignored.
      if (std::signal(s, RemoveTempFilesAndDie) == SIG_IGN) std::signal(s, SIG_IGN);
    }
  }
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) continue;
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    g_used[i] = 1;
    return i;
  }
  return -1;
}

void Untrack(int slot) {
  if (slot >= 0) g_used[slot] = 0;
}

std::string Reason() {
  return std::strerror(errno);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemTempDirectory() {
#if defined(_WIN32)
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  if (n > 0 && n < sizeof buffer) return std::string(buffer, n);
  return ".";
#else
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
#endif
}

#if !defined(_WIN32)
// Makes a rename in `dir` last; a failure here loses nothing, so is ignored.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

const FileOps& RealFileOps() {
  return kRealOps;
}

TempFile::~TempFile() {
  if (!path_.empty()) ops_.remove(path_.c_str());
  Untrack(slot_);
}

bool TempFile::Write(const std::string& beside, std::string_view bytes, bool durable,
                     std::string* error) {
  std::string dir, stem;
  int mode = 0666;
  if (beside.empty()) {
    dir = SystemTempDirectory();
    stem = "listings-fix";
  } else {
    dir = DirectoryOf(beside);
    stem = "." + BaseName(beside);
#if !defined(_WIN32)
    struct stat info;
    if (::stat(beside.c_str(), &info) == 0) mode = static_cast<int>(info.st_mode & 07777);
#endif
  }
  std::string base = dir;
  if (base.back() != '/' && base.back() != '\\') base += '/';
  static unsigned counter = 0;
  int fd = -1;
  std::string name;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%lx.tmp", ProcessId(), ++counter,
                  static_cast<unsigned long>(std::time(nullptr)) ^
                      static_cast<unsigned long>(attempt * 2654435761u));
    name = base + stem + suffix;
    fd = ops_.open_new(name.c_str(), mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = "cannot create a temporary file in " + dir + ": " + Reason();
    return false;
  }
  path_ = name;
  slot_ = Track(path_);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    long done = ops_.write(fd, data, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      *error = "cannot write " + path_ + ": " + Reason();
      ops_.close(fd);
      return false;
    }
    data += done;
    left -= static_cast<std::size_t>(done);
  }
  if (durable && ops_.sync(fd) != 0) {
    *error = "cannot flush " + path_ + " to disk: " + Reason();
    ops_.close(fd);
    return false;
  }
  if (ops_.close(fd) != 0) {
    *error = "cannot write " + path_ + ": " + Reason();
    return false;
  }
  return true;
}

bool TempFile::Commit(const std::string& target, std::string* error) {
  if (ops_.rename(path_.c_str(), target.c_str()) != 0) {
    *error = "cannot rename " + path_ + " to " + target + ": " + Reason();
    return false;
  }
  path_.clear();
  Untrack(slot_);
  slot_ = -1;
#if !defined(_WIN32)
  SyncDirectory(DirectoryOf(target));
#endif
  return true;
}

}  // namespace listings_cli
