/*
 * Passes copied pieces through a queue to one hashing thread. A single mutex guards the queue and
 * its byte count, and one condition variable serves both directions: new work and freed room. The
 * digest is read only after the thread is joined.
 */
#include "util/md5_worker.h"

#include <utility>

namespace ds::util {

Md5Worker::Md5Worker(Md5Stream start) : md5_(std::move(start)), worker_([this] { run(); }) {}

Md5Worker::~Md5Worker() { stop(); }

void Md5Worker::update(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mu_);
    // Tested before adding, so the total may pass the window by one piece.
    changed_.wait(lock, [this] { return pending_bytes_ < kWindow; });
    pending_.emplace_back(bytes);
    pending_bytes_ += bytes.size();
    changed_.notify_all();
}

std::string Md5Worker::finish_hex() {
    stop();
    return md5_.finish_hex();
}

void Md5Worker::stop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Makes stop repeatable: the destructor calls it again after finish_hex.
    if (worker_.joinable()) worker_.join();
}

void Md5Worker::run() {
    std::unique_lock lock(mu_);
    for (;;) {
        changed_.wait(lock, [this] { return !pending_.empty() || stopping_; });
        if (pending_.empty()) return;  // stopping, and everything is hashed
        std::string piece = std::move(pending_.front());
        pending_.pop_front();
        // Hashing runs unlocked so that update can queue meanwhile.
        lock.unlock();
        md5_.update(piece);
        lock.lock();
        pending_bytes_ -= piece.size();
        changed_.notify_all();
    }
}

}  // namespace ds::util
