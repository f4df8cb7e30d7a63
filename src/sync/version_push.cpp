/*
 * Checks that a workspace may be pushed, adds file attributes to its staged changes and sends them
 * in a fixed order: init, annotations, extra data, raw files, extra files, finish. Annotations and
 * extra data records use the main connection, while files go through file_push workers. Each stage
 * first asks whether that connection still runs, so an early end skips the rest, and push then
 * raises the failure held in the connection state. The staging directory is removed only when that
 * state shows no error.
 */
#include "sync/version_push.h"

#include <filesystem>
#include <thread>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/api.h"
#include "service/environment.h"
#include "service/permission.h"
#include "staging/logic_add.h"
#include "sync/attr_pass.h"
#include "sync/file_transfer_retry.h"
#include "sync/file_transfer_worker.h"
#include "sync/push_senders.h"
#include "sync/temp_version_wait.h"
#include "workspace/cache_paths.h"
#include "workspace/change_files.h"

namespace ds::sync {

using namespace std::chrono_literals;

namespace {

// Absent and null fields give empty text, and other non-string values give their JSON text, so the
// number 7 becomes "7".
std::string text_of(const util::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

// The error_code overload does not throw on a file system error; such a path counts as absent.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// With 201 polls and 3 seconds before each, the wait takes at least 603 seconds before it gives
// up.
void wait_for_temp_version(SyncConnection& ws, const std::string& ds_name) {
    wait_temp_version({[&] { return ws.running(); },
                       [&] {
                           util::Json last = service::api::get_ds_last_version(ds_name);
                           return last.is_object() && text_of(last, "version") == SiteConfig::TEMP_VERSION;
                       },
                       [] { std::this_thread::sleep_for(3s); }});
}

// A connection that ends midway does not throw here by itself, so the caller has to read
// ws.state() afterwards.
void push_process(SyncConnection& ws, const std::string& changes_path, const util::Json& ds_info,
                  const std::string& source_version) {
    // Every transfer worker pushes to the same dataset on top of the same version.
    const TransferWorker file_push_worker = [&](const std::string& idc, const std::string& md5_file,
                                                const std::string& event) {
        return file_push(ds_info, source_version, idc, md5_file, event);
    };
    if (ws.running()) send_init(ws);
    if (ws.running()) wait_for_temp_version(ws, text_of(ds_info, "dsName"));
    if (ws.running() && exists(changes_path + "/" + SiteConfig::DS_ANNOTATION_CHANGE_FILE))
        send_ds_ann(ws, changes_path);
    if (ws.running()) {
        auto files = workspace::files_by_alias_in(changes_path, SiteConfig::RAW_DATA_ANNOTATION_CHANGE_FILE, "*");
        if (!files.empty()) {
            // The setting skips only the sample annotations; the raw files below are still
            // transferred.
            if (service::getenv("DS_ENV_SKIP_ANN").value_or("") == "skip")
                print_log("配置了[DS_ENV_SKIP_ANN],跳过ann上传");
            else send_raw_data_ann(ws, files, site_config().PC);
        }
    }
    // Looked up once and used twice, so the extra data records and the later transfer of their
    // files follow the same answer.
    bool has_extra = exists(changes_path + "/" + SiteConfig::EXTRA_DATA_CHANGE_FILE);
    if (ws.running() && has_extra) send_extra_data(ws, changes_path);
    if (ws.running()) {
        auto md5_files = workspace::files_by_alias_in(changes_path, SiteConfig::RAW_DATA_MD5_CHANGE_FILE, "*");
        if (!md5_files.empty()) {
            debug_log("发送原始数据..");
            transfer_with_retry(md5_files, raw_data_transfer_texts(), file_push_worker, transfer_process_count());
        }
    }
    if (ws.running() && has_extra) {
        debug_log("处理附加数据..");
        transfer_with_retry({changes_path + "/" + SiteConfig::EXTRA_DATA_MD5_CHANGE_FILE}, extra_data_transfer_texts(),
                            file_push_worker, transfer_process_count());
    }
    if (ws.running()) send_finish(ws);
    // After the finish the peer is expected to close. The 5 seconds only space out the progress
    // lines; the number of rounds has no limit.
    while (ws.running()) {
        print_format_log("数据推送结束,等待云端关闭连接");
        ws.wait_closed_for(5s);
    }
}

// A close reason's own message, or the cause of the failure behind the given prefix.
std::string push_failure_text(const ConnectionState& state, const std::string& prefix) {
    // The peer's own message is returned without the prefix. Otherwise the prefix is followed by a
    // cause, with the early-close text standing in for an empty one.
    if (!state.err_msg().empty()) return state.err_msg();
    std::string cause = state.failure();
    return prefix + (cause.empty() ? std::string(kClosedBeforeFinish) : cause);
}

}  // namespace

bool push(const workspace::Workspace& target) {
    const util::Json& ds_info = target.record;
    std::string ds_name = text_of(ds_info, "dsName");
    const std::string& changes_path = target.staging_dir;
    std::string source_version = workspace::get_current_local_version(target.root);

    std::string idc = text_of(ds_info, "idc");
    // An unset IDC counts as empty text, so it matches only a dataset whose record names no
    // centre.
    if (idc != site_config().IDC.value_or(""))
        throw DsError("该数据集属于[" + idc + "]中心,请设置目标中心为[" + idc + "]");
    if (text_of(ds_info, "uploadMethod") == "manual_copy")
        throw DsError("数据集上传方式为[手动复制]，不可以实行push命令");
    service::auth_verify_by_ds_info(ds_info, "version_push");

    // Runs before the check for an empty staging area, so files merely placed in raws can count as
    // changes. A raws that is a symbolic link is left alone.
    if (text_of(ds_info, "dsType") != "phy") {
        std::string raws = target.root + "/raws";
        std::error_code ec;
        if (std::filesystem::is_directory(raws, ec) && !std::filesystem::is_symlink(raws, ec)) {
            staging::logic_add(target, {raws + "/*"}, "", "scp");
        }
    }
    if (std::filesystem::is_empty(changes_path)) throw DsError("没有任何变更，push失败");

    // The setting leaves out both attribute passes; push_process still looks for md5 change files
    // in the staging directory.
    if (service::getenv("DS_ENV_SKIP_MD5").value_or("") == "skip") {
        print_log("配置了[DS_ENV_SKIP_MD5],跳过md5计算");
    } else {
        parallel_compute_raw_file_attr(changes_path, ds_info);
        if (exists(changes_path + "/" + SiteConfig::EXTRA_DATA_CHANGE_FILE))
            compute_extra_file_attr(changes_path, ds_info);
    }

    // The connection is opened only after the attribute passes, so it does not sit idle while they
    // run.
    std::string address = service::api::version_push_socket(ds_name, source_version, text_of(ds_info, "dsId"));
    debug_log("开启主链接：" + address);
    SyncConnection ws(address, on_version_push_close_reason, sync_connection_options());
    // Scripts chain push with release: a push that did not get through must not end with 0.
    if (!ws.start()) throw DsError(push_failure_text(ws.state(), "推送连接失败："));
    push_process(ws, changes_path, ds_info, source_version);
    // Must come before the removal below: a failed push leaves the staging directory in place for
    // another try.
    if (ws.state().is_error()) throw DsError(push_failure_text(ws.state(), "发生错误,推送失败："));
    debug_log("清空暂存区");
    workspace::remove_staging_dir(changes_path);
    print_format_log("版本推送结束");
    return true;
}

}  // namespace ds::sync
