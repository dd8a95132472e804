// The settings of the XMLTV export: which column gives which element, the
// time zone and unit of the times, and the ids of the channels (its option
// rows are in tools/show/formats/xmltv/).
#ifndef LISTINGS_TOOLS_XMLTV_OPTIONS_H
#define LISTINGS_TOOLS_XMLTV_OPTIONS_H

#include <string>

namespace listings_cli {

struct XmltvOptions {
  // Columns 1 to 7 of the file; 0 leaves an optional element out.
  int channel_column = 4;
  int title_column = 5;
  int sub_title_column = 0;
  int desc_column = 6;
  int category_column = 0;
  int utc_offset_minutes = 0;  // east of UTC
  bool utc_offset_given = false;
  std::string time_zone;  // an IANA name, instead of the offset; empty: none
  bool duration_in_seconds = false;
  std::string channel_id_suffix = ".listings";
};

}  // namespace listings_cli

#endif
