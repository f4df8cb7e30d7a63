/*
 * Returns the dataset's storage record, asking the service only while config.DS_SERVER_PATH is
 * unset and keeping the answer there.
 */
#include "workspace/server_path.h"

#include "core/site_config.h"
#include "service/api.h"
#include "workspace/ds_info_store.h"

namespace ds::workspace {

util::Json get_ds_server_path(const std::string& ds_id) {
    SiteConfig& config = site_config();
    if (config.DS_SERVER_PATH) return *config.DS_SERVER_PATH;
    std::string id = ds_id;
    if (id.empty()) {
        util::Json ds_id_value = get_current_local_ds_info().value("dsId", util::Json());
        // A dsId stored as a number is passed on as its JSON text, 42 as "42".
        id = ds_id_value.is_string() ? ds_id_value.get<std::string>() : util::dump_json(ds_id_value);
    }
    config.DS_SERVER_PATH = service::api::get_ds_server_path(id);
    return *config.DS_SERVER_PATH;
}

}  // namespace ds::workspace
