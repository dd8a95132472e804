/*
 * Reads the sample to its end, expecting over 400 records and error lines together.
 */
#include <gtest/gtest.h>
#include "listings.h"
TEST(Smoke, OpensSample) {
  ASSERT_EQ(ListingsOpenFileA(LISTINGS_SAMPLE), 1);
  ListingsRecord r{};
  r.size = sizeof r;
  int ok = 0;
  while (ListingsReadRecordA(&r) || ListingsGetLastErrorStringA()[0]) ++ok;
  EXPECT_GT(ok, 400);
  ListingsCloseFile();
}
