// The directory a fuzz target of the tool works in: a fresh one of its own
// (never one an earlier process left under the same name), made current, so
// that the files it writes have the same relative names in every run and on
// every machine, and removed when the process ends.
#ifndef LISTINGS_FUZZ_FUZZ_WORK_DIR_H
#define LISTINGS_FUZZ_FUZZ_WORK_DIR_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_work_dir {

inline std::string& Path() {
  static std::string path;
  return path;
}

inline void Remove() {
  std::error_code ignored;
  std::filesystem::remove_all(Path(), ignored);
}

// Makes and enters BASE/NAME-XXXXXX; a failure ends the process, since the
// target could not run an input as it means to.
inline void Enter(const std::string& base, const char* name) {
  std::string path = base + "/" + name + "-XXXXXX";
  if (mkdtemp(&path[0]) == nullptr || chdir(path.c_str()) != 0) {
    std::perror(("cannot make and enter " + path).c_str());
    std::abort();
  }
  Path() = path;
  std::atexit(Remove);
}

}  // namespace fuzz_work_dir

#endif
