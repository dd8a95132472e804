/*
 * Holds the table of output formats and derives from it the lookup by name, the joined list of
 * names and the help text, so that a new row reaches all of them.
 */
#include "show_formats.h"

#include "formats/html/html_format.h"
#include "formats/jsonl/jsonl_format.h"
#include "formats/tsv/tsv_format.h"
#include "formats/xmltv/xmltv_format.h"

namespace listings_cli {

const ShowFormatSpec* const kShowFormats[] = {
    &kTsvFormat,
    &kJsonlFormat,
    &kXmltvFormat,
    &kHtmlFormat,
};
const std::size_t kShowFormatCount = sizeof kShowFormats / sizeof kShowFormats[0];

// The comparison is exact, so the caller lowers the case first, as SetFormat does.
const ShowFormatSpec* FindShowFormat(const std::string& name) {
  for (const ShowFormatSpec* format : kShowFormats)
    if (name == format->name) return format;
  return nullptr;
}

std::string ShowFormatNames(const char* between) {
  std::string names;
  for (const ShowFormatSpec* format : kShowFormats)
    names += std::string(names.empty() ? "" : between) + format->name;
  return names;
}

const char* ShowFormatHelp() {
  // Built at the first call and kept, so the returned pointer stays valid.
  static const std::string help = [] {
    std::string text;
    for (const ShowFormatSpec* format : kShowFormats)
      text += std::string(text.empty() ? "" : "\n") + format->name + ": " + format->help;
    return text;
  }();
  return help.c_str();
}

}  // namespace listings_cli
