#pragma once
#include <map>
#include <string>

#include "cli/command_handler.h"

namespace ds::workspace {

// Adds this subsystem's handlers to the command table, keyed by handler name.
void add_workspace_commands(std::map<std::string, CommandHandler>& table);

}  // namespace ds::workspace
