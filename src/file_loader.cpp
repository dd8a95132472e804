// Loading a listings file whole into memory, and releasing it.
#include <cstddef>
#include <cstdint>

#include "platform.h"
#include "reader_state.h"

namespace listings {

namespace {

const char kCouldNotOpen[] = "Couldn't open file";
const char kCouldNotRead[] = "Couldn't read file";

// Releases the loaded text, if any, and marks no file loaded.
void ReleaseFile(ReaderState& state) {
  PlatformRelease(state.buffer);
  state.buffer = nullptr;
}

// Reads the whole of an open file into a fresh buffer with a NUL after it;
// records the measured size in fileSize (-1 when it cannot be expressed).
bool ReadWhole(ReaderState& state, PlatformFile file) {
  std::uint64_t size = 0;
  if (!PlatformFileSize(file, &size) || size > INT32_MAX) {
    state.fileSize = -1;
    return false;
  }
  state.fileSize = static_cast<std::int32_t>(size);
  char* buffer = static_cast<char*>(PlatformAllocate(static_cast<std::size_t>(size) + 1));
  if (buffer == nullptr) return false;
  if (!PlatformReadIntoFreshBlock(file, buffer, static_cast<std::uint32_t>(size))) {
    PlatformRelease(buffer);
    return false;
  }
  buffer[size] = '\0';
  state.buffer = buffer;
  state.cursor = buffer;
  state.marks = FieldScanner(buffer, buffer + size + 1).marks();
  return true;
}

}  // namespace

bool LoadFile(ReaderState& state, const char* path) {
  SetErrorText(state, nullptr);
  ReleaseFile(state);
  state.lineCounter = 0;
  PlatformFile file;
  if (path == nullptr || !PlatformOpen(path, &file)) {
    SetErrorText(state, kCouldNotOpen);
    return false;
  }
  bool loaded = ReadWhole(state, file);
  PlatformClose(file);
  if (!loaded) SetErrorText(state, kCouldNotRead);
  return loaded;
}

void CloseFile(ReaderState& state) {
  SetErrorText(state, nullptr);
  ReleaseFile(state);
}

void ReleaseAll(ReaderState& state) {
  // Nothing is called when nothing is held: at exit, the heap functions a
  // test put in place may be gone.
  if (state.buffer != nullptr) ReleaseFile(state);
  if (state.errorText != nullptr) SetErrorText(state, nullptr);
}

}  // namespace listings
