// Win32 file access and heap. The file is opened sharing read access only, so
// a writer holding it open makes the open fail, and no one can start writing
// it while it loads. Bytes arrive exactly as stored: there is no text mode.
#include <windows.h>

#include <cstdlib>

#include "platform.h"

namespace listings {

namespace {

inline HANDLE Handle(PlatformFile file) {
  return reinterpret_cast<HANDLE>(file.value);
}

}  // namespace

bool PlatformOpen(const char* path, PlatformFile* file) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open; devices and
  // pipes do, and are refused by their type.
  HANDLE handle = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return false;
  }
  file->value = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool PlatformFileSize(PlatformFile file, std::uint64_t* size) {
  DWORD high = 0;
  DWORD low = ::GetFileSize(Handle(file), &high);
  // INVALID_FILE_SIZE is also the low part of a valid size; only the error
  // code tells them apart.
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
  *size = (static_cast<std::uint64_t>(high) << 32) | low;
  return true;
}

bool PlatformRead(PlatformFile file, char* dst, std::uint32_t count) {
  if (count == 0) return true;
  DWORD got = 0;
  if (!::ReadFile(Handle(file), dst, count, &got, nullptr)) return false;
  return got == count;
}

void PlatformClose(PlatformFile file) {
  ::CloseHandle(Handle(file));
}

void* PlatformAllocate(std::size_t bytes) {
  return std::malloc(bytes);
}

void PlatformRelease(void* block) {
  std::free(block);
}

// Windows has no call that faults a heap block's pages in ahead of a read
// (PrefetchVirtualMemory reads pages from their backing file, and a fresh
// block has none).
bool PlatformReadIntoFreshBlock(PlatformFile file, char* block, std::uint32_t count) {
  return PlatformRead(file, block, count);
}

}  // namespace listings
