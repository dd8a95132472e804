// Reads one file through the library's record reader and through the
// reference reader, call by call, and reports the first difference in
// result, error text, position, record bytes, texts or loaded bytes.
#ifndef LISTINGS_TESTS_SUPPORT_DIFFERENTIAL_H
#define LISTINGS_TESTS_SUPPORT_DIFFERENTIAL_H

#include <cstdint>
#include <string>

#include "reader_state.h"

namespace differential {

// Record sizes the comparison cycles through: the short and long layouts
// and the values around the 64-byte threshold.
extern const std::uint32_t kRecordSizes[];
extern const int kRecordSizeCount;

// Loads `path`, whose bytes are `file`, into `state` and compares the reads.
// `sizeSeed` picks where the cycle of record sizes starts. Returns "" when
// library and reference agree. Leaves `state` holding nothing.
std::string Compare(listings::ReaderState& state, const std::string& path, const std::string& file,
                    unsigned sizeSeed);

}  // namespace differential

#endif
