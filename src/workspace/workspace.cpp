/*
 * Builds the Workspace value that commands pass along. find_workspace locates the root from the
 * working directory and hands it to open_workspace, then changes just the report directory.
 */
#include "workspace/workspace.h"

#include "workspace/cache_paths.h"
#include "workspace/current_dir.h"
#include "workspace/ds_info_store.h"
#include "workspace/workspace_root.h"

namespace ds::workspace {

std::string Workspace::data_type() const {
    if (created_data_type) return *created_data_type;
    auto type = record.find("dataType");
    // A missing or non-string dataType gives an empty string, not an error.
    return type != record.end() && type->is_string() ? type->get<std::string>() : std::string();
}

Workspace open_workspace(const std::string& root) {
    Workspace ws;
    ws.root = root;
    ws.staging_dir = get_current_local_changes_path(root);
    ws.record = get_current_local_ds_info(root);
    ws.report_dir = root;
    return ws;
}

Workspace find_workspace() {
    Workspace ws = open_workspace(get_current_local_path());
    ws.report_dir = getcwd();
    return ws;
}

}  // namespace ds::workspace
