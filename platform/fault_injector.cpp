/*
 * Holds a queue of faults and hands them out to matching requests. parse turns a JSON description
 * into a checked Fault without touching the queue, and add appends it. take and take_step then
 * search in insertion order and use up the first match, all under one mutex. A fault with
 * fail_after set is seen only by take_step, the others by take.
 */
#include "fault_injector.h"

#include <stdexcept>

namespace ds::platform {
namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Fault FaultInjector::parse(const util::Json& request) {
    if (!request.is_object() || !request.contains("route") || !request["route"].is_string() ||
        request["route"].get<std::string>().empty())
        throw std::invalid_argument("fault needs a non-empty route");
    // Every member is checked for its type and range: a test's typo is a refusal, not a crash.
    auto integer = [&](const char* key, long long fallback, long long min, long long max) {
        // An absent member yields the fallback. A present one must be a JSON integer within the
        // inclusive range, so 1.0 is refused as well as "1".
        auto it = request.find(key);
        if (it == request.end()) return fallback;
        if (!it->is_number_integer()) throw std::invalid_argument(std::string(key) + " must be an integer");
        long long value = it->get<long long>();
        if (value < min || value > max) throw std::invalid_argument(std::string(key) + " out of range");
        return value;
    };
    auto text = [&](const char* key) {
        auto it = request.find(key);
        if (it == request.end()) return std::string();
        if (!it->is_string()) throw std::invalid_argument(std::string(key) + " must be a string");
        return it->get<std::string>();
    };
    auto flag = [&](const char* key) {
        auto it = request.find(key);
        if (it == request.end()) return false;
        if (!it->is_boolean()) throw std::invalid_argument(std::string(key) + " must be true or false");
        return it->get<bool>();
    };
    // Fits in a 32-bit int, so the casts below cannot change a value that passed the range check.
    constexpr long long kIntMax = 1000000000;
    Fault f;
    f.route = request["route"].get<std::string>();
    f.method = text("method");
    f.count = static_cast<int>(integer("count", 1, 1, kIntMax));
    f.skip = static_cast<int>(integer("skip", 0, 0, kIntMax));
    f.status = static_cast<int>(integer("status", 0, 0, 599));
    f.body = text("body");
    f.delay_ms = static_cast<int>(integer("delay_ms", 0, 0, 600000));
    f.drop = flag("drop");
    f.close_reason = text("close_reason");
    f.close_after_frames = static_cast<int>(integer("close_after_frames", 1, 1, kIntMax));
    // For the byte limits -1 means not set, because 0 is itself an accepted count.
    f.drop_after_bytes = integer("drop_after_bytes", -1, -1, 1LL << 50);
    f.pull_end_file_after_bytes = integer("pull_end_file_after_bytes", -1, -1, 1LL << 50);
    f.drop_after_sent_bytes = integer("drop_after_sent_bytes", -1, -1, 1LL << 50);
    f.fail_after = text("fail_after");
    // An unknown step is refused here; otherwise the fault would sit in the queue without
    // matching.
    if (!f.fail_after.empty() && f.fail_after != "storage") throw std::invalid_argument("unknown fail_after step");
    f.ws_quiet_close_at_frame = static_cast<int>(integer("ws_quiet_close_at_frame", 0, 0, kIntMax));
    f.ws_cut_at_frame = static_cast<int>(integer("ws_cut_at_frame", 0, 0, kIntMax));
    f.ws_reply_at_frame = static_cast<int>(integer("ws_reply_at_frame", 0, 0, kIntMax));
    f.ws_reply_text = text("ws_reply_text");
    // The range check above still lets 1 to 99 through: 42 passes there and is refused here,
    // leaving 0 or 100 to 599.
    if (f.status != 0 && f.status < 100) throw std::invalid_argument("bad status");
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

// The first match decides alone. With skip 2 and count 1, two requests pass normally, the third
// gets the fault and the fault is removed.
std::optional<Fault> FaultInjector::take(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->fail_after.empty() || !ends_with(path, it->route)) continue;
        if (!it->method.empty() && it->method != method) continue;
        if (it->skip > 0) {
            --it->skip;
            // Stops the search, so a later fault for the same route does not apply to a request
            // that was let through.
            return std::nullopt;
        }
        // Copied before the erase, which destroys the queued element.
        Fault used = *it;
        if (--it->count <= 0) faults_.erase(it);
        return used;
    }
    return std::nullopt;
}

// The step must not be empty, since an empty one would match the faults meant for take.
bool FaultInjector::take_step(const std::string& method, const std::string& path, const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->fail_after != step || !ends_with(path, it->route)) continue;
        if (!it->method.empty() && it->method != method) continue;
        // The erase invalidates the iterator, which is fine only because the function returns
        // right after it.
        if (--it->count <= 0) faults_.erase(it);
        return true;
    }
    return false;
}

}  // namespace ds::platform
