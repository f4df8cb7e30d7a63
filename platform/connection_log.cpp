#include "connection_log.h"

#include <chrono>

namespace ds::platform {
namespace {

// Kept lines are written after this long, or once this much is kept.
constexpr std::chrono::milliseconds kKeepTime{100};
constexpr std::size_t kKeepBytes = 64U * 1024U;

}  // namespace

ConnectionLog::~ConnectionLog() {
    // Lines whose write could not be posted (the connection is being torn down) are not lost.
    if (!pending_.empty()) log_.append(pending_);
}

void ConnectionLog::write(std::string line) {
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

void ConnectionLog::keep(std::string line) {
    bool full = false;
    bool arm = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ += line;
        full = pending_.size() >= kKeepBytes;
        arm = !full && !timed_;
        if (arm) timed_ = true;
    }
    if (full) return flush();
    if (!arm) return;
    auto strand = strand_.lock();
    if (!strand) return flush();
    // Runs only while the connection lasts; after it, the destructor writes what is left.
    strand->post_after(kKeepTime, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->timed_ = false;
            }
            self->flush();
        }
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
