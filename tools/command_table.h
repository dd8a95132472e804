// The tool's commands (check, show, fix, help) and the options every command
// takes: the one place that knows every command.
#ifndef LISTINGS_TOOLS_COMMAND_TABLE_H
#define LISTINGS_TOOLS_COMMAND_TABLE_H

#include <cstddef>

#include "command_line.h"

namespace listings_cli {

extern const char kToolSummary[];
extern const char kToolDescription[];
extern const ExitStatusText kExitStatuses[];
extern const CommandSpec kCommands[];
extern const std::size_t kCommandCount;
extern const OptionSpec kCommonOptions[];
extern const CommandTable kToolCommands;

}  // namespace listings_cli

#endif
