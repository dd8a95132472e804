// Writing a file so that nothing is lost: the new bytes go to a temporary
// file in the target's own directory, are flushed to disk and then take the
// target's place by rename, so a failure at any step leaves the target as it
// was. A target that is not a regular file is written through instead. The
// file calls go through FileOps, which the tests replace to fail.
#ifndef LISTINGS_TOOLS_FIX_FILE_WRITER_H
#define LISTINGS_TOOLS_FIX_FILE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "temp_files.h"

namespace listings_cli {

// Where a result goes, as found before anything is written.
struct Target {
  // The file to replace (symbolic links followed, so that a link stays a
  // link), or the one to write through.
  std::string path;
  bool exists = false;
  // A device, FIFO or other file that is not regular: opened and written,
  // never replaced (as sort -o and cc -o do).
  bool write_through = false;
  unsigned mode = 0, user = 0, group = 0;  // of the existing file
};

// What a symbolic link at the path means.
enum class LinkRule {
  // The link names the target, followed (through links to links) only when
  // each link and the directory it is in belong to the user running fix or
  // to root, the rule of the kernel's protected symlinks made strict: a link
  // someone else planted, in /tmp say, is never followed.
  kFollowOwn,
  // The link itself is what the new file replaces (a backup).
  kReplace,
};

// Finds what `path` names. False with the reason for a directory, a loop of
// links or a link the rule does not follow.
bool FindTarget(const std::string& path, LinkRule links, Target* target, std::string* error);

// What a file is when it was read: a write to it or its replacement since
// changes one of these.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_seconds = 0;
  long modified_nanoseconds = 0;
  bool operator==(const FileIdentity& other) const;
};
FileIdentity IdentifyFile(const std::string& path);

// Writes `bytes` to `file`, a new temporary file: beside `like` when it is
// given, to replace it (with its mode and, where allowed, its owner, or a new
// file's mode when it does not exist), flushed to disk; else in the system's
// temporary directory, for reading back only. With a `source`, `bytes` are a
// map of its first bytes, and are copied from it (TempFile::CopyAll).
bool WriteTempFile(const Target* like, std::string_view bytes, TempFile* file, std::string* error,
                   int source = -1);

// Gives `file` the place of `target.path` and makes that last.
bool CommitTempFile(TempFile* file, const Target& target, std::string* error);

// Holds a file that is about to be replaced, so that a program opening it
// for writing meanwhile is seen: a read lease (Linux), which no program has
// the file open for writing under, and which every open for writing breaks
// (the opener waits until the lease is given up). Where leases are not had
// (another system, a file system without them, a file of another user
// without CAP_LEASE), it sees nothing and the caller's checks of the file's
// identity are all there is.
class ReplaceGuard {
 public:
  ReplaceGuard() = default;
  ~ReplaceGuard();
  ReplaceGuard(const ReplaceGuard&) = delete;
  ReplaceGuard& operator=(const ReplaceGuard&) = delete;
  // Takes the lease on `path`. False with the reason when another program
  // has the file open for writing.
  bool Hold(const std::string& path, std::string* error);
  // Whether a program has opened the file for writing since Hold.
  bool WriterCame() const;

 private:
  int fd_ = -1;
  bool leased_ = false;
};

// Writes `bytes` over the existing file `path` (a device, a FIFO).
bool WriteThrough(const std::string& path, std::string_view bytes, const FileOps& ops,
                  std::string* error);

}  // namespace listings_cli

#endif
