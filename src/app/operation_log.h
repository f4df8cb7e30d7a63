#pragma once
// The operation record: one start record and one outcome record per run, joined on the
// server by the operation id.
#include <chrono>
#include <optional>
#include <string>

#include "util/json_writer.h"

namespace ds {

inline constexpr const char* kOperationRunning = "执行中";
inline constexpr const char* kOperationSucceeded = "成功";
inline constexpr const char* kOperationFailed = "失败";

struct OperationRecord {
    std::string log_id;
    std::optional<std::string> creator;
    std::optional<std::string> operation;
    std::string path;
    std::optional<std::string> start_time;
    std::optional<std::string> end_time;
    std::string status;
    std::string err_msg;
};

// The record as sent: every key present, absent values as null.
util::Json operation_record_json(const OperationRecord& record);

// Builds the record in the calling thread (user name, working directory) and sends it
// from a detached thread. External edition: does nothing. Never fails the command.
void record_operation_log(const std::string& operation_id, const std::optional<std::string>& operation,
                          const std::string& status, const std::optional<std::string>& start_time,
                          const std::optional<std::string>& end_time = std::nullopt, const std::string& err_msg = "");

// Gives records still being sent at most `limit` to arrive before the process ends; the
// threads stay detached and whatever is still in flight afterwards is lost.
void let_operation_logs_finish(std::chrono::milliseconds limit);

}  // namespace ds
