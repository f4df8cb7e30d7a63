/*
 * Switches a workspace to a version by writing its version file and then linking its directories
 * to the dataset's shared storage. raws is linked for whatever version is given; the extras,
 * sample files and source directories need a formal version, so the working version is first
 * mapped to the last formal one. Links already in place are kept or renewed by rules that differ
 * per directory, and a link that can't be made ends the run with a DsError.
 */
#include "workspace/version_link.h"

#include <filesystem>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "util/atomic_file.h"
#include "workspace/cache_paths.h"
#include "workspace/ds_info_store.h"
#include "workspace/last_version.h"
#include "workspace/record_fields.h"
#include "workspace/safe_name.h"
#include "workspace/server_path.h"
#include "workspace/workspace_root.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

// symlink_status doesn't follow links, so a dangling link counts as an entry here.
bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void link(const fs::path& target, const fs::path& link_path) {
    std::error_code ec;
    fs::create_directory_symlink(target, link_path, ec);
    if (ec)
        throw DsError("[Errno " + std::to_string(ec.value()) + "] " + ec.message() + ": '" + link_path.string() + "'");
    debug_log("link -s " + target.string() + " " + link_path.string());
}

// Creates one level only and drops the error; if the directory is still missing, the link made
// inside it fails and throws.
void make_dir(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) fs::create_directory(dir, ec);
}

// Links local -> target unless local already resolves to something (links followed).
void link_unless_present(const fs::path& target, const fs::path& local, const std::string& present_message) {
    std::error_code ec;
    if (fs::exists(local, ec)) {
        debug_log(present_message + local.string());
        return;
    }
    make_dir(local.parent_path());
    // exists() followed the link and found nothing, so a link still here is dangling; it must go,
    // since a symlink can't be created over an existing name.
    if (fs::is_symlink(fs::symlink_status(local, ec))) fs::remove(local, ec);  // a dangling one is renewed
    link(target, local);
}

std::optional<std::string> formal_version_to_link(const std::string& ver, const std::string& ds_name) {
    if (ver != SiteConfig::TEMP_VERSION) return ver;
    debug_log("最新版本为临时版本，尝试获取最新正式版本");
    auto formal = last_formal_version(ds_name);
    if (formal) debug_log("获取到最新正式版本：" + *formal);
    else debug_log("没有正式版本");
    return formal;
}

}  // namespace

void create_link_change_ver(const std::string& ver, const std::string& local_path) {
    fs::path root = resolve_local_path(local_path);
    util::Json ds = get_current_local_ds_info(root.string());
    util::Json server = get_ds_server_path();
    debug_log("版本连接：" + util::dump_json(server));
    fs::path ds_path = text_member(server, "dsPath");

    std::string version_file = get_current_local_version_info_path(root.string());
    // The version file is written before any link, so it already names ver, unmapped, if a later
    // link throws.
    util::write_file_atomic(version_file, ver);
    debug_log("变更版本信息：" + version_file + " 版本：" + ver);

    fs::path raws = root / "raws";
    std::error_code ec;
    // An old link is dropped and remade to point at this dataset's storage; a real raws directory
    // is left alone.
    if (fs::is_symlink(fs::symlink_status(raws, ec))) fs::remove(raws, ec);
    if (!entry_exists(raws)) link(ds_path / "raws", raws);
    else debug_log("raw路径已经存在：" + raws.string());

    auto formal = formal_version_to_link(ver, text_member(ds, "dsName"));
    // Without a formal version there is nothing versioned to link, so the work ends after raws.
    if (!formal) return;
    const std::string v = checked_component(*formal);

    make_dir(root / "extras");
    fs::path source_extras = ds_path / "extras" / v;
    fs::path local_extras = root / "extras" / v;
    // Unlike link_unless_present, this checks that the source exists, and keeps a dangling local
    // link.
    if (!fs::exists(source_extras, ec)) debug_log("源extra目录不存在，跳过：" + source_extras.string());
    else if (entry_exists(local_extras)) debug_log("extra路径已存在，跳过：" + local_extras.string());
    else link(source_extras, local_extras);

    // The source isn't checked, so this link may dangle; a later call then renews it.
    link_unless_present(ds_path / "sample_files" / v, root / "sample_files" / v, "sample_file路径已经存在：");
    if (text_member(ds, "createType") == "copy") {
        link_unless_present(ds_path / "source_extras" / v, root / "source_extras" / v, "source_extras路径已经存在：");
        link_unless_present(ds_path / "source_raws", root / "source_raws", "source_raws路径已经存在：");
    }
}

}  // namespace ds::workspace
