/*
 * Resolves the paths of a workspace's cache and manages the life of its staging directory. The
 * directory is named after the version in use, and asking for its path also creates it and cleans
 * up after interrupted runs. Deletion renames the directory to a marked hidden name before
 * removing it, and the next request for the staging path sweeps up marked names that remain. Both
 * sides depend on kRemovedMark and the leading dot.
 */
#include "workspace/cache_paths.h"

#include <filesystem>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "util/atomic_file.h"
#include "util/test_kill_point.h"
#include "util/uuid.h"
#include "workspace/ds_info_store.h"
#include "workspace/last_version.h"
#include "workspace/safe_name.h"
#include "workspace/staging_journal.h"
#include "workspace/workspace_root.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

const std::string kRemovedMark = ".removed-";

std::string below_root(const std::string& local_path, const char* relative) {
    return (fs::path(resolve_local_path(local_path)) / relative).string();
}

// Staging directories renamed away by a deletion that was killed before it finished.
void remove_leftover_deletions(const fs::path& changes_root) {
    std::error_code ec;
    // Collected first and removed afterwards, so the directory does not change under the iterator.
    // Errors are ignored here: a leftover that stays can be swept by a later call.
    std::vector<fs::path> leftovers;
    for (auto it = fs::directory_iterator(changes_root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(".") && name.find(kRemovedMark) != std::string::npos) leftovers.push_back(it->path());
    }
    for (const auto& p : leftovers) fs::remove_all(p, ec);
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
    // The version comes from outside this code and becomes a directory name, so it goes through
    // checked_component first.
    return last ? checked_component(*last) : SiteConfig::NON_VERSION;
}

std::string get_current_local_changes_path(const std::string& local_path) {
    std::string root = resolve_local_path(local_path);
    fs::path changes = fs::path(root) / SiteConfig::LOCAL_CACHE_CHANGE_PATH / get_current_local_version(root);
    std::error_code ec;
    fs::create_directories(changes, ec);
    if (ec) throw DsError("创建暂存目录失败：" + changes.string() + "，" + ec.message());
    // Recovery comes before the path is handed out, so callers do not start from a half-done
    // state.
    recover_staging_dir(changes.string());
    // Deletions rename within the parent directory, so their leftovers are siblings of the staging
    // directory.
    remove_leftover_deletions(changes.parent_path());
    return changes.string();
}

void remove_staging_dir(const std::string& changes_path) {
    fs::path dir = fs::path(changes_path).lexically_normal();
    // A trailing slash leaves an empty file name; stepping up turns "changes/v1/" into
    // "changes/v1".
    if (dir.filename().empty()) dir = dir.parent_path();
    // Keeping the same parent lets a single rename take the whole directory away, and the random
    // part keeps repeated deletions of one version from colliding: v1 becomes .v1.removed- plus a
    // UUID.
    fs::path doomed = dir.parent_path() / ("." + dir.filename().string() + kRemovedMark + util::uuid4_text());
    std::error_code ec;
    fs::rename(dir, doomed, ec);
    // A directory that is already gone counts as deleted.
    if (ec == std::errc::no_such_file_or_directory) return;
    if (ec) throw DsError("[Errno " + std::to_string(ec.value()) + "] " + ec.message() + ": '" + changes_path + "'");
    // The rename is synced before any content is removed, so a crash cannot bring the old name
    // back over a partly emptied directory.
    util::fsync_directory(dir.parent_path().string());
    util::kill_point("staging-removed");
    fs::remove_all(doomed, ec);
    // The staging name is already free at this point; what could not be removed keeps its marked
    // name for the next sweep.
    if (ec) throw DsError("[Errno " + std::to_string(ec.value()) + "] " + ec.message() + ": '" + doomed.string() + "'");
}

}  // namespace ds::workspace
