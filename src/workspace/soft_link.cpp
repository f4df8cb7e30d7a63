/*
 * Fills a workspace from the dataset's shared storage, by copying when clone_file is set and by
 * links otherwise. soft_link finds the storage path, checks clone_file against its raws directory,
 * creates the local cache, writes the version file and only then copies or links. A clone_file
 * that does not exist is thus refused before create_local_cache runs.
 */
#include "workspace/soft_link.h"

#include <filesystem>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "util/atomic_file.h"
#include "util/text_trim.h"
#include "workspace/current_dir.h"
#include "workspace/last_version.h"
#include "workspace/local_cache.h"
#include "workspace/record_fields.h"
#include "workspace/safe_name.h"
#include "workspace/server_path.h"
#include "workspace/version_link.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

bool copies_everything(const std::string& clone_file) { return clone_file == "*" || clone_file == "/"; }

// Gives messages of the form "[Errno 17] File exists: '/w/raws'".
[[noreturn]] void fail_with(const std::error_code& ec, const fs::path& path) {
    throw DsError("[Errno " + std::to_string(ec.value()) + "] " + ec.message() + ": '" + path.string() + "'");
}

// A directory tree copied to a place that must not exist yet; linked files give their content.
void copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at the target counts as
    // existing. Without this check fs::copy would merge the tree into a directory already there.
    if (fs::exists(fs::symlink_status(to))) fail_with(std::make_error_code(std::errc::file_exists), to);
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) fail_with(ec, to);
}

void copy_one_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    // Unlike copy_tree, this overwrites an existing file, so the same file can be cloned again.
    if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) fail_with(ec, to);
}

void copy_raws(const std::string& clone_file, const fs::path& raws, const fs::path& local_raws) {
    // An empty clone_file also stands for the whole tree, since joining it to raws names raws
    // itself.
    if (copies_everything(clone_file) || clone_file.empty()) {
        copy_tree(raws, local_raws);
    } else if (fs::is_directory(raws / clone_file)) {
        copy_tree(raws / clone_file, local_raws / clone_file);
    } else {
        copy_one_file(raws / clone_file, local_raws / clone_file);
    }
}

}  // namespace

void soft_link(CloneArgs& args, const util::Json& ds) {
    std::string ds_path = text_member(get_ds_server_path(text_member(ds, "dsId")), "dsPath");
    fs::path raws = fs::path(ds_path) / "raws";
    if (args.clone_file) {
        if (copies_everything(*args.clone_file)) {
            debug_log("克隆所有文件");
        } else {
            // args belongs to the caller, so create_local_cache and the code after soft_link see
            // the trimmed value. "/" alone was handled above, before trimming could change it.
            args.clone_file = util::trim(*args.clone_file, "/");
            // The copy lands below the workspace's raws at the same relative place.
            if (!args.clone_file->empty()) checked_relative_path(*args.clone_file);
            if (!fs::exists(raws / *args.clone_file)) throw DsError("文件路径不存在：" + *args.clone_file);
        }
    }
    create_local_cache(args, ds);

    const std::string ds_name = text_member(ds, "dsName");
    fs::path workspace = fs::path(getcwd()) / ds_name;
    std::string version = version_name(args.ver).value_or("");
    util::write_file_atomic((workspace / SiteConfig::LOCAL_CACHE_VERSION_PATH).string(), version);
    if (args.clone_file) copy_raws(*args.clone_file, raws, workspace / "raws");
    else create_link_change_ver(version, workspace.string());
}

}  // namespace ds::workspace
