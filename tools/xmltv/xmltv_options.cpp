/*
 * Checks one XMLTV export option and stores its value in an XmltvOptions. Column options are
 * matched first, against a table, and the other names go through a chain of tests that ends in the
 * unrecognized case. A false return leaves the reason in *error. Two of the options exclude each
 * other in either order, because each records that it was given and tests for the other's mark.
 */
#include "xmltv_options.h"

#include "xmltv_channels.h"
#include "xmltv_time.h"
#include "xmltv_zone.h"

namespace listings_cli {

namespace {

struct ColumnOption {
  const char* name;
  // A pointer to member lets one loop write whichever field the matching row names.
  int XmltvOptions::*column;
  bool optional;  // "none" leaves the element out
};

const ColumnOption kColumnOptions[] = {
    {"--channel-column", &XmltvOptions::channel_column, false},
    {"--title-column", &XmltvOptions::title_column, false},
    {"--sub-title-column", &XmltvOptions::sub_title_column, true},
    {"--desc-column", &XmltvOptions::desc_column, true},
    {"--category-column", &XmltvOptions::category_column, true},
};

std::string Invalid(const std::string& value, const std::string& name, const char* valid) {
  return "invalid argument '" + value + "' for '" + name + "' (valid: " + valid + ")";
}

}  // namespace

bool SetXmltvOption(const std::string& name, const std::string& value, XmltvOptions* options,
                    std::string* error) {
  for (const ColumnOption& option : kColumnOptions) {
    if (name != option.name) continue;
    // The length test refuses values such as 12 or 07; a lone '3' then gives '3' - '0' = 3.
    if (value.size() == 1 && value[0] >= '1' && value[0] <= '7') {
      options->*option.column = value[0] - '0';
    } else if (option.optional && value == "none") {
      // 0 is refused as a typed digit, so in the field it can only mean that the element is left
      // out.
      options->*option.column = 0;
    } else {
      *error = Invalid(value, name,
                       option.optional ? "a column from 1 to 7, or none" : "a column from 1 to 7");
      return false;
    }
    return true;
  }
  if (name == "--utc-offset") {
    if (!ParseUtcOffset(value, &options->utc_offset_minutes)) {
      *error = Invalid(value, name, "+HHMM or -HHMM, such as +0100 or -0500");
      return false;
    }
    // Needed because +0000 stores 0 minutes, the same as the default, and the --timezone branch
    // could not tell the two apart.
    options->utc_offset_given = true;
    if (!options->time_zone.empty()) {
      *error = "options '--timezone' and '--utc-offset' exclude each other";
      return false;
    }
  } else if (name == "--timezone") {
    // Loaded only to check the name and get a reason for a refusal; the options keep the name, not
    // the zone.
    TimeZone zone;
    std::string why;
    if (!zone.Load(value, &why)) {
      *error = "invalid argument '" + value + "' for '--timezone': " + why;
      return false;
    }
    options->time_zone = value;
    if (options->utc_offset_given) {
      *error = "options '--timezone' and '--utc-offset' exclude each other";
      return false;
    }
  } else if (name == "--duration-unit") {
    if (value == "minutes") {
      options->duration_in_seconds = false;
    } else if (value == "seconds") {
      options->duration_in_seconds = true;
    } else {
      *error = Invalid(value, name, "minutes, seconds");
      return false;
    }
  } else if (name == "--channel-id-suffix") {
    if (!IsChannelIdSuffix(value)) {
      *error = Invalid(value, name,
                       "a dot and a name of lowercase letters, digits and hyphens, such as "
                       ".listings or .tv.example");
      return false;
    }
    options->channel_id_suffix = value;
  } else {
    *error = "unrecognized option '" + name + "'";
    return false;
  }
  return true;
}

}  // namespace listings_cli
