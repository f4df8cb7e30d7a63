/*
 * Finds the workspace root by walking up from a start directory until one holds the cache entry.
 * The path is made absolute and normalised first, so the walk is purely lexical and ends at the
 * file-system root.
 */
#include "workspace/workspace_root.h"

#include <filesystem>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "workspace/current_dir.h"

namespace fs = std::filesystem;

namespace ds::workspace {

bool is_root_path(const std::string& path) { return fs::absolute(path).lexically_normal() == fs::path("/"); }

std::optional<std::string> get_local_path_recursion(const std::string& current_dir, bool raise_exception) {
    fs::path dir = fs::absolute(current_dir).lexically_normal();
    // Without this, the first step up from "a/b/" would give "a/b" and test the same directory
    // twice.
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();  // "a/b/" -> "a/b"
    while (true) {
        std::error_code ec;
        // Any kind of entry marks the root, a dangling link included.
        if (fs::exists(fs::symlink_status(dir / SiteConfig::LOCAL_CACHE_PATH, ec))) return dir.string();
        // Tested after the lookup, so the root directory itself is searched too.
        if (is_root_path(dir.string()) || !dir.has_relative_path()) break;
        dir = dir.parent_path();
    }
    if (raise_exception) throw DsError(kNotInWorkspace);
    return std::nullopt;
}

// The dereference relies on raise_exception defaulting to true: a failed search throws instead of
// returning nullopt.
std::string get_current_local_path() { return *get_local_path_recursion(getcwd()); }

std::string resolve_local_path(const std::string& local_path) {
    return local_path.empty() ? get_current_local_path() : local_path;
}

}  // namespace ds::workspace
