// A fresh directory for test files, removed with everything in it.
#ifndef LISTINGS_TESTS_SUPPORT_SCRATCH_DIR_H
#define LISTINGS_TESTS_SUPPORT_SCRATCH_DIR_H

#include <filesystem>
#include <string>

namespace listings_test {

class ScratchDir {
 public:
  // A new directory in the system's temporary directory; `label` goes into
  // its name, to tell whose it is. path() is empty if none could be made.
  explicit ScratchDir(const std::string& label = "test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::string path() const { return dir_.string(); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // Writes `bytes` to the file `name` exactly as given (no line-end
  // translation); returns its path, or "" when it cannot be written.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace listings_test

#endif
