#pragma once
// A thread pool whose tasks see a copy of the caller's settings record taken when the
// pool starts, as a worker process would; no task writes the caller's record.
#include <cstddef>
#include <memory>

#include "app/site_config.h"
#include "util/thread_pool.h"

namespace ds {

class WorkerPool {
public:
    explicit WorkerPool(size_t workers);

    template <typename F>
    auto submit(F task) {
        return pool_->submit(std::move(task));
    }

private:
    std::shared_ptr<const SiteConfig> snapshot_;
    std::unique_ptr<util::ThreadPool> pool_;  // last: joined before the snapshot goes
};

}  // namespace ds
