/*
 * Bundles the workspace's stored dataset record and switch-file path, both looked up from the same
 * local path.
 */
#include "staging/quality_context.h"

#include "workspace/cache_paths.h"
#include "workspace/ds_info_store.h"

namespace ds::staging {

QualityContext workspace_quality_context(const std::string& local_path) {
    return {workspace::get_current_local_ds_info(local_path),
            workspace::get_current_local_data_quality_switch_path(local_path)};
}

}  // namespace ds::staging
