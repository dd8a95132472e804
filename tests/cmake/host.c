/* The host of the CMake consumer tests: counts the records and errors of a
 * file, through the library its project found. */
#include <stdio.h>
#include <string.h>

#include "listings.h"

int main(int argc, char** argv) {
  ListingsRecord record;
  int records = 0, errors = 0;
  if (argc != 2 || !ListingsOpenFileA(argv[1])) return 2;
  for (;;) {
    memset(&record, 0, sizeof record);
    record.size = sizeof record;
    if (ListingsReadRecordA(&record)) {
      ++records;
    } else if (ListingsGetLastErrorStringA()[0] != '\0') {
      ++errors;
    } else {
      break;
    }
  }
  ListingsCloseFile();
  printf("%d records, %d errors\n", records, errors);
  return 0;
}
