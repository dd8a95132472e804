// The few platform calls the library makes, one implementation per platform
// (platform_posix.cpp, platform_win32.cpp). The reading logic calls only these.
#ifndef LISTINGS_SRC_PLATFORM_H
#define LISTINGS_SRC_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace listings {

// An open file: a descriptor or a handle, whichever the platform has.
struct PlatformFile {
  std::intptr_t value;
};

// Opens an existing regular file for sequential reading, sharing read access
// only where the platform has share modes; never creates one.
bool PlatformOpen(const char* path, PlatformFile* file);
// Writes the file's size in bytes to *size.
bool PlatformFileSize(PlatformFile file, std::uint64_t* size);
// Reads exactly `count` bytes from the file's current position (its start
// after the open) into `dst`; fewer is a failure.
bool PlatformRead(PlatformFile file, char* dst, std::uint32_t count);
void PlatformClose(PlatformFile file);

// The heap the buffer and the error copy come from; null when out of memory.
void* PlatformAllocate(std::size_t bytes);
void PlatformRelease(void* block);
// As PlatformRead, into a block just allocated for the text, where the
// platform has a faster way than faulting its pages in on the read's writes.
bool PlatformReadIntoFreshBlock(PlatformFile file, char* block, std::uint32_t count);

}  // namespace listings

#endif
