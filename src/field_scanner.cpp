#include "field_scanner.h"

namespace listings {

namespace {

// True for the bytes that end a field.
inline bool IsDelimiter(char c) {
  return c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

}  // namespace

bool SkipLineBreaksSimple(char*& cursor) {
  while (*cursor == '\r') ++cursor;
  while (*cursor == '\n') ++cursor;
  return *cursor != '\0';
}

char* NextFieldSimple(char*& cursor) {
  char* value = cursor;
  while (*value == ' ') ++value;
  // Spaces are not delimiters, so the field's end is at or after `value`.
  char* end = value;
  while (!IsDelimiter(*end)) ++end;
  cursor = (*end == '\0') ? end : end + 1;
  *end = '\0';
  while (end > value && end[-1] == ' ') --end;
  *end = '\0';
  return value;
}

}  // namespace listings
