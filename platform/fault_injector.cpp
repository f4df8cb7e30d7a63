#include "fault_injector.h"

#include <stdexcept>

namespace ds::platform {
namespace {

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Fault FaultInjector::parse(const util::Json& request) {
    if (!request.is_object() || !request.contains("route") || !request["route"].is_string() ||
        request["route"].get<std::string>().empty())
        throw std::invalid_argument("fault needs a non-empty route");
    Fault f;
    f.route = request["route"].get<std::string>();
    f.method = request.value("method", std::string());
    f.count = request.value("count", 1);
    f.status = request.value("status", 0);
    f.body = request.value("body", std::string());
    f.delay_ms = request.value("delay_ms", 0);
    f.drop = request.value("drop", false);
    f.close_reason = request.value("close_reason", std::string());
    f.close_after_frames = request.value("close_after_frames", 1);
    f.drop_after_bytes = request.value("drop_after_bytes", -1LL);
    f.ws_quiet_close_at_frame = request.value("ws_quiet_close_at_frame", 0);
    f.ws_cut_at_frame = request.value("ws_cut_at_frame", 0);
    f.ws_reply_at_frame = request.value("ws_reply_at_frame", 0);
    f.ws_reply_text = request.value("ws_reply_text", std::string());
    if (f.count < 1) throw std::invalid_argument("count must be at least 1");
    if (f.delay_ms < 0 || f.delay_ms > 600000) throw std::invalid_argument("delay_ms out of range");
    if (f.status != 0 && (f.status < 100 || f.status > 599)) throw std::invalid_argument("bad status");
    return f;
}

void FaultInjector::add(Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultInjector::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultInjector::take(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!ends_with(path, it->route)) continue;
        if (!it->method.empty() && it->method != method) continue;
        Fault used = *it;
        if (--it->count <= 0) faults_.erase(it);
        return used;
    }
    return std::nullopt;
}

}  // namespace ds::platform
