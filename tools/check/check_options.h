// The settings of `listings check`, its option rows and its entry point.
#ifndef LISTINGS_TOOLS_CHECK_OPTIONS_H
#define LISTINGS_TOOLS_CHECK_OPTIONS_H

#include "command_line.h"

namespace listings_cli {

enum class CheckFormat { kText, kJsonl, kSarif };

struct CheckSettings : CommandSettings {
  bool strict = false;           // warnings count as errors for the exit status
  unsigned long max_errors = 0;  // per file; 0 is no limit
  CheckFormat format = CheckFormat::kText;
  // The schedule checks
  int schedule_channel_column = 4;    // --channel-column N
  unsigned long max_gap_minutes = 0;  // --max-gap MINUTES; 0: no gap is checked
  bool date_system_1904 = false;      // --date-system 1904
  // Not an option: the common clean record cleared by one test, and its
  // line taken from its cut; the tests compare the output without them.
  bool fast_paths = true;
};

extern const OptionSpec kCheckOptions[];

// check_command.cpp; returns the exit status.
int RunCheck(const CheckSettings& options, Io& io);

}  // namespace listings_cli

#endif
