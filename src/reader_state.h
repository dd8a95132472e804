// The one reading state of the process, shared by the loader, the field
// scanner and the record reader.
#ifndef LISTINGS_SRC_READER_STATE_H
#define LISTINGS_SRC_READER_STATE_H

#include <cstdint>

namespace listings {

struct ReaderState {
  char* buffer;              // fileSize bytes of the file and one NUL; null when none is loaded
  char* cursor;              // next byte to scan, never past the first NUL
  std::int32_t fileSize;     // size measured by the last open that got that far, or -1
  char* errorText;           // the current message, or null
  std::int32_t lineCounter;  // read calls since the last open
};

extern ReaderState g_state;

// Replaces the current message with a copy of `message`, or clears it when
// null. The copy lives until the next call.
void SetErrorText(const char* message);

}  // namespace listings

#endif
