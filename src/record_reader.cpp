// Reading a record for any reading state, and its messages.
#include <cstdint>
#include <cstdio>

#include "compiler.h"
#include "listings.h"
#include "reader_state.h"
#include "record_reader.h"

namespace listings {

namespace reading {

LISTINGS_COLD std::int32_t Fail(ReaderState& state, const char* format) {
  char message[1024];
  std::snprintf(message, sizeof message, format, static_cast<int>(state.lineCounter));
  SetErrorText(state, message);
  return 0;
}

}  // namespace reading

LISTINGS_SSE2_FUNCTION std::int32_t ReadRecord(ReaderState& state, ListingsRecord* record) {
  return ReadRecordInline(state, record);
}

}  // namespace listings
