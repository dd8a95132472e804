// A host record filled with a sentinel byte, to see which of its bytes a
// read call wrote.
#ifndef LISTINGS_TESTS_SUPPORT_SENTINEL_RECORD_H
#define LISTINGS_TESTS_SUPPORT_SENTINEL_RECORD_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "listings.h"

namespace listings_test {

// The byte every field of a fresh test record holds.
constexpr unsigned char kSentinel = 0xA5;

// A record whose every byte is kSentinel, with `size` set.
ListingsRecord SentinelRecord(std::uint32_t size = sizeof(ListingsRecord));

// True when every one of `count` bytes at `bytes` is still kSentinel.
bool AllSentinel(const void* bytes, std::size_t count);

// A byte range of ListingsRecord, by field.
struct FieldSpan {
  std::size_t offset;
  std::size_t width;
};
#define LISTINGS_FIELD(member)                                                              \
  listings_test::FieldSpan {                                                                \
    offsetof(ListingsRecord, member), sizeof(static_cast<ListingsRecord*>(nullptr)->member) \
  }

// Lists the fields, other than `size` and those inside a span of `written`,
// that no longer hold kSentinel; empty when the library touched nothing else.
std::string UnexpectedWrites(const ListingsRecord& record,
                             std::initializer_list<FieldSpan> written);

}  // namespace listings_test

#endif
