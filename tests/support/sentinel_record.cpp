/*
 * Marks a record's bytes before a read call and afterwards names the fields that changed without
 * being expected to. SentinelRecord prepares the record, the caller passes it to the library, and
 * UnexpectedWrites then checks its table of fields with AllSentinel. The record itself carries all
 * the state between these steps.
 */
#include "sentinel_record.h"

#include <cstring>

namespace listings_test {

ListingsRecord SentinelRecord(std::uint32_t size) {
  ListingsRecord record;
  std::memset(&record, kSentinel, sizeof record);
  // Set after the memset, which would overwrite it.
  record.size = size;
  return record;
}

bool AllSentinel(const void* bytes, std::size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i)
    if (p[i] != kSentinel) return false;
  return true;
}

std::string UnexpectedWrites(const ListingsRecord& record,
                             std::initializer_list<FieldSpan> written) {
  struct Named {
    const char* name;
    FieldSpan span;
  };
  const Named fields[] = {
      {"wYear", LISTINGS_FIELD(start.wYear)},
      {"wMonth", LISTINGS_FIELD(start.wMonth)},
      {"wDayOfWeek", LISTINGS_FIELD(start.wDayOfWeek)},
      {"wDay", LISTINGS_FIELD(start.wDay)},
      {"wHour", LISTINGS_FIELD(start.wHour)},
      {"wMinute", LISTINGS_FIELD(start.wMinute)},
      {"wSecond", LISTINGS_FIELD(start.wSecond)},
      {"wMilliseconds", LISTINGS_FIELD(start.wMilliseconds)},
      {"duration", LISTINGS_FIELD(duration)},
      {"column5Text", LISTINGS_FIELD(column5Text)},
      {"column6Text", LISTINGS_FIELD(column6Text)},
      {"column7Text", LISTINGS_FIELD(column7Text)},
      {"column4Text", LISTINGS_FIELD(column4Text)},
      {"reserved", LISTINGS_FIELD(reserved)},
      {"lineNumber", LISTINGS_FIELD(lineNumber)},
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::string result;
  for (const Named& field : fields) {
    bool allowed = false;
    // A field is allowed only if it lies wholly inside one span: offset 4, width 2 fits the span
    // {4, 4}, since 6 <= 8, but not {5, 4}.
    for (const FieldSpan& span : written)
      allowed |= field.span.offset >= span.offset &&
                 field.span.offset + field.span.width <= span.offset + span.width;
    if (allowed) continue;
    if (!AllSentinel(bytes + field.span.offset, field.span.width))
      result += std::string(result.empty() ? "" : " ") + field.name;
  }
  return result;
}

}  // namespace listings_test
