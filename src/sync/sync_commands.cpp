#include "sync/sync_commands.h"

#include "sync/version_push.h"
#include "workspace/create_command.h"

namespace ds::sync {

void add_sync_commands(std::map<std::string, CommandHandler>& table) {
    table["push"] = [](const cli::ParsedArgs& args) { push(args); };
    // Registered here: create ends with a push, which the workspace layer does not know.
    table["create"] = [](const cli::ParsedArgs& args) { workspace::create(args, push); };
}

}  // namespace ds::sync
