/*
 * Steps through one listings file by way of a ListingsFile: Open comes first, then each successful
 * Next replaces what the accessors return.
 */
#include "xmltv_source.h"

#include <string_view>

#include "record_errors.h"

namespace listings_cli {

bool XmltvSource::Open(std::string* failure) {
  ReadingOptions options;
  options.view = view_;
  options.fields = false;  // cut only where columns 1 to 3 or a message need them
  return file_.Open(input_, options, failure);
}

bool XmltvSource::Next() {
  if (!file_.Next(&read_)) return false;
  if (first_columns_ && read_.is_record && file_.Cut(&read_))
    for (int k = 0; k < 3; ++k) {
      // Copying gives each column the terminating NUL that a view lacks.
      const std::string_view text = file_.View(read_.fields[k]);
      columns_[k].assign(text.data(), text.size());
    }
  return true;
}

Diagnostic XmltvSource::ExplainedError() {
  // Next cuts accepted records only, so an error still has to be cut here.
  if (view_) file_.Cut(&read_);
  std::string_view fields[7];
  for (int k = 0; k < 7; ++k) fields[k] = file_.View(read_.fields[k]);
  return ExplainError(read_, fields);
}

}  // namespace listings_cli
