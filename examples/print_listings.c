/* A minimal host: loads a listings file through the library and prints each
 * programme, or the library's message for each bad record. */
#include <stdio.h>
#include <string.h>

#include "listings.h"

/* Exits with 0 when no record failed, 1 when at least one did, and 2 for wrong usage or a file
   that would not open. */
int main(int argc, char** argv) {
  ListingsRecord record;
  int records = 0, errors = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  if (!ListingsOpenFileA(argv[1])) {
    fprintf(stderr, "%s: %s\n", argv[1], ListingsGetLastErrorStringA());
    return 2;
  }
  for (;;) {
    memset(&record, 0, sizeof record);
    /* Must be set before each read; the full struct is over 64 bytes, so the library also fills
       lineNumber. */
    record.size = sizeof record;
    if (ListingsReadRecordA(&record)) {
      printf("%04u-%02u-%02u %02u:%02u %4d min  %s | %s | %s | %s\n", record.start.wYear,
             record.start.wMonth, record.start.wDay, record.start.wHour, record.start.wMinute,
             (int)record.duration, record.column4Text, record.column5Text, record.column6Text,
             record.column7Text);
      ++records;
    } else if (ListingsGetLastErrorStringA()[0] != '\0') {
      /* A 0 return with a message is one bad record, so reading goes on; 0 with empty text is the
         end. */
      printf("error: %s\n", ListingsGetLastErrorStringA());
      ++errors;
    } else {
      break;
    }
  }
  /* Runs before the close, which would reset the position to 0. A NUL byte in the file can leave
     the position short of the size. */
  printf("%d records, %d errors, %d of %d bytes read\n", records, errors,
         (int)ListingsGetCurrentPosition(), (int)ListingsGetMaxSize());
  ListingsCloseFile();
  return errors ? 1 : 0;
}
