#pragma once
#include <map>
#include <string>

#include "cli/command_handler.h"

namespace ds::search {

// Adds this subsystem's handlers to the command table, keyed by handler name.
void add_search_commands(std::map<std::string, CommandHandler>& table);

}  // namespace ds::search
