#include "util/ordered_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace ds::util {
namespace {

TEST(OrderedWorker, RunsJobsInOrderAndFinishesThemBeforeItGoes) {
    std::vector<int> ran;
    {
        OrderedWorker worker(1 << 20);
        for (int i = 0; i < 1000; ++i) worker.queue([&ran, i] { ran.push_back(i); }, 16);
    }
    ASSERT_EQ(ran.size(), 1000U);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(OrderedWorker, WaitsForRoomAndForIdle) {
    OrderedWorker worker(100);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> done{0};
    worker.queue(
        [&] {
            released.wait();
            ++done;
        },
        60);
    worker.queue([&] { ++done; }, 30);
    // 60 + 30 + 30 exceed the bound: this one waits until the first job has run.
    auto third = std::async(std::launch::async, [&] { worker.queue([&] { ++done; }, 30); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    third.get();
    worker.wait_idle();
    EXPECT_EQ(done.load(), 3);
    // A job larger than the bound still goes when nothing else waits.
    worker.queue([&] { ++done; }, 1000);
    worker.wait_idle();
    EXPECT_EQ(done.load(), 4);
}

}  // namespace
}  // namespace ds::util
