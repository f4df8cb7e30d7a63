/*
 * Prepares the staged extra files for a push: reads their change records, processes them in pool
 * tasks and writes the results as a new md5 change file. Each task works on its own copy of its
 * records, so the tasks share no record state. The output is built in memory and written once,
 * after all tasks have returned.
 */
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/console.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "sync/attr_pass.h"
#include "sync/file_transfer_worker.h"
#include "sync/json_records.h"
#include "sync/probe/file_attr.h"
#include "sync/probe/file_id.h"
#include "util/atomic_file.h"
#include "util/file_walk.h"
#include "util/md5.h"

namespace ds::sync {

std::vector<util::Json> process_extra_data_arr(std::vector<util::Json> lines, const std::string& store_type) {
    for (auto& record : lines) {
        // The value is fetched as JSON first because asking directly for a string would throw on a
        // member of another type; such a path is treated as "".
        std::string path = record.value("path", util::Json("")).is_string() ? record.value("path", "") : "";
        // Only added files are measured. Records of other events still get a token, id and name
        // below.
        if (record.value("event", util::Json()) == "extra_data_add") {
            util::Json attr = get_file_attr(path);
            for (auto it = attr.begin(); it != attr.end(); ++it) record[it.key()] = it.value();
        }
        // A per-push token, not a content checksum: extra files are always sent again.
        std::string base = util::base_name(path);
        record["md5"] = util::str_md5(base + std::to_string(static_cast<long long>(std::time(nullptr))));
        // The id is derived from the token, so md5 must be set first. Both are assigned after the
        // measured attributes and replace members of the same name.
        record["id"] = get_file_id(store_type, record["md5"].get<std::string>());
        record["name"] = base;
    }
    return lines;
}

void compute_extra_file_attr(const std::string& changes_path, const util::Json& ds_info) {
    print_format_log("开始获取附加文件属性&计算md5");
    std::vector<util::Json> lines = read_json_records(changes_path + "/" + SiteConfig::EXTRA_DATA_CHANGE_FILE);
    // At least 1, since this is also the stride of the loop below, and a stride of 0 would never
    // end.
    std::size_t chunks = static_cast<std::size_t>(std::max(1, site_config().PC));
    std::string store_type =
        ds_info.value("storeType", util::Json("")).is_string() ? ds_info.value("storeType", "") : "";
    std::vector<std::function<std::vector<util::Json>()>> tasks;
    for (std::size_t c = 0; c < chunks && c < lines.size(); ++c) {
        std::vector<util::Json> chunk;
        // Deals the lines out in turn: 7 lines in 3 chunks give 0,3,6 then 1,4 then 2,5. Records
        // are gathered chunk by chunk, so the output need not follow the input order.
        for (std::size_t i = c; i < lines.size(); i += chunks) chunk.push_back(lines[i]);
        tasks.push_back([chunk = std::move(chunk), store_type] { return process_extra_data_arr(chunk, store_type); });
    }
    std::vector<util::Json> records;
    for (auto& part : run_in_pool(site_config().PC, tasks))
        for (auto& record : part) records.push_back(std::move(record));
    debug_log("加载结束，总量：" + std::to_string(lines.size()));

    std::string out_path = changes_path + "/" + SiteConfig::EXTRA_DATA_MD5_CHANGE_FILE;
    std::error_code ec;
    // An earlier run's file must not survive when there are no records now, as nothing would
    // overwrite it. The error code keeps a missing file from throwing.
    std::filesystem::remove(out_path, ec);
    if (!records.empty()) {
        std::string text;
        for (const auto& record : records) text += util::json_line(record);
        util::write_file_atomic(out_path, text);
    }
    debug_log("获取附加文件属性&计算md5结束");
}

}  // namespace ds::sync
