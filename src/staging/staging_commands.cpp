/*
 * Registers the add, update and rm handlers; each looks up the workspace when its command runs, so
 * filling the table does not depend on one.
 */
#include "staging/staging_commands.h"

#include "staging/change_commands.h"
#include "workspace/workspace.h"

namespace ds::staging {

void add_staging_commands(std::map<std::string, CommandHandler>& table) {
    table["add"] = [](const cli::ParsedArgs& args) { change_add(args, workspace::find_workspace()); };
    table["update"] = [](const cli::ParsedArgs& args) { change_update(args, workspace::find_workspace()); };
    table["rm"] = [](const cli::ParsedArgs& args) { change_rm(args, workspace::find_workspace()); };
}

}  // namespace ds::staging
