// The reading of a record the library rejects: its text, then what was read
// and what is accepted; and the words of every such message.
#ifndef LISTINGS_TOOLS_RECORD_ERRORS_H
#define LISTINGS_TOOLS_RECORD_ERRORS_H

#include <cstddef>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "listings_file.h"
#include "message_words.h"
#include "written_values.h"

namespace listings_cli {

// The reading of a failed record: the library's text, then what was read and
// what is accepted. `fields` are the record's seven texts.
// `conventions` are the file's, as far as they are known.
Diagnostic ExplainError(const RecordRead& read, const std::string_view* fields,
                        const ValueConventions& conventions = ValueConventions());

// "(the host numbers records: its line 5 is line 3 of the file)", when the
// two differ; else empty.
std::string HostLine(const RecordRead& read);

}  // namespace listings_cli

#endif
