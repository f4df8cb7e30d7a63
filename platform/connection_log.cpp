#include "connection_log.h"

namespace ds::platform {

ConnectionLog::~ConnectionLog() {
    // Lines whose write could not be posted (the connection is being torn down) are not lost.
    if (!pending_.empty()) log_.append(pending_);
}

void ConnectionLog::write(const util::Json& entry) {
    std::string line = RequestLog::line(entry);
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ += line;
        post = !posted_;
        posted_ = true;
    }
    if (!post) return;
    auto strand = strand_.lock();
    if (!strand) return flush();
    strand->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->flush();
    });
}

void ConnectionLog::flush() {
    std::string lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.swap(pending_);
        posted_ = false;
    }
    if (!lines.empty()) log_.append(lines);
}

}  // namespace ds::platform
