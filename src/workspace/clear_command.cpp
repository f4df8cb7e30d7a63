/*
 * Looks up the staging directory and dataset record, then checks push permission before deleting,
 * so a refusal thrown there leaves the staged changes in place.
 */
#include "workspace/clear_command.h"

#include "service/permission.h"
#include "workspace/cache_paths.h"
#include "workspace/ds_info_store.h"

namespace ds::workspace {

void clear(const cli::ParsedArgs&) {
    std::string changes = get_current_local_changes_path();
    util::Json ds = get_current_local_ds_info();
    service::auth_verify_by_ds_info(ds, "version_push");
    remove_staging_dir(changes);
}

}  // namespace ds::workspace
