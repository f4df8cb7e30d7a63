#pragma once
// Runs one connection's jobs in order on a thread of its own, so that the connection goes on
// reading frames while the files of earlier frames are written (and, on the platform, hashed
// and recorded). The backlog is bounded in bytes: the reader waits while it is full, so a slow
// disk slows the connection instead of filling memory.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace ds::util {

class OrderedWorker {
public:
    explicit OrderedWorker(std::size_t max_pending_bytes) : max_pending_bytes_(max_pending_bytes) {}
    // Runs every job still queued, then stops.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    // Queues a job that holds `bytes` of frames until it has run. A job reports its own
    // failures; it must not throw.
    void queue(std::function<void()> job, std::size_t bytes);
    // Returns once every job queued so far has run.
    void wait_idle();
    // Whether jobs wait to run after the one running now.
    bool has_queued();

private:
    void loop();

    const std::size_t max_pending_bytes_;
    std::mutex mu_;
    std::condition_variable work_ready_;
    std::condition_variable room_ready_;  // and idle
    std::deque<std::pair<std::function<void()>, std::size_t>> jobs_;
    std::size_t pending_bytes_ = 0;
    bool busy_ = false;  // a job is running
    bool stop_ = false;
    std::thread thread_;  // started with the first job
};

}  // namespace ds::util
