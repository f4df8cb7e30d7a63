/*
 * Worker threads share one queue guarded by mutex_: enqueue appends a job and wakes one waiter,
 * and a worker takes the front job and runs it unlocked. Shutdown sets stopping_ and empties the
 * queue under the same lock, then joins, so each worker leaves once its current job returns.
 */
#include "util/thread_pool.h"

namespace ds::util {

ThreadPool::ThreadPool(size_t threads, ThreadWrapper around_thread) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        // A thread may start running at once; the mutex, queue and flag it uses are declared
        // before threads_ and so already exist.
        threads_.emplace_back([this, around_thread] {
            if (around_thread) {
                around_thread([this] { worker_loop(); });
            } else {
                worker_loop();
            }
        });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

void ThreadPool::cancel_pending() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
    }
    // Destroyed outside the lock: each dropped task breaks its promise.
}

void ThreadPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void ThreadPool::worker_loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // The condition is tested under the lock, so a job queued before the wait begins is
            // not missed.
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock because a failing task calls cancel_pending, which locks mutex_
        // itself.
        job();
    }
}

}  // namespace ds::util
