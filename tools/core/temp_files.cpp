#include "temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
#if defined(__linux__)
#include <sys/sendfile.h>
#endif

namespace listings_cli {

namespace {

constexpr std::size_t kWriteStep = std::size_t{1} << 20;
constexpr std::size_t kCopyStep = std::size_t{1} << 30;  // a copy's call: no copy through memory

#if defined(_WIN32)
int OpenUnnamed(const char*) {
  // The library opens the file by name and shares reading only, which a
  // delete-on-close handle does not allow: a named file it is.
  errno = ENOSYS;
  return -1;
}
int OpenNew(const char* path, int mode) {
  (void)mode;
  return _open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int OpenExisting(const char* path) {
  return _open(path, _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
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
int Link(int, const char*) {
  errno = ENOSYS;
  return -1;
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
int SetMode(int, unsigned) {
  return 0;  // the read-only attribute is all there is, and a new file has none
}
int SetOwner(int, unsigned, unsigned) {
  return 0;
}
long Copy(int, std::uint64_t*, int, std::size_t) {
  errno = ENOSYS;
  return -1;
}
#else
std::string ProcPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}
int OpenUnnamed(const char* dir) {
  // The web page's in-memory file system has no unnamed files.
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  return ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  (void)dir;
  errno = EOPNOTSUPP;
  return -1;
#endif
}
int OpenNew(const char* path, int mode) {
  return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}
int OpenExisting(const char* path) {
  // No O_CREAT: what is written through exists; O_TRUNC leaves devices and
  // FIFOs alone. The path is the one found with its links resolved: a link
  // there now was put there since, and is not followed.
  return ::open(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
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
int Link(int fd, const char* path) {
  // Through /proc needs no privilege; AT_EMPTY_PATH does, where /proc is not.
  if (::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
#if defined(AT_EMPTY_PATH)
  if (errno == ENOENT) return ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
#endif
  return -1;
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
int SetMode(int fd, unsigned mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode));
}
int SetOwner(int fd, unsigned user, unsigned group) {
  return ::fchown(fd, static_cast<uid_t>(user), static_cast<gid_t>(group));
}
long Copy(int from, std::uint64_t* offset, int to, std::size_t size) {
#if defined(__linux__)
  loff_t at = static_cast<loff_t>(*offset);
  ssize_t done = ::copy_file_range(from, &at, to, nullptr, size, 0);
  // Not between these two files (another file system, an old kernel):
  // sendfile copies between any two.
  if (done < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
    off_t sent = static_cast<off_t>(*offset);
    done = ::sendfile(to, from, &sent, size);
    if (done >= 0) at = static_cast<loff_t>(sent);
  }
  if (done >= 0) *offset = static_cast<std::uint64_t>(at);
  return static_cast<long>(done);
#else
  (void)from, (void)offset, (void)to, (void)size;
  errno = ENOSYS;
  return -1;
#endif
}
#endif

const FileOps kRealOps = {OpenUnnamed, OpenNew, OpenExisting, Write,   Sync,     Close,
                          Link,        Rename,  Remove,       SetMode, SetOwner, Copy};

// --- The registry: the names of the temporary files that exist, for the
// signal handler, which may only remove them: fixed slots, nothing
// allocated.
constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
// This type may be written and read across a signal handler, which a plain bool does not
// guarantee.
volatile std::sig_atomic_t g_used[kSlots];

void RemoveAll() {
  for (int i = 0; i < kSlots; ++i) {
    if (!g_used[i]) continue;
    g_used[i] = 0;
    Remove(g_paths[i]);
  }
}

extern "C" void RemoveTempFilesAndDie(int signal) {
  RemoveAll();
  // With the default action restored, raising the signal again ends the process by that signal, so
  // its parent sees the true cause and not an ordinary exit.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

extern "C" void RemoveTempFilesAtExit() {
  RemoveAll();
}

void InstallHandlers() {
  // Track and Create both call this, so the flag keeps the exit function from being registered
  // more than once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RemoveTempFilesAtExit);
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

// The slot now holding `path`, or -1 when none is free (the file is then
// removed on the ordinary paths only).
int Track(const std::string& path) {
  InstallHandlers();
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) continue;
    // The path is copied, with its final NUL, before the slot is marked as used, so that the
    // handler does not find a marked slot with half a name.
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    g_used[i] = 1;
    return i;
  }
  return -1;
}

void Untrack(int* slot) {
  if (*slot >= 0) g_used[*slot] = 0;
  *slot = -1;
}

std::string Reason() {
  return std::strerror(errno);
}

// A name in `dir` for a file labelled `label` that no file has yet, made by
// `make` (returning false with errno EEXIST when the name is taken).
template <typename Make>
bool MakeUniqueName(const std::string& dir, const std::string& label, std::string* name,
                    Make make) {
  std::string base = dir;
  if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';
  // Shared by all calls of one instantiation, so two files made within the same second still get
  // different names.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[48];
    std::snprintf(unique, sizeof unique, "%d-%u-%lx.tmp", ProcessId(), ++counter,
                  static_cast<unsigned long>(std::time(nullptr)) ^
                      static_cast<unsigned long>(static_cast<unsigned>(attempt) * 2654435761u));
    *name = base + label + unique;
    if (make(*name)) return true;
    // Only a taken name is worth another try. A missing directory or a lack of permission would
    // fail the same way each time, so it is reported at once with its errno intact.
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

const FileOps& RealFileOps() {
  return kRealOps;
}

std::string SystemTempDirectory() {
#if defined(_WIN32)
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  // On success the result is the length without the NUL; when the buffer is too small it is the
  // size needed, which this test rejects.
  if (n > 0 && n < sizeof buffer) return std::string(buffer, n);
  return ".";
#else
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
#endif
}

bool TempFile::Create(const std::string& dir, const std::string& label, std::string* error) {
  // Lets one object be used again: the previous file is closed and removed before its fields are
  // overwritten.
  Discard();
  dir_ = dir.empty() ? SystemTempDirectory() : dir;
  label_ = label;
  InstallHandlers();
  int opened = ops_.open_unnamed(dir_.c_str());
#if !defined(_WIN32)
  if (opened >= 0) {
    // The library opens it by this path: where /proc is missing, a name.
    std::string proc = ProcPath(opened);
    struct stat by_fd, by_path;
    // Equal inode and device numbers prove that the path leads to the very file that is open, not
    // merely that something exists there.
    if (::fstat(opened, &by_fd) == 0 && ::stat(proc.c_str(), &by_path) == 0 &&
        by_fd.st_ino == by_path.st_ino && by_fd.st_dev == by_path.st_dev) {
      fd_ = opened;
      unnamed_ = true;
      path_ = proc;
      return true;
    }
    ops_.close(opened);
  }
#endif
  // No unnamed files here (an old kernel, a file system without them, no
  // /proc, Windows): a name that says what the file is.
  std::string name;
  bool made = MakeUniqueName(dir_, label_, &name, [&](const std::string& candidate) {
    opened = ops_.open_new(candidate.c_str(), 0600);
    return opened >= 0;
  });
  if (!made) {
    *error = "cannot create a temporary file in " + dir_ + ": " + Reason();
    return false;
  }
  // From here the object owns the descriptor and the name. A slot of -1 from Track is no failure:
  // Unlink still removes the file.
  fd_ = opened;
  unnamed_ = false;
  named_ = true;
  path_ = name;
  slot_ = Track(path_);
  return true;
}

bool TempFile::WriteAll(std::string_view bytes, std::string* error) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A megabyte a call: one call of the whole result is slower to take in
    // for the file system (measured: 0.33 s against 0.12 s for 200 MB).
    long done = ops_.write(fd_, data, std::min<std::size_t>(left, kWriteStep));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      *error = "cannot write a temporary file in " + dir_ + ": " + Reason();
      return false;
    }
    data += done;
    left -= static_cast<std::size_t>(done);
  }
  return true;
}

bool TempFile::CopyAll(int source, std::string_view bytes, std::string* error) {
  std::uint64_t offset = 0;
  while (ops_.copy != nullptr && source >= 0 && offset < bytes.size()) {
    const long done =
        ops_.copy(source, &offset, fd_, std::min<std::size_t>(bytes.size() - offset, kCopyStep));
    if (done < 0 && errno == EINTR) continue;
    // The file shorter than its map, or no copy between these files: the
    // rest is written from the map, as it would be without a copy.
    if (done == 0 || (done < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                                   errno == EOPNOTSUPP || errno == EBADF)))
      break;
    if (done < 0) {
      *error = "cannot write a temporary file in " + dir_ + ": " + Reason();
      return false;
    }
  }
  return WriteAll(bytes.substr(static_cast<std::size_t>(offset)), error);
}

bool TempFile::Sync(std::string* error) {
  // Bytes still in the stream's buffer are unknown to the system, so they must be pushed out
  // before the sync can cover them.
  if (stream_ != nullptr && std::fflush(stream_) != 0) {
    *error = "cannot write a temporary file in " + dir_ + ": " + Reason();
    return false;
  }
  if (ops_.sync(fd_) != 0) {
    *error = "cannot flush a temporary file in " + dir_ + " to disk: " + Reason();
    return false;
  }
  return true;
}

bool TempFile::SetMode(unsigned mode, std::string* error) {
  if (ops_.set_mode(fd_, mode) != 0) {
    *error = "cannot set the permissions of a temporary file in " + dir_ + ": " + Reason();
    return false;
  }
  return true;
}

void TempFile::KeepOwner(unsigned user, unsigned group) {
  // Changing the user usually needs privilege, while the group alone may be allowed, so that is
  // tried next; ~0u becomes the id -1, which leaves the user unchanged. Failure is ignored, as the
  // owner is kept only where possible.
  if (ops_.set_owner(fd_, user, group) != 0) (void)ops_.set_owner(fd_, ~0u, group);
}

// The stream is made on the first call and takes over the descriptor, so from then on Close must
// use fclose. Later calls return the same stream; without an open file the result is null.
std::FILE* TempFile::Stream() {
  if (stream_ == nullptr && fd_ >= 0) {
#if defined(_WIN32)
    stream_ = _fdopen(fd_, "w+b");
#else
    stream_ = fdopen(fd_, "w+b");
#endif
  }
  return stream_;
}

bool TempFile::Close(std::string* error) {
  if (fd_ < 0) return true;
  // fclose closes the descriptor as well, so exactly one of the two is called. It also writes out
  // what is buffered, which is why its result matters.
  int result = stream_ != nullptr ? std::fclose(stream_) : ops_.close(fd_);
  stream_ = nullptr;
  // Reset even when closing failed, so that the descriptor is not closed a second time.
  fd_ = -1;
  if (result != 0) {
    if (error != nullptr) *error = "cannot write a temporary file in " + dir_ + ": " + Reason();
    return false;
  }
  return true;
}

// Puts the finished file in the place of the target. The directory given to Create must be on the
// target's file system, since a rename does not cross from one to another.
bool TempFile::Commit(const std::string& target, std::string* error) {
  // The link is made through the descriptor, so this has to come before Close, after which a file
  // without a name would be gone.
  if (unnamed_) {
    std::string name;
    bool linked = MakeUniqueName(dir_, label_, &name, [&](const std::string& candidate) {
      return ops_.link(fd_, candidate.c_str()) == 0;
    });
    if (!linked) {
      *error = "cannot name a temporary file in " + dir_ + ": " + Reason();
      return false;
    }
    // From here the file counts as a named one, so if the close or the rename fails, Discard still
    // finds and removes it.
    unnamed_ = false;
    named_ = true;
    path_ = name;
    slot_ = Track(path_);
  }
  if (!Close(error)) return false;
  if (ops_.rename(path_.c_str(), target.c_str()) != 0) {
    *error = "cannot rename " + path_ + " to " + target + ": " + Reason();
    return false;
  }
  // The temporary name no longer exists, so the object and the registry both forget it; a later
  // Discard then has nothing to remove.
  named_ = false;
  Untrack(&slot_);
  path_.clear();
  return true;
}

void TempFile::Unlink() {
  if (!named_) return;
  ops_.remove(path_.c_str());
  named_ = false;
  Untrack(&slot_);
}

void TempFile::Discard() {
  // Closing comes first because Windows does not delete a file that is open this way. For an
  // unnamed file the close alone is enough to free it.
  Close(nullptr);
  Unlink();
  path_.clear();
  unnamed_ = false;
}

}  // namespace listings_cli
