// The tool's temporary files: the copy of standard input the library reads,
// and fix's result before it takes its target's place. Every one is created
// 0600 and, where the system allows it (O_TMPFILE on Linux), without a name
// until it is committed, so a run killed even by SIGKILL leaves nothing.
// Elsewhere it is named for what it is ("listings-stdin-...tmp",
// ".FILE.listings-fix-...tmp"), and one registry removes the names on exit
// and on SIGINT, SIGTERM, SIGHUP and SIGQUIT. The file calls go through
// FileOps, which the tests replace to fail.
#ifndef LISTINGS_TOOLS_CORE_TEMP_FILES_H
#define LISTINGS_TOOLS_CORE_TEMP_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace listings_cli {

// Each returns what the POSIX call of its name returns, with errno set.
struct FileOps {
  int (*open_unnamed)(const char* dir);         // O_TMPFILE, 0600, read and write
  int (*open_new)(const char* path, int mode);  // create exclusively, read and write
  int (*open_existing)(const char* path);       // write only, to write through
  long (*write)(int fd, const void* data, std::size_t size);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*link)(int fd, const char* path);            // names an unnamed file
  int (*rename)(const char* from, const char* to);  // replaces `to`
  int (*remove)(const char* path);
  int (*set_mode)(int fd, unsigned mode);                   // fchmod
  int (*set_owner)(int fd, unsigned user, unsigned group);  // fchown; -1: unchanged
  // Copies up to `size` bytes of `from` at *offset (moved past them) to `to`
  // at its offset, in the kernel (copy_file_range, else sendfile); errno
  // ENOSYS where the system has neither.
  long (*copy)(int from, std::uint64_t* offset, int to, std::size_t size);
};

const FileOps& RealFileOps();

// The system's directory for temporary files ($TMPDIR, else /tmp).
std::string SystemTempDirectory();

// A temporary file, removed when it goes out of scope unless committed.
class TempFile {
 public:
  explicit TempFile(const FileOps& ops = RealFileOps()) : ops_(ops) {}
  ~TempFile() { Discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates an empty file, mode 0600, in `dir` (empty: the system's
  // temporary directory); `label` names a fallback file: `label` + a unique
  // part + ".tmp". False with the reason on failure.
  bool Create(const std::string& dir, const std::string& label, std::string* error);
  // Writes all of `bytes` at the current offset.
  bool WriteAll(std::string_view bytes, std::string* error);
  // The same for `bytes` that are a map of the first bytes of the file open
  // as `source`: copied from it by the kernel, not through the map (whose
  // pages need not be read in), where the system can; else written.
  bool CopyAll(int source, std::string_view bytes, std::string* error);
  // Flushes the file to disk.
  bool Sync(std::string* error);
  // Gives the file the permission bits `mode`.
  bool SetMode(unsigned mode, std::string* error);
  // Gives the file the owner and group of another, where the system lets
  // this user (root: both; the owner: a group they belong to; else neither,
  // as sed -i and cp -p do).
  void KeepOwner(unsigned user, unsigned group);
  // The file as a stream (opened once, closed with the file).
  std::FILE* Stream();
  // A path that opens the file while it lives: its name, or for an unnamed
  // file /proc/self/fd/N.
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  bool unnamed() const { return unnamed_; }

  // Gives the file the name `target`, replacing what that names, and closes
  // it. An unnamed file is linked under a fallback name beside `target` and
  // renamed at once.
  bool Commit(const std::string& target, std::string* error);
  // Removes the name (the open file stays readable).
  void Unlink();
  // Closes the file, keeping its name (for a reader that needs it alone).
  bool Close(std::string* error);
  // Closes and removes the file.
  void Discard();

 private:
  const FileOps& ops_;
  std::string path_;
  std::string dir_, label_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  bool unnamed_ = false;
  bool named_ = false;  // a name exists that this object must remove
  int slot_ = -1;       // where the registry keeps the name, -1 when none
};

}  // namespace listings_cli

#endif
