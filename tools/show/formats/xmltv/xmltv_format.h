// show --format xmltv: the records of one or more files as one XMLTV
// document, its options (which column gives which element, the time zone,
// the unit, the channel ids) declared here once. The files are read twice:
// once for the channel table, which the DTD puts before every programme,
// and once for the programmes, so that memory holds one file and the
// channels, never the programmes.
#ifndef LISTINGS_TOOLS_SHOW_XMLTV_FORMAT_H
#define LISTINGS_TOOLS_SHOW_XMLTV_FORMAT_H

#include <memory>

#include "show_sink.h"
#include "xmltv_options.h"
#include "xmltv_zone.h"

namespace listings_cli {

struct ShowSettings;

// The format's settings: its options, and the zone --timezone names, loaded
// once when the option is read.
struct XmltvSettings : FormatSettings {
  XmltvOptions xmltv;
  std::unique_ptr<TimeZone> zone;
};

extern const ShowFormatSpec kXmltvFormat;

// The XMLTV options of parsed settings whose format is XMLTV.
const XmltvOptions& XmltvOptionsOf(const ShowSettings& settings);

}  // namespace listings_cli

#endif
