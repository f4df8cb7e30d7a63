#pragma once
// A thread pool whose tasks see a copy of the caller's settings record taken when the
// pool starts, as a worker process would; no task writes the caller's record.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/site_config.h"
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

// Runs the tasks on a pool of `workers`, results in task order; after a failure no further
// task starts and the first failure in task order is raised.
template <class R>
std::vector<R> run_in_pool(int workers, const std::vector<std::function<R()>>& tasks) {
    WorkerPool pool(static_cast<size_t>(std::max(1, workers)));
    std::vector<util::TaskResult<R>> results;
    results.reserve(tasks.size());
    for (const auto& task : tasks) results.push_back(pool.submit([&task] { return task(); }));
    return util::collect_in_order(results);
}

// Runs the tasks next_task hands out, one at a time, until it gives none, on a pool of
// `workers`, and passes their results to take_result in the order they were handed out.
// At most 2 x workers tasks are pending, so the producer's memory stays bounded. After a
// failure no queued task starts, and the first failure in that order is raised.
template <class R>
void run_ordered(int workers, const std::function<std::optional<std::function<R()>>()>& next_task,
                 const std::function<void(R&&)>& take_result) {
    workers = std::max(1, workers);
    WorkerPool pool(static_cast<size_t>(workers));
    std::deque<util::TaskResult<R>> pending;
    bool exhausted = false;
    auto refill = [&] {
        while (!exhausted && pending.size() < static_cast<size_t>(2 * workers)) {
            auto task = next_task();
            if (!task) {
                exhausted = true;
                break;
            }
            pending.push_back(pool.submit(std::move(*task)));
        }
    };
    refill();
    while (!pending.empty()) {
        R result = pending.front().get();
        pending.pop_front();
        take_result(std::move(result));
        refill();
    }
}

}  // namespace ds
