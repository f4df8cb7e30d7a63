/*
 * Exercises a thread pool through the futures that submit returns and collect_in_order, which
 * gathers their results. The cases cover result order, cancellation after a failure, and the
 * per-thread wrapper. Two of them let the pool go out of scope before reading their counters.
 */
#include "util/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

namespace ds::util {
namespace {

TEST(ThreadPool, ResultsComeInSubmissionOrder) {
    ThreadPool pool(4);
    std::vector<TaskResult<int>> futures;
    for (int i = 0; i < 12; ++i) {
        futures.push_back(pool.submit([i] {
            // Earlier tasks finish later.
            std::this_thread::sleep_for(std::chrono::milliseconds(12 - i));
            return i * i;
        }));
    }
    auto results = collect_in_order(futures);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(results[static_cast<size_t>(i)], i * i);
}

TEST(ThreadPool, FirstFailureStopsTheRestAndReachesTheCaller) {
    std::atomic<int> started{0};
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::vector<TaskResult<void>> futures;
    {
        // A single thread keeps the 50 later tasks queued behind the failing one, so none can
        // start before it throws.
        ThreadPool pool(1);
        futures.push_back(pool.submit([&] {
            open.wait();  // everything is queued before the failure
            ++started;
            throw std::runtime_error("bad input");
        }));
        for (int i = 0; i < 50; ++i) futures.push_back(pool.submit([&] { ++started; }));
        gate.set_value();
        try {
            collect_in_order(futures);
            FAIL() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "bad input");
        }
    }
    EXPECT_EQ(started.load(), 1);
    // A task dropped from the queue still completes its future, with TaskCancelled.
    EXPECT_THROW(futures.back().get(), TaskCancelled);
}

TEST(ThreadPool, WrapperRunsAroundEachThread) {
    std::atomic<int> wrapped{0};
    {
        ThreadPool pool(3, [&](const std::function<void()>& run) {
            ++wrapped;
            run();
        });
        pool.submit([] {}).get();
    }
    // Read after the pool is gone: one finished task shows only that one thread has entered the
    // wrapper.
    EXPECT_EQ(wrapped.load(), 3);
}

}  // namespace
}  // namespace ds::util
