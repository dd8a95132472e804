/* Prints the record's layout as the C header gives it, one line per field:
 * name, offset and width in bytes. Each binding's layout program prints the
 * same lines from its own declarations, and the tests compare the two. */
#include <stddef.h>
#include <stdio.h>

#include "listings.h"

#define FIELD(name, member)                                              \
  printf("%s %u %u\n", name, (unsigned)offsetof(ListingsRecord, member), \
         (unsigned)sizeof(((ListingsRecord*)0)->member))

int main(void) {
  printf("record 0 %u\n", (unsigned)sizeof(ListingsRecord));
  FIELD("size", size);
  FIELD("start", start);
  FIELD("start.wYear", start.wYear);
  FIELD("start.wMonth", start.wMonth);
  FIELD("start.wDayOfWeek", start.wDayOfWeek);
  FIELD("start.wDay", start.wDay);
  FIELD("start.wHour", start.wHour);
  FIELD("start.wMinute", start.wMinute);
  FIELD("start.wSecond", start.wSecond);
  FIELD("start.wMilliseconds", start.wMilliseconds);
  FIELD("duration", duration);
  FIELD("column5Text", column5Text);
  FIELD("column6Text", column6Text);
  FIELD("column7Text", column7Text);
  FIELD("column4Text", column4Text);
  FIELD("reserved", reserved);
  FIELD("lineNumber", lineNumber);
  return 0;
}
