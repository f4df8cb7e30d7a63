#pragma once
// A fixed set of threads running submitted tasks in submission order. The first task
// that fails drops the tasks not yet started; collect_in_order takes the results in
// submission order and rethrows the first failure in the caller.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace ds::util {

class ThreadPool {
public:
    // around_thread, when given, wraps each thread's whole life and must call run once
    // (it installs per-thread state around all the tasks of that thread).
    using ThreadWrapper = std::function<void(const std::function<void()>& run)>;

    explicit ThreadPool(size_t threads, ThreadWrapper around_thread = {});
    ~ThreadPool();  // drops tasks not started, waits for running ones
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    template <typename F>
    auto submit(F task) -> std::future<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> result = promise->get_future();
        enqueue([this, promise, task = std::move(task)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    task();
                    promise->set_value();
                } else {
                    promise->set_value(task());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
                cancel_pending();
            }
        });
        return result;
    }

    // Drops every task not yet started; their futures report a broken promise.
    void cancel_pending();

private:
    void enqueue(std::function<void()> job);
    void worker_loop();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Results in submission order; the first failure in that order is rethrown.
template <typename T>
std::vector<T> collect_in_order(std::vector<std::future<T>>& futures) {
    std::vector<T> out;
    out.reserve(futures.size());
    for (auto& f : futures) out.push_back(f.get());
    return out;
}

inline void collect_in_order(std::vector<std::future<void>>& futures) {
    for (auto& f : futures) f.get();
}

}  // namespace ds::util
