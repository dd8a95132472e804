// Writing a file so that nothing is lost: the new bytes go to a temporary
// file in the target's own directory, are flushed to disk and then take the
// target's place by rename, so a failure at any step leaves the target as it
// was. The file calls go through FileOps, which the tests replace to fail.
#ifndef LISTINGS_TOOLS_FIX_FILE_WRITER_H
#define LISTINGS_TOOLS_FIX_FILE_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace listings_cli {

// Each returns what the POSIX call of its name returns, with errno set.
struct FileOps {
  int (*open_new)(const char* path, int mode);  // create exclusively, write only
  long (*write)(int fd, const void* data, std::size_t size);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);  // replaces `to`
  int (*remove)(const char* path);
};

const FileOps& RealFileOps();

// A temporary file removed when it goes out of scope, unless committed, and
// when the program is ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT.
class TempFile {
 public:
  explicit TempFile(const FileOps& ops) : ops_(ops) {}
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Writes `bytes` to a new file in the directory of `beside` (or in the
  // system's temporary directory when `beside` is empty), with the
  // permissions of `beside` where it exists; flushed to disk when `durable`.
  bool Write(const std::string& beside, std::string_view bytes, bool durable, std::string* error);
  // Renames the file to `target`, replacing it.
  bool Commit(const std::string& target, std::string* error);
  const std::string& path() const { return path_; }

 private:
  const FileOps& ops_;
  std::string path_;
  int slot_ = -1;  // where the signal handler finds the path
};

}  // namespace listings_cli

#endif
