/*
 * Turns the command line into a registered dataset with a local workspace and, for physical data,
 * pushed files. Arguments are completed, checked and authorized before anything is registered or
 * written; then either the user's unreleased dataset is reused or a new one registered, the local
 * directory replaced and the workspace made. One argument record runs through all steps and gains
 * members on the way: annotation at registration, the full name and absolute file paths before
 * staging. A push that returns false ends the command without the closing messages.
 */
#include "workspace/create_command.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/api.h"
#include "service/cmd_check.h"
#include "service/identity.h"
#include "service/permission.h"
#include "staging/change_commands.h"
#include "staging/file_utils.h"
#include "staging/input_files.h"
#include "staging/schema_catalogue.h"
#include "workspace/clone.h"
#include "workspace/create_args.h"
#include "workspace/create_dir_check.h"
#include "workspace/current_dir.h"
#include "workspace/ds_name.h"
#include "workspace/record_fields.h"
#include "workspace/workspace.h"

namespace ds::workspace {
namespace {

namespace fs = std::filesystem;

// Counts an absent member, a non-string and an empty text alike as not given.
bool is_set(const util::Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() && !it->get<std::string>().empty();
}

void check_task(const util::Json& args) {
    if (text_member(args, "type") != "logic" || !is_set(args, "task")) return;
    std::string task = text_member(args, "task");
    auto tasks = service::api::get_logic_tasks();
    if (std::find(tasks.begin(), tasks.end(), task) != tasks.end()) return;
    std::string joined;
    for (const auto& t : tasks) joined += (joined.empty() ? "" : ", ") + t;
    throw DsError("无效的任务类型: " + task + "。可用的任务类型有: " + joined);
}

// True when the existing dataset of that name is to be reused instead of registered anew.
bool reuse_existing(const util::Json& args, const util::Json& cloud_ds) {
    // Only the creator's own dataset can be reused, so the consistency check is skipped for anyone
    // else's; false sends create on to register_dataset.
    std::string user = service::get_username();
    std::string creator = text_member(cloud_ds, "creator");
    if (creator != user) {
        debug_log("存在同名云端数据集，但不是当前创建人创建，当前用户：" + user + " 云端数据集创建人：" + creator);
        return false;
    }
    debug_log("数据集已存在，且创建人为当前用户");
    check_ds_consistency(args, cloud_ds);
    util::Json versions = service::api::get_version_list(text_member(cloud_ds, "dsId"));
    // A single version named other than TEMP_VERSION is enough; with TEMP_VERSION alone, or no
    // list at all, the dataset still counts as unreleased.
    bool formal = false;
    if (versions.is_array())
        for (const auto& v : versions)
            if (text_member(v, "version") != SiteConfig::TEMP_VERSION) formal = true;
    if (formal) {
        debug_log("已存在正式版本");
        return false;
    }
    debug_log("数据集没有任何正式版本");
    return true;
}

// Registers the dataset; a given dataset file is checked first, for the data type
// then left in checked_type.
util::Json register_dataset(util::Json& args, const std::string& ds_name, std::optional<std::string>& checked_type) {
    std::string kind = text_member(args, "type") == "logic"       ? "逻辑"
                       : text_member(args, "data_type") == "test" ? "测试"
                                                                  : "训练";
    print_format_log("开始创建云端数据集(" + kind + ")");
    // The file check has to come before create_ds because its result travels in args as annotation
    // and file_type; without a file the annotation is an empty object and checked_type stays
    // unset.
    if (is_set(args, "dataset_file")) {
        std::string data_type = text_member(args, "data_type");
        checked_type = data_type;
        staging::SchemaCatalogue catalogue(service::api::get_validate_jsons(), [data_type] { return data_type; });
        util::Json annotation =
            staging::check_dataset_file(catalogue, data_type, text_member(args, "dataset_file"), SiteConfig::ADD);
        args["annotation"] = annotation;
        if (annotation.contains("type")) args["file_type"] = annotation["type"];
    } else {
        args["annotation"] = util::Json::object();
    }
    return service::api::create_ds(ds_name, args);
}

// A stale local directory of that name goes; a plain file of that name fails the command.
void remove_old_dir(const std::string& ds_name) {
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link to a directory is refused below
    // instead of being removed.
    fs::file_status st = fs::symlink_status(ds_name, ec);
    if (!fs::exists(st)) return;
    if (!fs::is_directory(st)) throw DsError("无法删除目录：" + ds_name);
    fs::remove_all(ds_name, ec);
    if (ec) throw DsError("无法删除目录：" + ds_name);
}

std::string file_abspath(const std::string& path) {
    staging::check_file_paths({path});
    return fs::absolute(path).lexically_normal().string();
}

}  // namespace

void create(const cli::ParsedArgs& cmd_args, const PushStep& push) {
    cli::ParsedArgs parsed = cmd_args;
    // A reference into the local copy: values set through args reach change_add by way of parsed,
    // while the caller's cmd_args stay as they were.
    util::Json& args = parsed.values;
    // Comes first because the task check, the authorization and the command check read the domain
    // and type it fills in.
    init_create_args(args);
    check_task(args);
    std::string type = text_member(args, "type");
    std::string domain = text_member(args, "domain");
    service::auth_verify(domain, type, "ds_add");
    service::cmd_check(type, "create", args);

    std::string ds_name = get_ds_name(parsed);
    check_create_dir(ds_name);

    std::optional<util::Json> ds = service::api::get_ds_by_ds_name(ds_name, false);
    bool do_register = true;
    if (!ds || !ds->is_object() || ds->empty()) {
        debug_log("不存在同名云端数据集:" + ds_name + " domain:" + domain);
    } else {
        do_register = !reuse_existing(args, *ds);
    }
    std::optional<std::string> checked_type;
    if (do_register) ds = register_dataset(args, ds_name, checked_type);

    // Done after registration, so that one that throws leaves the old directory in place, and
    // before clone, which makes the new one.
    remove_old_dir(ds_name);

    args["name"] = ds_name;
    CloneArgs clone_args;
    clone_args.name = ds_name;
    clone(clone_args, {}, true);

    bool manual_copy = text_member(*ds, "uploadMethod") == "manual_copy";
    // Stays true when nothing has to be sent; only the result of push can change it.
    bool created = true;
    if (!manual_copy && type == "phy") {
        bool any_file = false;
        for (const char* key : {"dataset_file", "sample_file", "extra_file"}) {
            if (!is_set(args, key)) continue;
            // Absolute paths still name the same files when staging works on the workspace below
            // the current directory.
            args[key] = file_abspath(args[key].get<std::string>());
            any_file = true;
        }
        if (any_file) {
            Workspace ws = open_workspace((fs::path(getcwd()) / ds_name).string());
            ws.creating = true;
            ws.created_data_type = checked_type;
            staging::change_add(parsed, ws);
            created = push(ws);
        }
    }
    if (!created) return;
    print_format_log("数据集[" + ds_name + "]已创建,数据集ID[" + text_member(*ds, "dsId") + "]");
    if (manual_copy) {
        print_log("您可以将数据文件拷贝至以下目录：" + text_member(*ds, "tempVersionRawsPath"));
        print_log("附加文件请拷贝至：" + text_member(*ds, "tempVersionExtrasPath"));
        print_log("如需发布，请执行ds release -n  \"数据集名称\" -m \"发布描述\"");
    }
}

}  // namespace ds::workspace
