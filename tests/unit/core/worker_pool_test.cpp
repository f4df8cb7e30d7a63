/*
 * Checks that pool workers run on a copy of the site configuration taken when the pool starts,
 * with changes crossing in neither direction.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

TEST(WorkerPool, TasksSeeTheSettingsAsTheyStoodWhenThePoolStarted) {
    ScopedSiteConfig scope(SiteConfig{});
    site_config().IDC = "d4";
    std::vector<util::TaskResult<std::string>> futures;
    {
        WorkerPool pool(2);
        site_config().IDC = "st";  // changed after the start: not seen by the workers
        for (int i = 0; i < 6; ++i) {
            futures.push_back(pool.submit([i] {
                std::string seen = site_config().IDC.value_or("");
                site_config().USER_NAME = "worker" + std::to_string(i);  // the worker's own copy
                return seen;
            }));
        }
        // Each task also writes USER_NAME, so six results of "d4" show that those writes leave IDC
        // alone.
        for (const auto& idc : util::collect_in_order(futures)) EXPECT_EQ(idc, "d4");
    }
    EXPECT_EQ(site_config().IDC, "st");
    // Still unset here, because the tasks wrote to their workers' copies.
    EXPECT_FALSE(site_config().USER_NAME.has_value());
}

}  // namespace
}  // namespace ds
