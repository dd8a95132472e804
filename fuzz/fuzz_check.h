// The fuzz targets' invariant check: a failure names the condition and aborts,
// which libFuzzer reports as a crash with the input that caused it.
#ifndef LISTINGS_FUZZ_FUZZ_CHECK_H
#define LISTINGS_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define CHECK(condition)                                                                     \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

#endif
