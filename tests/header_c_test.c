/* The public header as a C99 host sees it: it must compile cleanly as C and
 * give the record the layout hosts rely on. The library asserts the layout
 * as its C++ compiler sees it (src/listings_api.cpp); the checks here are a
 * C compiler's view of the same header. Also a tiny host run as a test. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "listings.h"

/* A negative array size stops the build when a layout check fails. */
#define LAYOUT_CHECK(name, condition) typedef char layout_check_##name[(condition) ? 1 : -1]

/* Offsets with 4-byte pointers, and with 8-byte pointers (each pointer on its
 * own 8; the 64-byte threshold does not move). */
#define PTR4 (sizeof(void*) == 4)
LAYOUT_CHECK(pointer_width, sizeof(void*) == 4 || sizeof(void*) == 8);
LAYOUT_CHECK(size, offsetof(ListingsRecord, size) == 0);
LAYOUT_CHECK(start, offsetof(ListingsRecord, start) == 4);
LAYOUT_CHECK(start_size, sizeof(ListingsSystemTime) == 16);
LAYOUT_CHECK(wYear, offsetof(ListingsSystemTime, wYear) == 0);
LAYOUT_CHECK(wMonth, offsetof(ListingsSystemTime, wMonth) == 2);
LAYOUT_CHECK(wDayOfWeek, offsetof(ListingsSystemTime, wDayOfWeek) == 4);
LAYOUT_CHECK(wDay, offsetof(ListingsSystemTime, wDay) == 6);
LAYOUT_CHECK(wHour, offsetof(ListingsSystemTime, wHour) == 8);
LAYOUT_CHECK(wMinute, offsetof(ListingsSystemTime, wMinute) == 10);
LAYOUT_CHECK(wSecond, offsetof(ListingsSystemTime, wSecond) == 12);
LAYOUT_CHECK(wMilliseconds, offsetof(ListingsSystemTime, wMilliseconds) == 14);
LAYOUT_CHECK(duration, offsetof(ListingsRecord, duration) == 20);
LAYOUT_CHECK(column5Text, offsetof(ListingsRecord, column5Text) == 24);
LAYOUT_CHECK(column6Text, offsetof(ListingsRecord, column6Text) == (PTR4 ? 28 : 32));
LAYOUT_CHECK(column7Text, offsetof(ListingsRecord, column7Text) == (PTR4 ? 32 : 40));
LAYOUT_CHECK(column4Text, offsetof(ListingsRecord, column4Text) == (PTR4 ? 36 : 48));
LAYOUT_CHECK(reserved, offsetof(ListingsRecord, reserved) == (PTR4 ? 40 : 56));
LAYOUT_CHECK(reserved_size, sizeof(((ListingsRecord*)0)->reserved) == 72);
LAYOUT_CHECK(lineNumber, offsetof(ListingsRecord, lineNumber) == (PTR4 ? 112 : 128));
LAYOUT_CHECK(record_size, sizeof(ListingsRecord) == (PTR4 ? 116 : 136));
LAYOUT_CHECK(short_layout, offsetof(ListingsRecord, column4Text) + sizeof(char*) <= 64);

int main(int argc, char** argv) {
  ListingsRecord record;
  int failures = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  if (ListingsOpenFileA(argv[1]) != 1) {
    fprintf(stderr, "%s: %s\n", argv[1], ListingsGetLastErrorStringA());
    return 1;
  }
  memset(&record, 0, sizeof record);
  record.size = sizeof record;
  if (ListingsReadRecordA(&record) != 1 || record.start.wYear != 2019 || record.start.wMonth != 3 ||
      record.start.wDay != 4 || record.start.wHour != 6 || record.duration != 45 ||
      strcmp(record.column4Text, "BBC One") != 0 || record.lineNumber != 1) {
    fprintf(stderr, "first record read wrongly: %s\n", ListingsGetLastErrorStringA());
    ++failures;
  }
  if (ListingsReadRecordA(&record) != 0 ||
      strcmp(ListingsGetLastErrorStringA(), "Invalid month on line 2") != 0) {
    fprintf(stderr, "second record: got \"%s\"\n", ListingsGetLastErrorStringA());
    ++failures;
  }
  if (ListingsCloseFile() != 1 || ListingsGetCurrentPosition() != 0) ++failures;
  return failures == 0 ? 0 : 1;
}
