/*
 * Lays out a new workspace on disk and stores the dataset record in it. The directories are made
 * one level at a time from the outside in, and the record is written last, into the tree they
 * form.
 */
#include "workspace/local_cache.h"

#include <filesystem>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "workspace/create_dir_check.h"
#include "workspace/current_dir.h"
#include "workspace/ds_info_store.h"
#include "workspace/last_version.h"
#include "workspace/record_fields.h"
#include "workspace/safe_name.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

std::string kind_label(const util::Json& ds) {
    if (text_member(ds, "dsType") == "logic") return "逻辑";
    return text_member(ds, "dataType") == "test" ? "测试" : "训练";
}

void make_dir(const fs::path& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec)) return;
    // create_directory makes a single level, so the parent has to be there already.
    fs::create_directory(dir, ec);
    if (ec) throw DsError("[Errno " + std::to_string(ec.value()) + "] " + ec.message() + ": '" + dir.string() + "'");
}

}  // namespace

void create_local_cache(const CloneArgs& args, const util::Json& ds) {
    // Copied into a string because checked_component returns a reference to its argument, here a
    // temporary that ends with this statement.
    const std::string ds_name = checked_component(text_member(ds, "dsName"));
    check_create_dir(ds_name);
    print_format_log("开始创建本地数据集(" + kind_label(ds) + ")");
    fs::path workspace = fs::path(getcwd()) / ds_name;
    make_dir(workspace);
    print_format_log("开始创建本地暂存区");
    auto version = version_name(args.ver);
    make_dir(workspace / SiteConfig::LOCAL_CACHE_PATH);
    make_dir(workspace / SiteConfig::LOCAL_CACHE_CHANGE_PATH);
    make_dir(workspace / SiteConfig::LOCAL_CACHE_CHANGE_PATH /
             (version ? checked_component(*version) : std::string(SiteConfig::NON_VERSION)));
    write_ds_info(ds);
}

}  // namespace ds::workspace
