// The safety net of `listings fix`: the input and the result are both read
// through the library, and every record the input gives from one whole line
// must come out of the result the same.
#ifndef LISTINGS_TOOLS_FIX_CHECK_H
#define LISTINGS_TOOLS_FIX_CHECK_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fix_repair.h"
#include "listings_file.h"

namespace listings_cli {

// How fix reads a file through the library: its bytes held whole, and of
// each record only where it starts and ends (fix compares the values).
ReadingOptions FixReading();

// Reads the file open in `file` through the library into *reading, by the
// lines of `bytes`, which must be the file's bytes (its view). `to_cp1252` also keeps each
// record's texts converted to Windows-1252. False with a message on failure.
bool ReadThroughLibrary(ListingsFile& file, std::string_view bytes,
                        const std::vector<FixLine>& lines, bool to_cp1252, InputReading* reading,
                        std::string* error);
// The same for the file at `path`.
bool ReadThroughLibrary(const std::string& path, std::string_view bytes,
                        const std::vector<FixLine>& lines, bool to_cp1252, InputReading* reading,
                        std::string* error);

struct CheckOutcome {
  bool kept = true;                     // every whole good record came back, none fewer
  std::size_t broken_line = 0;          // 1-based input line of the first record lost
  std::string what;                     // what differs
  std::size_t records = 0, errors = 0;  // as the result reads
};

// Reads the result, written to `path`, through the library and compares it
// with what the input gave. False with a message when it cannot be read.
bool CheckResult(const std::string& path, const RepairedText& result, const InputReading& reading,
                 CheckOutcome* outcome, std::string* error);

}  // namespace listings_cli

#endif
