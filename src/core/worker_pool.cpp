/*
 * Copies the caller's settings once at construction and runs each task with that copy installed on
 * its worker thread.
 */
#include "core/worker_pool.h"

namespace ds {

WorkerPool::WorkerPool(size_t workers) : snapshot_(std::make_shared<const SiteConfig>(site_config())) {
    pool_ = std::make_unique<util::ThreadPool>(workers, [snapshot = snapshot_](const std::function<void()>& run) {
        ScopedSiteConfig scope(*snapshot);
        run();
    });
}

}  // namespace ds
