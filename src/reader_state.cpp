// The reading state, loading and releasing a file, and the error text.
#include <cstdint>
#include <cstring>

#include "listings.h"
#include "platform.h"
#include "reader_state.h"

namespace listings {

ReaderState g_state;

namespace {

const char kEmptyText[] = "";
const char kCouldNotOpen[] = "Couldn't open file";
const char kCouldNotRead[] = "Couldn't read file";

// Holds the message when no heap copy of it can be had, so that an error
// never reads back as the end of the data.
char g_fallbackText[1024];

// Releases the loaded text, if any, and marks no file loaded.
void ReleaseBuffer() {
  PlatformRelease(g_state.buffer);
  g_state.buffer = nullptr;
}

// Loads the whole of an open file into a fresh buffer with a NUL after it;
// records the measured size in fileSize (-1 when it cannot be expressed).
bool LoadFile(PlatformFile file) {
  std::uint64_t size = 0;
  if (!PlatformFileSize(file, &size) || size > INT32_MAX) {
    g_state.fileSize = -1;
    return false;
  }
  g_state.fileSize = static_cast<std::int32_t>(size);
  char* buffer = static_cast<char*>(PlatformAllocate(static_cast<std::size_t>(size) + 1));
  if (buffer == nullptr) return false;
  if (!PlatformRead(file, buffer, static_cast<std::uint32_t>(size))) {
    PlatformRelease(buffer);
    return false;
  }
  buffer[size] = '\0';
  g_state.buffer = buffer;
  g_state.cursor = buffer;
  return true;
}

}  // namespace

void SetErrorText(const char* message) {
  if (g_state.errorText != g_fallbackText) PlatformRelease(g_state.errorText);
  g_state.errorText = nullptr;
  if (message == nullptr) return;
  std::size_t length = std::strlen(message);
  char* copy = static_cast<char*>(PlatformAllocate(length + 1));
  if (copy == nullptr) {
    if (length >= sizeof g_fallbackText) length = sizeof g_fallbackText - 1;
    copy = g_fallbackText;
  }
  std::memcpy(copy, message, length);
  copy[length] = '\0';
  g_state.errorText = copy;
}

}  // namespace listings

using listings::g_state;

extern "C" {

LISTINGS_API std::int32_t LISTINGS_CALL ListingsOpenFileA(const char* path) {
  listings::SetErrorText(nullptr);
  listings::ReleaseBuffer();
  g_state.lineCounter = 0;
  listings::PlatformFile file;
  if (path == nullptr || !listings::PlatformOpen(path, &file)) {
    listings::SetErrorText(listings::kCouldNotOpen);
    return 0;
  }
  bool loaded = listings::LoadFile(file);
  listings::PlatformClose(file);
  if (!loaded) listings::SetErrorText(listings::kCouldNotRead);
  return loaded ? 1 : 0;
}

LISTINGS_API std::int32_t LISTINGS_CALL ListingsCloseFile(void) {
  listings::SetErrorText(nullptr);
  listings::ReleaseBuffer();
  return 1;
}

LISTINGS_API std::int32_t LISTINGS_CALL ListingsGetMaxSize(void) {
  return g_state.fileSize;
}

LISTINGS_API std::int32_t LISTINGS_CALL ListingsGetCurrentPosition(void) {
  if (g_state.buffer == nullptr) return 0;
  return static_cast<std::int32_t>(g_state.cursor - g_state.buffer);
}

LISTINGS_API const char* LISTINGS_CALL ListingsGetLastErrorStringA(void) {
  return g_state.errorText != nullptr ? g_state.errorText : listings::kEmptyText;
}

}  // extern "C"
