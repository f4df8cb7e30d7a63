#include "util/ordered_worker.h"

namespace ds::util {

OrderedWorker::~OrderedWorker() {
    {
        std::lock_guard lock(mu_);
        // Set under the lock, so the worker cannot miss it between its test and its wait.
        stop_ = true;
    }
    work_ready_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void OrderedWorker::queue(std::function<void()> job, std::size_t bytes) {
    std::unique_lock lock(mu_);
    // A job larger than the bound still goes, alone. Once full, the backlog has to fall to half
    // before the caller goes on: it then queues a run of jobs, instead of being woken for each.
    auto fits = [&] { return pending_bytes_ == 0 || pending_bytes_ + bytes <= max_pending_bytes_; };
    if (!fits()) room_ready_.wait(lock, [&] { return fits() && pending_bytes_ <= max_pending_bytes_ / 2; });
    jobs_.emplace_back(std::move(job), bytes);
    pending_bytes_ += bytes;
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    lock.unlock();
    work_ready_.notify_one();
}

void OrderedWorker::wait_idle() {
    std::unique_lock lock(mu_);
    // An empty queue is not enough, since the last job may still be running.
    room_ready_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

bool OrderedWorker::has_queued() {
    std::lock_guard lock(mu_);
    return !jobs_.empty();
}

void OrderedWorker::loop() {
    std::unique_lock lock(mu_);
    for (;;) {
        work_ready_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job.first();
        job.first = nullptr;  // frames it held go back before the room is counted free
        lock.lock();
        pending_bytes_ -= job.second;
        busy_ = false;
        if (pending_bytes_ <= max_pending_bytes_ / 2 || jobs_.empty()) room_ready_.notify_all();
    }
}

}  // namespace ds::util
