// Holds a file open with the given access and sharing for as long as it
// lives, as a spreadsheet or an editor that has the file open does.
#ifndef LISTINGS_TESTS_WIN32_FILE_HOLDER_H
#define LISTINGS_TESTS_WIN32_FILE_HOLDER_H

#include <windows.h>

class Win32FileHolder {
 public:
  Win32FileHolder(const char* path, DWORD access, DWORD share)
      : handle_(CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~Win32FileHolder() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32FileHolder(const Win32FileHolder&) = delete;
  Win32FileHolder& operator=(const Win32FileHolder&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

#endif
