/*
 * Binds four workspace handlers to their names in the shared command table; an entry already
 * stored under one of those names is replaced.
 */
#include "workspace/workspace_commands.h"

#include "workspace/clear_command.h"
#include "workspace/info_command.h"
#include "workspace/release_command.h"
#include "workspace/version_command.h"

namespace ds::workspace {

void add_workspace_commands(std::map<std::string, CommandHandler>& table) {
    table["version"] = version;
    table["release"] = release;
    table["info"] = [](const cli::ParsedArgs& args) { info(args); };
    table["clear"] = clear;
}

}  // namespace ds::workspace
