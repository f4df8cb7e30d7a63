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

TEST(OrderedWorker, AFullBacklogHasToFallToHalfBeforeTheCallerGoesOn) {
    OrderedWorker worker(100);
    std::vector<std::promise<void>> releases(5);
    std::atomic<int> done{0};
    for (auto& release : releases) {
        auto released = release.get_future().share();
        worker.queue(
            [released, &done] {
                released.wait();
                ++done;
            },
            20);
    }
    auto sixth = std::async(std::launch::async, [&] { worker.queue([&] { ++done; }, 20); });
    auto queued_within = [&](int ms) {
        return sixth.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    };
    EXPECT_FALSE(queued_within(100));
    // One job done leaves room for the sixth, but the backlog (80 of 100) is not yet down to half.
    releases[0].set_value();
    EXPECT_FALSE(queued_within(100));
    releases[1].set_value();
    EXPECT_FALSE(queued_within(100));
    releases[2].set_value();  // 40 left
    EXPECT_TRUE(queued_within(5000));
    releases[3].set_value();
    releases[4].set_value();
    worker.wait_idle();
    EXPECT_EQ(done.load(), 6);
}

}  // namespace
}  // namespace ds::util
