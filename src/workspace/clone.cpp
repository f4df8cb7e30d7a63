/*
 * Clones a dataset either by linking to server storage or by downloading real files. The entry
 * point loads the dataset record, checks access and picks the mode, falling back to a download
 * when the storage is not mounted. Both modes record the chosen version in args.ver, which later
 * steps receive through args. The actual download is supplied by the caller as pull.
 */
#include "workspace/clone.h"

#include <filesystem>

#include "core/console.h"
#include "core/ds_error.h"
#include "service/api.h"
#include "service/identity.h"
#include "service/permission.h"
#include "workspace/local_cache.h"
#include "workspace/mount_table.h"
#include "workspace/record_fields.h"
#include "workspace/sample_path_rewrite.h"
#include "workspace/server_path.h"
#include "workspace/soft_link.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

// An option given as an empty string counts as absent, so an empty version selects the latest one
// instead of being looked up.
std::optional<std::string> given(const cli::ParsedArgs& args, const char* name) {
    auto value = args.str(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

CloneArgs clone_args_from(const cli::ParsedArgs& args) {
    CloneArgs out;
    out.name = args.str("name").value_or("");
    out.clone_file = given(args, "clone_file");
    out.version = given(args, "version");
    out.hard_download = args.flag("hard_download");
    out.change_file_path = args.flag("change_file_path");
    return out;
}

void clone(CloneArgs& args, const FilePull& pull, bool is_create) {
    util::Json ds = *service::api::get_ds_by_ds_name(args.name);
    // Public datasets skip the permission check, and it comes before the mode is chosen so that it
    // covers both.
    if (text_member(ds, "accessibility") != "PUBLIC") service::auth_verify_by_ds_info(ds, "ds_clone");
    if (args.hard_download) {
        hard_download_logic(args, ds, pull);
        return;
    }
    // The linked clone always takes the latest version, the working one included.
    args.ver = service::api::get_ds_last_version(args.name, false);
    if (args.ver.is_null()) throw DsError("不存在任何版本信息：" + args.name);

    std::string ds_path = text_member(get_ds_server_path(text_member(ds, "dsId")), "dsPath");
    std::string storage = fs::path(ds_path).parent_path().string();
    // The mount test looks at the directory above the dataset's own path; with is_create set it is
    // skipped and the link is made regardless.
    if (!is_create && !is_mounted(storage)) {
        print_format_log("服务器路径 " + storage + " 未挂载，切换到硬下载模式");
        // args belongs to the caller, so setting the flag lets it see that a download took place
        // instead of a link.
        args.hard_download = true;
        hard_download_logic(args, ds, pull);
        return;
    }
    soft_link(args, ds);
}

void hard_download_logic(CloneArgs& args, const util::Json& ds, const FilePull& pull) {
    if (args.version) {
        args.ver = service::api::get_version_info(text_member(ds, "dsId"), *args.version);
    } else {
        // Passing true here, unlike the linked clone, asks for a published version; null is
        // reported as a dataset not yet published.
        args.ver = service::api::get_ds_last_version(args.name, true);
        if (args.ver.is_null()) throw DsError("数据集：" + args.name + "未发布，不允许克隆");
    }
    // A separate permission tied to the user's account, needed even for public datasets and when
    // the download is only the fallback.
    if (!service::api::get_allow_clone_hd(service::get_username()))
        throw DsError("您的账号禁止克隆实体文件，如有需要请联系平台管理员。");
    if (!pull) throw DsError("克隆下载模式不可用");
    // The version, account and pull checks all come first, so a refused download does not get as
    // far as creating the local cache.
    create_local_cache(args, ds);
    pull(text_member(args.ver, "version"), ds);
    // Path rewriting is optional and waits until pull has returned.
    if (args.change_file_path) change_sample_files_path(args, ds);
}

}  // namespace ds::workspace
