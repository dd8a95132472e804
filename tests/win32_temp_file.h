// A file in the Windows temporary directory with given bytes, written in
// binary through Win32 and deleted when the object goes.
#ifndef LISTINGS_TESTS_WIN32_TEMP_FILE_H
#define LISTINGS_TESTS_WIN32_TEMP_FILE_H

#include <windows.h>

#include <string>

// Holds a temporary file for the life of one object: the constructor creates and fills it, and the
// destructor deletes it. Nothing throws on a failed step, so a test asks ok() before using path().
class Win32TempFile {
 public:
  explicit Win32TempFile(const std::string& bytes) {
    char dir[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "lst", 0, name) == 0) return;
    // GetTempFileNameA has already created the file, so keeping its name here lets the destructor
    // delete it even if opening or writing fails.
    path_ = name;
    HANDLE h =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ok_ = bytes.empty() ||
          (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size());
    ok_ = CloseHandle(h) && ok_;
  }
  ~Win32TempFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  Win32TempFile(const Win32TempFile&) = delete;
  Win32TempFile& operator=(const Win32TempFile&) = delete;

  bool ok() const { return ok_; }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
  bool ok_ = false;
};

#endif
