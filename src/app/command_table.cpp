/*
 * Merges the handlers registered by each area into one map, built on the first lookup; a name
 * missing from it gets a handler that throws DsError when run, not when looked up.
 */
#include "app/command_table.h"

#include <map>

#include "app/app_commands.h"
#include "core/ds_error.h"
#include "search/search_commands.h"
#include "staging/staging_commands.h"
#include "sync/sync_commands.h"
#include "workspace/workspace_commands.h"

namespace ds {
namespace {

CommandHandler not_available(const std::string& name) {
    // name is captured by copy because the returned handler outlives this call.
    return [name](const cli::ParsedArgs&) { throw DsError("命令 " + name + " 尚未提供 (not available yet)"); };
}

const std::map<std::string, CommandHandler>& table() {
    static const std::map<std::string, CommandHandler> rows = [] {
        std::map<std::string, CommandHandler> t;
        app::add_app_commands(t);
        workspace::add_workspace_commands(t);
        staging::add_staging_commands(t);
        sync::add_sync_commands(t);
        search::add_search_commands(t);
        return t;
    }();
    return rows;
}

}  // namespace

CommandHandler find_handler(const std::string& name) {
    auto it = table().find(name);
    if (it != table().end()) return it->second;
    return not_available(name);
}

}  // namespace ds
