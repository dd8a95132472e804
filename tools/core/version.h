// The tool's version, as the build names it.
#ifndef LISTINGS_TOOLS_VERSION_H
#define LISTINGS_TOOLS_VERSION_H

#ifndef LISTINGS_VERSION
#define LISTINGS_VERSION "unknown"
#endif

#endif
