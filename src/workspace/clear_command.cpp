#include "workspace/clear_command.h"

#include <filesystem>

#include "app/ds_error.h"
#include "service/permission.h"
#include "workspace/cache_paths.h"
#include "workspace/ds_info_store.h"

namespace fs = std::filesystem;

namespace ds::workspace {

void clear(const cli::ParsedArgs&) {
    std::string changes = get_current_local_changes_path();
    util::Json ds = get_current_local_ds_info();
    service::auth_verify_by_ds_info(ds, "version_push");
    std::error_code ec;
    fs::remove_all(changes, ec);
    if (ec) throw DsError("[Errno " + std::to_string(ec.value()) + "] " + ec.message() + ": '" + changes + "'");
}

}  // namespace ds::workspace
