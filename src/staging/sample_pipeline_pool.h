#pragma once
// Ordered work pool of the sample pipeline: tasks run on `workers` threads, each
// holding a copy of the caller's settings record taken when the pool starts; results
// are handed back in submission order; the first failure in that order is rethrown
// after the pool has stopped (queued tasks are dropped, running ones finish). At most
// 2 x workers tasks are pending, so the producer's memory stays bounded.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/site_config.h"

namespace ds::staging {

template <class R>
void run_ordered(int workers, const std::function<std::optional<std::function<R()>>()>& next_task,
                 const std::function<void(R&&)>& take_result) {
    if (workers < 1) workers = 1;
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::packaged_task<R()>> queue;
    bool closing = false;
    const SiteConfig settings = site_config();

    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            ScopedSiteConfig scoped(settings);
            while (true) {
                std::packaged_task<R()> task;
                {
                    std::unique_lock<std::mutex> lock(m);
                    cv.wait(lock, [&] { return closing || !queue.empty(); });
                    if (queue.empty()) return;
                    task = std::move(queue.front());
                    queue.pop_front();
                }
                task();
            }
        });
    }
    auto stop = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            closing = true;
            queue.clear();
        }
        cv.notify_all();
        for (auto& t : threads) t.join();
    };

    std::deque<std::future<R>> pending;
    bool exhausted = false;
    auto refill = [&] {
        while (!exhausted && pending.size() < static_cast<size_t>(2 * workers)) {
            auto fn = next_task();
            if (!fn) {
                exhausted = true;
                break;
            }
            std::packaged_task<R()> task(std::move(*fn));
            pending.push_back(task.get_future());
            {
                std::lock_guard<std::mutex> lock(m);
                queue.push_back(std::move(task));
            }
            cv.notify_one();
        }
    };
    try {
        refill();
        while (!pending.empty()) {
            R result = pending.front().get();
            pending.pop_front();
            take_result(std::move(result));
            refill();
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

}  // namespace ds::staging
