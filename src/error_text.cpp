// The library's copy of the current error message.
#include <cstddef>
#include <cstring>

#include "platform.h"
#include "reader_state.h"

namespace listings {

void SetErrorText(ReaderState& state, const char* message) {
  // The fallback array lies inside the state, not on the heap, so it must not be released.
  // `message` must not point into the old text, which is gone before the copy.
  if (state.errorText != state.fallbackText) PlatformRelease(state.errorText);
  state.errorText = nullptr;
  if (message == nullptr) return;
  std::size_t length = std::strlen(message);
  char* copy = static_cast<char*>(PlatformAllocate(length + 1));
  if (copy == nullptr) {
    // Without heap memory the message is cut short, keeping one byte for the NUL.
    if (length >= sizeof state.fallbackText) length = sizeof state.fallbackText - 1;
    copy = state.fallbackText;
  }
  std::memcpy(copy, message, length);
  copy[length] = '\0';
  state.errorText = copy;
}

}  // namespace listings
