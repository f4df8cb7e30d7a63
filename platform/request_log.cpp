/*
 * Stamps JSON entries with a time and appends them to a file; line builds the text without
 * touching the file, and append writes it under a mutex so that output from different threads does
 * not mix.
 */
#include "request_log.h"

#include <chrono>

namespace ds::platform {

double RequestLog::now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

RequestLog::RequestLog(const std::filesystem::path& file) : out_(file, std::ios::app | std::ios::binary) {}

std::string RequestLog::line(const util::Json& entry) {
    // An empty object is handled here too, since the splice below would leave a comma before its
    // closing brace.
    if (!entry.is_object() || entry.empty() || entry.contains("time")) {
        util::Json line = util::Json::object();
        line["time"] = entry.contains("time") ? entry["time"] : util::Json(now_seconds());
        for (auto it = entry.begin(); it != entry.end(); ++it) line[it.key()] = it.value();
        return util::json_line(line);
    }
    // "time" goes in front of the entry's own members, without copying the entry.
    std::string members = util::json_line(entry);
    // {"a": 1} becomes {"time": 5.5, "a": 1}: the old opening brace is dropped and written anew.
    return "{\"time\": " + util::format_double(now_seconds()) + ", " + members.substr(1);
}

void RequestLog::append(std::string_view lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out_.flush();
}

}  // namespace ds::platform
