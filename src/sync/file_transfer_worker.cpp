/*
 * Pushes the files listed in one md5 change file over a connection opened just for them. file_push
 * reads the records, builds the transfer list, selects the environment, connects, and leaves the
 * exchange to file_push_process, giving it a query for the existence check.
 */
#include "sync/file_transfer_worker.h"

#include <filesystem>
#include <fstream>

#include "core/console.h"
#include "core/debug.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/api.h"
#include "service/environment.h"
#include "sync/file_transfer_exchange.h"
#include "sync/json_records.h"
#include "sync/transfer_list.h"

namespace ds::sync {

bool file_push(const util::Json& ds_info, const std::string& source_version, const std::string& idc,
               const std::string& md5_file, const std::string& event) {
    try {
        std::vector<util::Json> records = read_json_records(md5_file);
        // Nothing to send counts as success and opens no connection, so it does not cause another
        // round.
        if (records.empty()) return true;
        std::vector<util::Json> files = build_transfer_list(records);
        if (files.empty()) return true;

        site_config().IDC = idc;
        service::set_env_by_idc();
        // A string id is used as it is and a missing one becomes empty; any other value is written
        // as JSON text, so 42 gives "42".
        std::string ds_id = ds_info.value("dsId", util::Json("")).is_string() ? ds_info.value("dsId", "")
                                                                              : util::dump_json(ds_info["dsId"]);
        std::string address = service::api::file_push_socket(ds_id, source_version);
        debug_log("开启文件推送链接：" + address);
        SyncConnection ws(address, on_file_transfer_close_reason, sync_connection_options());
        if (!ws.start()) return false;
        ExistenceQuery query = [&](const util::Json& list) {
            return service::api::check_raw_data_exists_file(ds_id, SiteConfig::TEMP_VERSION, list);
        };
        return file_push_process(ws, files, event, query);
    } catch (const std::exception& failure) {
        // Logged here, then rethrown with its original type for the caller to handle.
        print_custom_traceback(failure);
        throw;
    }
}

}  // namespace ds::sync
