#include "sync/sync_commands.h"

#include "sync/version_push.h"

namespace ds::sync {

void add_sync_commands(std::map<std::string, CommandHandler>& table) {
    table["push"] = [](const cli::ParsedArgs& args) { push(args); };
}

}  // namespace ds::sync
