#include "request_log.h"

#include <chrono>

namespace ds::platform {

RequestLog::RequestLog(const std::filesystem::path& file) : out_(file, std::ios::app | std::ios::binary) {}

void RequestLog::write(const util::Json& entry) {
    using namespace std::chrono;
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    util::Json line = util::Json::object();
    line["time"] = entry.contains("time") ? entry["time"] : util::Json(now);
    for (auto it = entry.begin(); it != entry.end(); ++it) line[it.key()] = it.value();
    std::string text = util::json_line(line);
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << text;
    out_.flush();
}

}  // namespace ds::platform
