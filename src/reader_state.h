// The reading state and the operations over it. The library holds one
// ReaderState for the whole process (listings_api.cpp); everything below the
// exported functions takes it as a parameter, so tests can use one of their
// own.
#ifndef LISTINGS_SRC_READER_STATE_H
#define LISTINGS_SRC_READER_STATE_H

#include <cstdint>

#include "field_scanner.h"
#include "listings.h"

namespace listings {

struct ReaderState {
  char* buffer;              // fileSize bytes of the file and one NUL; null when none is loaded
  char* cursor;              // next byte to scan, never past the first NUL
  std::int32_t fileSize;     // size measured by the last open that got that far, or -1
  char* errorText;           // the current message, or null
  std::int32_t lineCounter;  // read calls since the last open
  // The scanner's marks of the delimiters ahead of the cursor, kept from one
  // record to the next; a successful load sets them for the buffer's start.
  FieldScanner::Marks marks;
  // The seven fields of the record being read, as they are cut.
  char* columns[7];
  // Holds the message when no heap copy of it can be had, so that an error
  // never reads back as the end of the data.
  char fallbackText[1024];
};

// error_text.cpp: replaces the current message with a copy of `message`, or
// clears it when null. The copy lives until the next call.
void SetErrorText(ReaderState& state, const char* message);

// file_loader.cpp: clears the error text, releases any loaded text, counts
// lines from 0 again and loads the file at `path` whole, with a NUL after
// it. False, with the error text set, when it cannot.
bool LoadFile(ReaderState& state, const char* path);
// file_loader.cpp: clears the error text and releases the loaded text.
void CloseFile(ReaderState& state);
// file_loader.cpp: releases everything the state holds (the text and the
// error copy), for a library that is being unloaded.
void ReleaseAll(ReaderState& state);

// record_reader.cpp: reads the next seven fields into `*record`; 1 for a
// record, else 0 with the error text set or, at the end of the data, empty.
std::int32_t ReadRecord(ReaderState& state, ListingsRecord* record);

// Bytes consumed in the loaded text; 0 when none is loaded.
inline std::int32_t CurrentPosition(const ReaderState& state) {
  if (state.buffer == nullptr) return 0;
  return static_cast<std::int32_t>(state.cursor - state.buffer);
}

// The current message, or "" when there is none; never null.
inline const char* ErrorText(const ReaderState& state) {
  return state.errorText != nullptr ? state.errorText : "";
}

}  // namespace listings

#endif
