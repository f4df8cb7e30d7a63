#include "sync/sync_commands.h"

#include "sync/batch_commands.h"
#include "sync/file_pull.h"
#include "sync/version_push.h"
#include "workspace/clone.h"
#include "workspace/create_command.h"
#include "workspace/workspace.h"

namespace ds::sync {

void add_sync_commands(std::map<std::string, CommandHandler>& table) {
    table["push"] = [](const cli::ParsedArgs&) { push(workspace::find_workspace()); };
    table["batch update"] = batch_update;
    table["batch release"] = batch_release;
    // Registered here: create ends with a push and clone may download files, neither of
    // which the workspace layer knows.
    table["create"] = [](const cli::ParsedArgs& args) { workspace::create(args, push); };
    table["clone"] = [](const cli::ParsedArgs& args) {
        workspace::CloneArgs clone_args = workspace::clone_args_from(args);
        workspace::clone(clone_args, download_files);
    };
}

}  // namespace ds::sync
