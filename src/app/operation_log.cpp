/*
 * Sends operation records from background threads, so the command does not wait for the sending.
 * record_operation_log builds the JSON in the calling thread, raises the in-flight count and
 * starts a detached thread that sends it and lowers the count. let_operation_logs_finish waits on
 * that count, so it belongs after the last record of the process.
 */
#include "app/operation_log.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/console.h"
#include "core/site_config.h"
#include "service/environment.h"
#include "service/identity.h"
#include "service/operation_log_sender.h"
#include "workspace/current_dir.h"

namespace ds {
namespace {

// Records handed to sender threads and not yet finished.
struct InFlight {
    // Guards count; senders signal finished after lowering it.
    std::mutex mutex;
    std::condition_variable finished;
    int count = 0;
};

InFlight& in_flight() {
    static InFlight* state = new InFlight;  // never destroyed: sender threads may outlive main
    return *state;
}

util::Json or_null(const std::optional<std::string>& value) { return value ? util::Json(*value) : util::Json(nullptr); }

}  // namespace

util::Json operation_record_json(const OperationRecord& r) {
    util::Json json = util::Json::object();
    json["logId"] = r.log_id;
    json["creator"] = or_null(r.creator);
    json["operation"] = or_null(r.operation);
    json["path"] = r.path;
    json["startTime"] = or_null(r.start_time);
    json["endTime"] = or_null(r.end_time);
    json["status"] = r.status;
    json["errMsg"] = r.err_msg;
    return json;
}

void record_operation_log(const std::string& operation_id, const std::optional<std::string>& operation,
                          const std::string& status, const std::optional<std::string>& start_time,
                          const std::optional<std::string>& end_time, const std::string& err_msg) {
    try {
        if (service::is_external()) return;
        OperationRecord record{operation_id, service::get_username_or_absent(),
                               operation,    workspace::getcwd(),
                               start_time,   end_time,
                               status,       err_msg};
        util::Json json = operation_record_json(record);
        // The sender reads the service addresses from its own thread's settings record.
        InFlight& state = in_flight();
        {
            // Counted before the thread starts; counting inside it would let the final wait see 0
            // while a record has yet to be sent.
            std::lock_guard lock(state.mutex);
            ++state.count;
        }
        try {
            // The settings are copied here, so later changes in the calling thread do not reach
            // this sender.
            std::thread([json = std::move(json), config = site_config(), &state] {
                {
                    ScopedSiteConfig scope(config);
                    service::send_operation_log(json);
                }
                std::lock_guard lock(state.mutex);
                --state.count;
                state.finished.notify_all();
            }).detach();
        } catch (...) {
            // No thread took over the record, so the count is lowered here; otherwise the final
            // wait would run to its full limit.
            std::lock_guard lock(state.mutex);
            --state.count;
            throw;
        }
    } catch (const std::exception& e) {
        warn_log(std::string("创建日志发送线程失败: ") + e.what());
    }
}

void let_operation_logs_finish(std::chrono::milliseconds limit) {
    InFlight& state = in_flight();
    std::unique_lock lock(state.mutex);
    // Returns at once when nothing is in flight.
    state.finished.wait_for(lock, limit, [&] { return state.count == 0; });
}

}  // namespace ds
