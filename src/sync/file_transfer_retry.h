#pragma once
// The file transfers of a push: one worker per md5 change file in a pool of DS_BATCH_UPLOAD
// threads, the whole round repeated up to three times while any worker reports failure.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ds::sync {

using TransferWorker =
    std::function<bool(const std::string& idc, const std::string& md5_file, const std::string& event)>;

struct TransferRetryTexts {
    std::string event;
    std::string opening;   // debug line before the attempts
    std::string attempt;   // debug line of an attempt: attempt number and pool size
    std::string waiting;   // debug line after a failed attempt: the next attempt number
    std::string given_up;  // the failure after the last attempt: the attempt count
};

const TransferRetryTexts& raw_data_transfer_texts();
const TransferRetryTexts& extra_data_transfer_texts();

// The pool size: DS_BATCH_UPLOAD as a positive whole number, 1 when unset or empty; any
// other value stops the push with the setting named.
int transfer_process_count();

void transfer_with_retry(const std::vector<std::string>& md5_files, const TransferRetryTexts& texts,
                         const TransferWorker& worker, int processes,
                         std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace ds::sync
