/*
 * The constructor claims a randomly named directory under the system's temporary one, Write fills
 * it and the destructor deletes it; an empty dir_ marks a failed setup, for which nothing is
 * removed.
 */
#include "scratch_dir.h"

#include <cstdio>
#include <random>
#include <system_error>

namespace listings_test {

ScratchDir::ScratchDir(const std::string& label) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string name = "listings-" + label + "-";
  // A separator in the label would make a nested path, whose missing parent makes create_directory
  // fail.
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  std::random_device random;
  // create_directory is false for a directory that exists: try another name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / (name + std::to_string(random()));
    if (std::filesystem::create_directory(candidate, error)) {
      dir_ = candidate;
      return;
    }
    if (error) return;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::string file = PathOf(name);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return "";
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs even after a short write; it also reports a failed flush.
  ok = std::fclose(f) == 0 && ok;
  return ok ? file : "";
}

}  // namespace listings_test
