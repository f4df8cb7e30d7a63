/*
 * Runs a push's file transfers in rounds. transfer_with_retry turns each md5 file into one pool
 * task, and a round succeeds only when every task returns true; otherwise it waits and submits all
 * files again, the ones that succeeded included. After the last failed round it throws DsError.
 * The text sets supply the event name handed to the workers and the log lines, whose placeholders
 * fill completes.
 */
#include "sync/file_transfer_retry.h"

#include <thread>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "service/environment.h"
#include "staging/logic_staging.h"
#include "sync/push_progress.h"

namespace ds::sync {

namespace {

// Replaces one "{}" per value, left to right: "{}/{}" with 2 and 8 becomes "2/8". Values left over
// once no placeholder remains are dropped.
std::string fill(std::string text, const std::vector<std::string>& values) {
    for (const auto& value : values) {
        auto at = text.find("{}");
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
    }
    return text;
}

constexpr int kAttempts = 3;

}  // namespace

const TransferRetryTexts& raw_data_transfer_texts() {
    // The initialisers follow the field order of TransferRetryTexts: event, opening, attempt,
    // waiting, given_up. All are strings, so a swapped pair would still compile.
    static const TransferRetryTexts texts{"raw_data_add", "开启批量上传", "尝试第{}次批量上传.并行度:{}",
                                          "上传失败，等待10秒后, 开始尝试第{}次批量上传",
                                          "重试{}次，仍未成功提交，请联系管理员"};
    return texts;
}

const TransferRetryTexts& extra_data_transfer_texts() {
    static const TransferRetryTexts texts{
        "extra_data_add", "开启批量上传附加文件", "尝试第{}次批量上传附加文件.并行度:{}",
        "附加文件上传失败，等待10秒后, 开始尝试第{}次批量上传", "重试{}次，仍未成功提交附加文件，请联系管理员"};
    return texts;
}

int transfer_process_count() { return staging::upload_batch_count(service::getenv("DS_BATCH_UPLOAD")); }

void transfer_with_retry(const std::vector<std::string>& md5_files, const TransferRetryTexts& texts,
                         const TransferWorker& worker, int processes, std::chrono::milliseconds wait) {
    print_event_begin_log(texts.event);
    debug_log(texts.opening);
    // Taken once, before the first round, so every attempt hands the workers the same value; an
    // unset IDC becomes an empty string.
    std::string idc = site_config().IDC.value_or("");
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        debug_log(fill(texts.attempt, {std::to_string(attempt), std::to_string(processes)}));
        std::vector<std::function<bool()>> tasks;
        for (const auto& file : md5_files)
            tasks.push_back([&worker, idc, file, event = texts.event] { return worker(idc, file, event); });
        bool all_success = true;
        for (bool ok : run_in_pool(processes, tasks)) all_success = all_success && ok;
        if (all_success) return;
        debug_log(fill(texts.waiting, {std::to_string(attempt + 1)}));
        std::this_thread::sleep_for(wait);
    }
    throw DsError(fill(texts.given_up, {std::to_string(kAttempts)}));
}

}  // namespace ds::sync
