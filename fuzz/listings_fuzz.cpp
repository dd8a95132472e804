// Invariant fuzz target: each input is a whole file. It is loaded, read to
// the end with record sizes that vary from call to call, queried between the
// calls and closed; whatever the bytes, what the library hands a host must
// keep to the rules below. The target drives a reading state of its own
// through the operations the six exported functions are made of.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "differential.h"
#include "listings.h"
#include "posix_seam.h"
#include "reader_state.h"
#include "sentinel_record.h"
#include "fuzz_check.h"

namespace {

using listings_test::AllSentinel;
using listings_test::SentinelRecord;

listings::ReaderState g_reader;

// The exported functions, over the target's own state.
std::int32_t Open(const char* path) {
  return listings::LoadFile(g_reader, path) ? 1 : 0;
}
std::int32_t Close() {
  listings::CloseFile(g_reader);
  return 1;
}
std::int32_t Read(ListingsRecord* record) {
  return listings::ReadRecord(g_reader, record);
}
const char* ErrorText() {
  return listings::ErrorText(g_reader);
}
std::int32_t MaxSize() {
  return g_reader.fileSize;
}
std::int32_t Position() {
  return listings::CurrentPosition(g_reader);
}

const char* const kRecordMessages[] = {
    "One or more fields are missing on line %d",
    "Error on line %d, time needs to be four characters wide",
    "Date was incorrectly formatted on line %d",
    "Invalid month on line %d",
    "Invalid year on line %d",
    "Invalid day on line %d",
    "Zero duration for a programme on line %d",
};

// True when `error` is one of the record messages for line `line`.
bool IsRecordMessage(const char* error, int line) {
  for (const char* format : kRecordMessages) {
    char text[128];
    std::snprintf(text, sizeof text, format, line);
    if (std::strcmp(text, error) == 0) return true;
  }
  return false;
}

// A text handed to the host: inside the loaded text, ended by a NUL there,
// free of delimiters and of surrounding spaces.
void CheckText(const char* text, const char* buffer, std::size_t fileSize, bool required) {
  CHECK(text != nullptr);
  CHECK(text >= buffer && text <= buffer + fileSize);
  const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(buffer + fileSize + 1 - text));
  CHECK(nul != nullptr);
  std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  CHECK(std::strpbrk(text, "\t\r\n") == nullptr);
  CHECK(length == 0 || (text[0] != ' ' && text[length - 1] != ' '));
  CHECK(!required || length > 0);
}

void CheckRecord(const ListingsRecord& r, int result, std::uint32_t size, int line,
                 const char* buffer, std::size_t fileSize, bool textLeft) {
  // Never written, whatever happens.
  CHECK(AllSentinel(&r.start.wDayOfWeek, sizeof r.start.wDayOfWeek));
  CHECK(AllSentinel(&r.start.wSecond, sizeof r.start.wSecond));
  CHECK(AllSentinel(&r.start.wMilliseconds, sizeof r.start.wMilliseconds));
  CHECK(AllSentinel(r.reserved, sizeof r.reserved));
  CHECK(r.size == size);
  if (size > 64 && textLeft) {
    CHECK(r.lineNumber == line);
  } else {
    CHECK(AllSentinel(&r.lineNumber, sizeof r.lineNumber));
  }
  if (result == 1) {
    CHECK(r.start.wMonth >= 1 && r.start.wMonth <= 12);
    CHECK(r.start.wYear >= 2001 && r.start.wYear <= 2020);
    CHECK(r.start.wDay >= 1 && r.start.wDay <= 31);
    CHECK(r.duration != 0);
    CheckText(r.column4Text, buffer, fileSize, true);
    CheckText(r.column5Text, buffer, fileSize, true);
    CheckText(r.column6Text, buffer, fileSize, false);
    CheckText(r.column7Text, buffer, fileSize, false);
  } else {
    CHECK(AllSentinel(&r.column4Text, sizeof r.column4Text));
    CHECK(AllSentinel(&r.column5Text, sizeof r.column5Text));
    CHECK(AllSentinel(&r.column6Text, sizeof r.column6Text));
    CHECK(AllSentinel(&r.column7Text, sizeof r.column7Text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static seam::Seam* const s = new seam::Seam();  // for the whole run
  if (size > 0x100000) return 0;
  s->ResetCounters();
  s->ServeFromMemory(std::string(reinterpret_cast<const char*>(data), size));
  unsigned seed = size != 0 ? data[0] : 0;
  // Some inputs arrive in small pieces, to take the read loop round.
  s->LimitReadChunk(seed % 4 == 0 ? 1 + seed % 13 : 0);

  CHECK(Open(seam::kMemoryPath) == 1);
  CHECK(std::strcmp(ErrorText(), "") == 0);
  CHECK(MaxSize() == static_cast<std::int32_t>(size));
  CHECK(Position() == 0);
  const char* buffer = g_reader.buffer;
  CHECK(buffer != nullptr);
  const std::size_t textEnd = std::strlen(buffer);  // the first NUL ends the text

  std::int32_t position = 0;
  int afterEnd = 0;
  int line = 0;
  // Each call that finds text consumes at least one byte of it.
  while (afterEnd < 3) {
    ++line;
    CHECK(static_cast<std::size_t>(line) <= textEnd + 3);
    std::uint32_t recordSize = differential::kRecordSizes[(static_cast<unsigned>(line) + seed) %
                                                          differential::kRecordSizeCount];
    ListingsRecord record = SentinelRecord(recordSize);
    int result = Read(&record);
    const char* error = ErrorText();
    CHECK(result == 0 || result == 1);
    CHECK(error != nullptr);
    CHECK(ErrorText() == error);  // the queries leave it alone
    CHECK(MaxSize() == static_cast<std::int32_t>(size));
    std::int32_t now = Position();
    CHECK(now >= position && static_cast<std::size_t>(now) <= textEnd);
    bool ended = result == 0 && error[0] == '\0';
    if (afterEnd > 0) CHECK(ended && now == position);  // the end stays the end
    if (ended) {
      CHECK(static_cast<std::size_t>(now) == textEnd);
      ++afterEnd;
    } else {
      CHECK(result == 1 ? error[0] == '\0' : IsRecordMessage(error, line));
      CHECK(now > position);
    }
    CheckRecord(record, result, recordSize, line, buffer, size, !ended);
    position = now;
  }

  if (seed & 1) {
    // Opening again while loaded releases the earlier text and the error
    // copy, and counts lines from 1 again.
    CHECK(Open(seam::kMemoryPath) == 1);
    CHECK(Position() == 0);
    CHECK(s->counters().liveBlocks.size() == 1);
    ListingsRecord again = SentinelRecord();
    Read(&again);
    CHECK(again.lineNumber == 1 || AllSentinel(&again.lineNumber, sizeof again.lineNumber));
  }

  CHECK(Close() == 1);
  CHECK(Position() == 0);
  CHECK(MaxSize() == static_cast<std::int32_t>(size));
  ListingsRecord record = SentinelRecord();
  CHECK(Read(&record) == 0);
  CHECK(std::strcmp(ErrorText(), "File wasn't open") == 0);
  CHECK(AllSentinel(&record.start, sizeof record.start));
  CHECK(Close() == 1);
  // Nothing held once closed: no block, no descriptor.
  CHECK(s->WhatIsHeld(nullptr).empty());
  return 0;
}
