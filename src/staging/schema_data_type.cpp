#include "staging/schema_data_type.h"

#include "workspace/current_dir.h"
#include "workspace/ds_info_store.h"
#include "workspace/workspace_root.h"

namespace ds::staging {

std::string workspace_data_type() {
    // Annotation checks also run outside any workspace (annotate, batch update); there the
    // ordinary page is shown rather than letting the workspace lookup hide the real failure.
    if (!workspace::get_local_path_recursion(workspace::getcwd(), false)) return "";
    util::Json ds = workspace::get_current_local_ds_info();
    auto type = ds.find("dataType");
    return type != ds.end() && type->is_string() ? type->get<std::string>() : std::string();
}

}  // namespace ds::staging
