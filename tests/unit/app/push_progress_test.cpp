/*
 * Checks the progress text, the printed progress lines and the upload banners. The counters live
 * in the shared site configuration: init_push_monitor sets the total and clears the pushed size,
 * then each print_push_progress call shows its step on top of the count so far and adds it
 * afterwards. Printed text is read back by capturing stdout.
 */
#include "app/push_progress.h"

#include <gtest/gtest.h>

#include "core/site_config.h"

namespace ds {
namespace {

TEST(PushProgress, PercentRoundsToTwoDecimalsInShortestForm) {
    struct Case {
        long long pushed, step, total;
        const char* text;
    } cases[] = {
        {0, 3, 3, "进度:[(0+3)/3=100.0%]"},     {1, 1, 3, "进度:[(1+1)/3=66.67%]"},
        {0, 1, 8, "进度:[(0+1)/8=12.5%]"},      {0, 1, 6, "进度:[(0+1)/6=16.67%]"},
        {500, 500, 2000, "进度:[(500+500)/2000=50.0%]"}, {0, 1, 3, "进度:[(0+1)/3=33.33%]"},
        {0, 1, 200000, "进度:[(0+1)/200000=0.0%]"},  {0, 0, 0, "进度:[(0+0)/0=100.0%]"},
    };
    // 1/6 rounds to 16.67, 12.5 gets no padding zero, and whole values keep one decimal as in
    // 50.0. One of 200000 is 0.0005 percent and rounds to 0.0; a total of 0 reads as 100.0.
    for (const auto& c : cases) EXPECT_EQ(push_progress_text(c.pushed, c.step, c.total), c.text);
}

TEST(PushProgress, LinesCountStepsAfterPrinting) {
    ScopedSiteConfig scope(SiteConfig{});
    // A stale size is planted so the check below proves that init clears it.
    site_config().PUSHED_FILE_SIZE = 9;
    init_push_monitor(4);
    EXPECT_EQ(site_config().PUSHED_FILE_SIZE, 0);
    ::testing::internal::CaptureStdout();
    print_push_progress(3);
    // The second line starts at 3 because the first call added its step after printing: (3+1)/4.
    print_push_progress(1);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("] INFO  进度:[(0+3)/4=75.0%]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("] INFO  进度:[(3+1)/4=100.0%]\n"), std::string::npos) << out;
    EXPECT_EQ(site_config().PUSHED_COUNT, 4);
}

TEST(PushProgress, EventBannersNameWhatIsUploaded) {
    struct Case {
        const char* event;
        const char* title;
    } cases[] = {
        {"raw_data_add", "开始上传原始数据"},   {"raw_data_rm", "开始上传原始数据"},
        {"extra_data_add", "开始上传附加数据"}, {"extra_data_rm", "开始上传附加数据"},
        {"raw_ann_add", "开始上传原始数据标注"}, {"raw_ann_update", "开始上传原始数据标注"},
        {"raw_ann_rm", "开始上传原始数据标注"},  {"ds_ann_add", "开始上传集合标注"},
        {"ds_ann_update", "开始上传集合标注"},  {"ds_ann_rm", "开始上传集合标注"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        print_event_begin_log(c.event);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.title), std::string::npos) << c.event;
        EXPECT_NE(out.find("-" + std::string(c.title) + "-"), std::string::npos);
    }
    ::testing::internal::CaptureStdout();
    print_event_begin_log("extra_data_update");
    // An event without a banner prints nothing at all.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(get_request_id().size(), 32u);
    EXPECT_NE(get_request_id(), get_request_id());
}

}  // namespace
}  // namespace ds
