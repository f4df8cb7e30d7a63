/*
 * Reads and writes the workspace's stored dataset record, refreshing it from the service when
 * needed. A read resolves the workspace root, parses the first line of the record file and, if
 * members are lacking, fetches the dataset again by its dsName and writes it back, so later reads
 * find the fetched record. Reading can therefore call the service and change the file. Content
 * that is not a JSON object ends in DsError.
 */
#include "workspace/ds_info_store.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/api.h"
#include "util/atomic_file.h"
#include "util/json_parse.h"
#include "workspace/cache_paths.h"
#include "workspace/current_dir.h"
#include "workspace/safe_name.h"
#include "workspace/workspace_root.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

std::string first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DsError("[Errno " + std::to_string(errno) + "] " + std::strerror(errno) + ": '" + path + "'");
    std::string line;
    std::getline(in, line);
    return line;
}

bool needs_refresh_phy(const util::Json& ds) {
    if (!ds.contains("uploadMethod")) return true;
    auto it = ds.find("annotation");
    // An annotation that is missing altogether does not trigger a fetch; annotation_has_type then
    // rejects the record.
    if (it == ds.end()) return false;
    return it->is_string() || (it->is_object() && it->empty());
}

bool annotation_has_type(const util::Json& ds) {
    auto it = ds.find("annotation");
    return it != ds.end() && it->is_object() && it->contains("type");
}

// dsName is the key for refetching and can become part of a path, so a record without it as text
// counts as damaged.
std::string ds_name_of(const util::Json& ds) {
    auto it = ds.find("dsName");
    if (it == ds.end() || !it->is_string()) throw DsError("暂存区损坏，请联系管理员.数据集信息文件异常");
    return it->get<std::string>();
}

util::Json refetch(const util::Json& ds, const std::string& root) {
    util::Json fresh = *service::api::get_ds_by_ds_name(ds_name_of(ds));
    write_ds_info(fresh, root);
    return fresh;
}

}  // namespace

util::Json get_current_local_ds_info(const std::string& local_path) {
    std::string root = resolve_local_path(local_path);
    std::string line = first_line(get_current_local_ds_info_path(root));
    if (line.empty()) throw DsError("暂存区损坏，请联系管理员.数据集信息文件异常");
    util::Json ds = util::parse_json_or_discarded(line);
    if (!ds.is_object()) throw DsError("暂存区损坏，请联系管理员.数据集信息文件异常");

    auto type = ds.find("dsType");
    if (type != ds.end() && *type == "phy") {
        if (needs_refresh_phy(ds)) ds = refetch(ds, root);
        if (!annotation_has_type(ds)) throw DsError("数据集type异常，请联系管理员");
    }
    // Applies to every dataset type; a physical record fetched above is fetched again only if it
    // still has no dataType.
    if (!ds.contains("dataType")) ds = refetch(ds, root);
    return ds;
}

std::string get_current_ds_name(const std::string& local_path) {
    return ds_name_of(get_current_local_ds_info(local_path));
}

void write_ds_info(const util::Json& ds, const std::string& local_path) {
    fs::path target;
    if (!local_path.empty()) {
        target = fs::path(local_path) / SiteConfig::LOCAL_CACHE_DS_INFO_PATH;
    } else {
        fs::path here = fs::path(getcwd()) / SiteConfig::LOCAL_CACHE_DS_INFO_PATH;
        // With the current directory /w and dsName d, the target is /w/.ds_cache/ds_info if that
        // exists, otherwise /w/d/.ds_cache/ds_info; checked_component keeps d to a single path
        // component.
        target = fs::exists(here)
                     ? here
                     : fs::path(getcwd()) / checked_component(ds_name_of(ds)) / SiteConfig::LOCAL_CACHE_DS_INFO_PATH;
    }
    std::string text = util::dump_json(ds);
    debug_log("更新数据集信息，路径：" + target.string() + "，内容：" + text);
    try {
        util::write_file_atomic(target.string(), text);
    } catch (const std::runtime_error& e) {
        throw DsError(e.what());
    }
}

}  // namespace ds::workspace
