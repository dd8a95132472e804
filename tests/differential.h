// Reads one file through the library and through the reference reader, call
// by call, and reports the first difference in result, error text, record
// bytes, texts or position.
#ifndef LISTINGS_TESTS_DIFFERENTIAL_H
#define LISTINGS_TESTS_DIFFERENTIAL_H

#include <cstdint>
#include <string>

#include "posix_seam.h"

namespace differential {

// Record sizes the comparison cycles through: the short and long layouts
// and the values around the 64-byte threshold.
extern const std::uint32_t kRecordSizes[];
extern const int kRecordSizeCount;

// `seam` serves `file` from memory. `sizeSeed` picks where the cycle of
// record sizes starts. Returns "" when library and reference agree.
std::string Compare(seam::Seam& seam, const std::string& file, unsigned sizeSeed);

}  // namespace differential

#endif
