#pragma once
// Runs tasks on a fixed number of threads, results in submission order. Each task gets its
// own copy of the caller's settings, taken when the pool starts, as a worker process would.
// After a task fails no further task starts, and the first failure is raised.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/site_config.h"

namespace ds::sync {

template <class R>
std::vector<R> run_in_pool(int workers, const std::vector<std::function<R()>>& tasks) {
    std::vector<std::optional<R>> results(tasks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mu;
    std::exception_ptr first_failure;
    std::size_t failure_index = tasks.size();
    const SiteConfig settings = site_config();
    auto work = [&] {
        ScopedSiteConfig scoped(settings);
        for (;;) {
            std::size_t i = next++;
            if (i >= tasks.size() || failed) return;
            try {
                results[i] = tasks[i]();
            } catch (...) {
                std::lock_guard lock(mu);
                failed = true;
                if (i < failure_index) {
                    failure_index = i;
                    first_failure = std::current_exception();
                }
            }
        }
    };
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, workers)), tasks.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    if (first_failure) std::rethrow_exception(first_failure);
    std::vector<R> out;
    for (auto& r : results) out.push_back(std::move(*r));
    return out;
}

}  // namespace ds::sync
