#include "workspace/cache_paths.h"

#include <filesystem>

#include "app/ds_error.h"
#include "app/site_config.h"
#include "workspace/last_version.h"
#include "workspace/ds_info_store.h"
#include "workspace/safe_name.h"
#include "workspace/workspace_root.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

std::string below_root(const std::string& local_path, const char* relative) {
    return (fs::path(resolve_local_path(local_path)) / relative).string();
}

}  // namespace

std::string get_current_local_ds_info_path(const std::string& local_path) {
    return below_root(local_path, SiteConfig::LOCAL_CACHE_DS_INFO_PATH);
}

std::string get_current_local_version_info_path(const std::string& local_path) {
    return below_root(local_path, SiteConfig::LOCAL_CACHE_VERSION_PATH);
}

std::string get_current_local_data_quality_switch_path(const std::string& local_path) {
    return below_root(local_path, SiteConfig::LOCAL_CACHE_DATA_QUALITY_SWITCH_PATH);
}

std::string get_current_local_version(const std::string& local_path) {
    auto last = last_formal_version(get_current_ds_name(local_path));
    return last ? checked_component(*last) : SiteConfig::NON_VERSION;
}

std::string get_current_local_changes_path(const std::string& local_path) {
    std::string root = resolve_local_path(local_path);
    fs::path changes = fs::path(root) / SiteConfig::LOCAL_CACHE_CHANGE_PATH / get_current_local_version(root);
    std::error_code ec;
    fs::create_directories(changes, ec);
    if (ec) throw DsError("创建暂存目录失败：" + changes.string() + "，" + ec.message());
    return changes.string();
}

std::vector<std::string> get_changes_files(const std::string& changes_path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(changes_path)) names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace ds::workspace
