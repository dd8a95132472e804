/* listings: reads a tab-separated file of programme listings, one validated
 * record per call.
 *
 * One file is served at a time for the whole process and calls must not
 * overlap. Calling order: ListingsOpenFileA, then ListingsReadRecordA until it
 * returns 0 with an empty error text, then ListingsCloseFile. Text is 8-bit in
 * the system code page and is never converted. */
#ifndef LISTINGS_H
#define LISTINGS_H

#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#endif

/* LISTINGS_API exports or imports a function; define LISTINGS_STATIC when the
 * library is linked in statically. LISTINGS_CALL is the calling convention. */
#if defined(LISTINGS_STATIC)
#define LISTINGS_API
#elif defined(_WIN32)
#if defined(LISTINGS_BUILDING)
#define LISTINGS_API __declspec(dllexport)
#else
#define LISTINGS_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define LISTINGS_API __attribute__((visibility("default")))
#else
#define LISTINGS_API
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define LISTINGS_CALL __stdcall
#else
#define LISTINGS_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Start of a programme, laid out as the platform's SYSTEMTIME. */
#if defined(_WIN32)
typedef SYSTEMTIME ListingsSystemTime;
#else
typedef struct ListingsSystemTime {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
} ListingsSystemTime;
#endif

/* One programme. The host owns it and sets `size` before each read: more than
 * 64 declares the long layout, whose `lineNumber` the library fills. The four
 * text pointers point into the loaded file: valid until ListingsCloseFile or
 * the next ListingsOpenFileA, never to be freed. wDayOfWeek, wSecond,
 * wMilliseconds and `reserved` are never written. */
typedef struct ListingsRecord {
  uint32_t size;
  ListingsSystemTime start;
  int32_t duration;
  const char* column5Text;
  const char* column6Text;
  const char* column7Text;
  const char* column4Text;
  unsigned char reserved[72];
  int32_t lineNumber;
} ListingsRecord;

/* Loads the file at `path` whole, releasing any file loaded before. Returns 1
 * on success, else 0 with "Couldn't open file" (missing, no access, not a
 * regular file) or "Couldn't read file" (size, memory, read, 2 GiB or more). */
LISTINGS_API int32_t LISTINGS_CALL ListingsOpenFileA(const char* path);

/* Releases the loaded file and every text pointer into it; clears the error
 * text. Always returns 1. */
LISTINGS_API int32_t LISTINGS_CALL ListingsCloseFile(void);

/* Reads the next seven fields into `*record`. Returns 1 for a record, else 0:
 * with an empty error text at the end of the data, or with a message such as
 * "File wasn't open" or "Invalid month on line 3". Reading may go on after one.
 * A null `record` returns 0 with "No record to read into: the record pointer
 * was null" and consumes nothing (the call still counts as a line); without a
 * file, or at the end of the data, the messages above come first. */
LISTINGS_API int32_t LISTINGS_CALL ListingsReadRecordA(ListingsRecord* record);

/* The message of the last open, close or read call, or "" when it succeeded;
 * never null. Valid until the next open, close or read call. */
LISTINGS_API const char* LISTINGS_CALL ListingsGetLastErrorStringA(void);

/* Size in bytes of the last file measured by an open, -1 when it could not be
 * had (or is 2 GiB or more), 0 before any. Not reset by a close. */
LISTINGS_API int32_t LISTINGS_CALL ListingsGetMaxSize(void);

/* Bytes consumed so far in the loaded file; 0 when no file is loaded. Reaches
 * ListingsGetMaxSize at the end of a file without NUL bytes. */
LISTINGS_API int32_t LISTINGS_CALL ListingsGetCurrentPosition(void);

#ifdef __cplusplus
}
#endif

#endif /* LISTINGS_H */
