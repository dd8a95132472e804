/*
 * Works out where a result must go and puts it there, by a temporary file that takes the target's
 * place or by writing into something that is not a regular file. FindTarget comes first:
 * WriteTempFile creates its file in the directory of the path found and gives it that Target's
 * mode and owner, and CommitTempFile moves it into place. WriteThrough serves targets marked
 * write_through. Meanwhile, IdentifyFile snapshots can be compared to notice a changed file, and
 * ReplaceGuard notices writers through a lease; all guards share one saved SIGIO action and a
 * count.
 */
#include "fix_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace listings_cli {

namespace {

// Reads errno, so it has to run before any other call that may change it.
std::string Reason() {
  return std::strerror(errno);
}

// "x/y.txt" gives "x", "/y.txt" gives "/", and a bare "y.txt" gives ".", so the result can always
// be opened as a directory name.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

#if !defined(_WIN32)
// Makes a rename in `dir` last; a failure here loses nothing, so is ignored.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The permissions a file created now gets.
unsigned NewFileMode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}
#endif

}  // namespace

#if !defined(_WIN32)
namespace {

bool OwnedByUserOrRoot(uid_t owner) {
  return owner == 0 || owner == ::geteuid();
}

// Why the link at `link` (lstat'ed into `info`) is not followed, or "".
std::string WhyNotFollowed(const std::string& link, const struct stat& info) {
  if (!OwnedByUserOrRoot(info.st_uid))
    return "a symbolic link of another user (uid " + std::to_string(info.st_uid) + ")";
  // The directory's owner counts too, since whoever owns it can swap the link for another.
  struct stat dir;
  if (::stat(DirectoryOf(link).c_str(), &dir) != 0)
    return "a symbolic link in a directory that cannot be read (" + Reason() + ")";
  if (!OwnedByUserOrRoot(dir.st_uid))
    return "a symbolic link in a directory of another user (uid " + std::to_string(dir.st_uid) +
           ")";
  return "";
}

}  // namespace
#endif

// On true, target->path is the path to write; exists stays false when nothing is there yet or when
// a link itself is to be replaced. On false, *error names the path the caller gave, even if a
// later link failed.
bool FindTarget(const std::string& path, LinkRule links, Target* target, std::string* error) {
  *target = Target();
  target->path = path;
#if defined(_WIN32)
  (void)links;  // no symbolic links are made there by the users fix serves
  struct _stat64 info;
  if (::_stat64(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    *error = "cannot write " + path + ": " + Reason();
    return false;
  }
  target->exists = true;
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) {
    *error = "cannot write " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  target->write_through = (info.st_mode & _S_IFMT) != _S_IFREG;
#else
  // The links are followed by hand, so that a link to a file not yet there
  // names the file to create.
  struct stat info;
  for (int hops = 0;; ++hops) {
    if (::lstat(target->path.c_str(), &info) != 0) {
      // Reached for a missing plain path and for a link chain that ends at a missing file; both
      // mean a file to create.
      if (errno == ENOENT) {
        target->mode = NewFileMode();
        return true;
      }
      *error = "cannot write " + path + ": " + Reason();
      return false;
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (links == LinkRule::kReplace) {
      // Replaced by the rename, never written through.
      target->mode = NewFileMode();
      return true;
    }
    const std::string why = WhyNotFollowed(target->path, info);
    if (!why.empty()) {
      *error = "cannot write " + path + ": ";
      *error += target->path == path ? std::string("it is ") : target->path + " is ";
      *error += why;
      *error += ", which fix does not follow; remove the link or name the file it points to";
      return false;
    }
    // Forty links are followed; the forty-first ends the loop, so links that point at each other
    // cannot run forever.
    if (hops == 40) {
      *error = "cannot write " + path + ": " + std::strerror(ELOOP);
      return false;
    }
    // One byte more than the link's length: readlink cuts silently, so a full buffer means the
    // link grew after lstat. For a 5-byte link the buffer holds 6, and n == 6 is refused.
    std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
    ssize_t n = ::readlink(target->path.c_str(), &link[0], link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      *error = "cannot write " + path + ": " + (n < 0 ? Reason() : "a link that changes");
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    // A relative link counts from the directory that holds it: "a/l" pointing to "../b" becomes
    // "a/../b".
    target->path = link[0] == '/' ? link : DirectoryOf(target->path) + "/" + link;
  }
  target->exists = true;
  if (S_ISDIR(info.st_mode)) {
    *error = "cannot write " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  // Renaming over a device or pipe would put a regular file in its place, so these are written
  // into instead.
  target->write_through = !S_ISREG(info.st_mode);
  target->mode = static_cast<unsigned>(info.st_mode & 07777);
  target->user = static_cast<unsigned>(info.st_uid);
  target->group = static_cast<unsigned>(info.st_gid);
#endif
  return true;
}

// Device and inode tell a replaced file, size and times one changed in place.
bool FileIdentity::operator==(const FileIdentity& other) const {
  return known == other.known && device == other.device && inode == other.inode &&
         size == other.size && modified_seconds == other.modified_seconds &&
         modified_nanoseconds == other.modified_nanoseconds;
}

FileIdentity IdentifyFile(const std::string& path) {
  FileIdentity id;
#if defined(_WIN32)
  struct _stat64 info;
  if (::_stat64(path.c_str(), &info) != 0) return id;
#else
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return id;
  id.modified_nanoseconds = info.st_mtim.tv_nsec;
#endif
  id.known = true;
  id.device = static_cast<std::uint64_t>(info.st_dev);
  id.inode = static_cast<std::uint64_t>(info.st_ino);
  id.size = static_cast<std::uint64_t>(info.st_size);
  id.modified_seconds = static_cast<std::int64_t>(info.st_mtime);
  return id;
}

// With a null `like` the file gets no target directory, mode or sync. A `source` of zero or more
// is a descriptor handed to CopyAll; a negative one means the bytes are written from memory.
bool WriteTempFile(const Target* like, std::string_view bytes, TempFile* file, std::string* error,
                   int source) {
  const bool beside = like != nullptr;
  if (!file->Create(beside ? DirectoryOf(like->path) : "",
                    beside ? "." + BaseName(like->path) + ".listings-fix-" : "listings-fix-",
                    error) ||
      !(source >= 0 ? file->CopyAll(source, bytes, error) : file->WriteAll(bytes, error)))
    return false;
  if (beside) {
#if !defined(_WIN32)
    // The owner first: a change of owner clears the set-user-ID bits.
    if (like->exists) file->KeepOwner(like->user, like->group);
#endif
    // Synced before any commit, so that the new name cannot reach the disk ahead of the contents.
    if (!file->SetMode(like->mode, error) || !file->Sync(error)) return false;
  }
  // The library opens a named file by its name and shares reading only.
  return file->unnamed() || file->Close(error);
}

#if defined(F_SETLEASE)
namespace {
// A broken lease is told by a signal (SIGIO) as well as by F_GETLEASE: it is
// ignored while a lease is held, so that it does not end the process.
struct sigaction g_sigio_before;
// Guards that hold a lease or are asking for one: the first saves the SIGIO action, the last
// restores it.
int g_leases = 0;
}  // namespace
#endif

ReplaceGuard::~ReplaceGuard() {
#if defined(F_SETLEASE)
  // The lease goes before the signal action comes back, or a late SIGIO could still end the
  // process.
  if (leased_) {
    (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
    if (--g_leases == 0) (void)::sigaction(SIGIO, &g_sigio_before, nullptr);
  }
#endif
#if !defined(_WIN32)
  if (fd_ >= 0) ::close(fd_);
#endif
}

// A read lease is granted only while nobody has the file open for writing. False means such a
// writer exists; where leases are not to be had, it returns true without one.
bool ReplaceGuard::Hold(const std::string& path, std::string* error) {
#if defined(F_SETLEASE)
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; O_NOFOLLOW makes it fail on
  // a link.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd_ < 0) return true;  // the checks of its identity say what changed
  if (g_leases == 0) {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    (void)::sigaction(SIGIO, &ignore, &g_sigio_before);
  }
  ++g_leases;
  leased_ = ::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0;
  // Kept now, because the sigaction below may overwrite errno.
  const int reason = errno;
  if (!leased_ && --g_leases == 0) (void)::sigaction(SIGIO, &g_sigio_before, nullptr);
  if (!leased_ && (reason == EAGAIN || reason == EBUSY)) {
    *error = path +
             " is open for writing in another program; nothing written, run fix again "
             "when it is closed";
    return false;
  }
#else
  (void)path;
  (void)error;
#endif
  return true;
}

bool ReplaceGuard::WriterCame() const {
#if defined(F_SETLEASE)
  // A lease being broken reads as the lease it is going to: none.
  return leased_ && ::fcntl(fd_, F_GETLEASE) != F_RDLCK;
#else
  return false;
#endif
}

// Bytes go straight into the existing object, so a failure midway leaves those already written.
bool WriteThrough(const std::string& path, std::string_view bytes, const FileOps& ops,
                  std::string* error) {
  int fd = ops.open_existing(path.c_str());
  if (fd < 0) {
    *error = "cannot open " + path + ": " + Reason();
    return false;
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    long done = ops.write(fd, data, left);
    // Interrupted before anything was written, so the same bytes are tried again. A short write
    // instead moves on: 4 of 10 bytes done leaves 6.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the message.
      if (done == 0) errno = ENOSPC;
      *error = "cannot write " + path + ": " + Reason();
      ops.close(fd);
      return false;
    }
    data += done;
    left -= static_cast<std::size_t>(done);
  }
  // Some write errors are reported only at close, so its result decides too.
  if (ops.close(fd) != 0) {
    *error = "cannot write " + path + ": " + Reason();
    return false;
  }
  return true;
}

// The directory is synced only after the commit, as it is the changed entry that must reach the
// disk.
bool CommitTempFile(TempFile* file, const Target& target, std::string* error) {
  if (!file->Commit(target.path, error)) return false;
#if !defined(_WIN32)
  SyncDirectory(DirectoryOf(target.path));
#endif
  return true;
}

}  // namespace listings_cli
