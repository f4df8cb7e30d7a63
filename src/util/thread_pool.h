#pragma once
// A fixed set of threads running submitted tasks in submission order. The first task
// that fails drops the tasks not yet started; collect_in_order takes the results in
// submission order and rethrows the first failure in the caller.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace ds::util {

// Raised by TaskResult::get for a task dropped before it started.
class TaskCancelled : public std::runtime_error {
public:
    TaskCancelled() : std::runtime_error("task cancelled") {}
};

// The outcome of one submitted task. A failure is handed over whole under the lock, so
// the worker never touches it again once the caller can see it.
template <typename R>
class TaskResult {
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

public:
    struct State {
        std::mutex mutex;
        std::condition_variable done_signal;
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr failure;

        void finish(std::optional<Value> v, std::exception_ptr f) {
            {
                std::lock_guard lock(mutex);
                if (done) return;
                value = std::move(v);
                failure = std::move(f);
                done = true;
            }
            done_signal.notify_all();
        }

        void cancel() {
            {
                std::lock_guard lock(mutex);
                if (done) return;
                failure = std::make_exception_ptr(TaskCancelled());
                done = true;
            }
            done_signal.notify_all();
        }
    };

    explicit TaskResult(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Whether get() would return at once.
    bool ready() const {
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }

    R get() {
        std::exception_ptr failure;
        std::optional<Value> value;
        {
            std::unique_lock lock(state_->mutex);
            state_->done_signal.wait(lock, [&] { return state_->done; });
            failure = std::move(state_->failure);
            value = std::move(state_->value);
        }
        if (failure) std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<R>) return std::move(*value);
    }

private:
    std::shared_ptr<State> state_;
};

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
    TaskResult<std::invoke_result_t<F&>> submit(F task) {
        using R = std::invoke_result_t<F&>;
        using State = typename TaskResult<R>::State;
        auto state = std::make_shared<State>();
        // A dropped job reports itself cancelled when it is destroyed unrun.
        auto cancel_guard = std::shared_ptr<void>(nullptr, [state](void*) { state->cancel(); });
        enqueue([this, state, cancel_guard, task = std::move(task)]() mutable {
            std::exception_ptr failure;
            try {
                if constexpr (std::is_void_v<R>) {
                    task();
                    state->finish(std::monostate{}, nullptr);
                } else {
                    state->finish(task(), nullptr);
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                cancel_pending();  // before the caller learns of the failure
                state->finish(std::nullopt, std::move(failure));
            }
        });
        return TaskResult<R>(state);
    }

    // Drops every task not yet started; their results report TaskCancelled.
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
template <typename R>
auto collect_in_order(std::vector<TaskResult<R>>& results) {
    if constexpr (std::is_void_v<R>) {
        for (auto& r : results) r.get();
    } else {
        std::vector<R> out;
        out.reserve(results.size());
        for (auto& r : results) out.push_back(r.get());
        return out;
    }
}

}  // namespace ds::util
