/*
 * Checks the two texts shown during a push: the progress line computed from counts, and the
 * opening line chosen by event name. Both are matched as exact strings.
 */
#include "sync/push_progress.h"

#include <gtest/gtest.h>

namespace ds::sync {
namespace {

TEST(PushProgressTest, ProgressTextRoundsToTwoDecimalsInShortestForm) {
    struct Case {
        long long pushed, step, total;
        std::string expected;
    };
    // The percentage is rounded to two decimals, then trailing zeros go, but one decimal stays:
    // 1000/1001 is 99.9001 and prints 99.9, while 2/200 prints 1.0. One of 200000 is 0.0005
    // percent and rounds to 0.0. A total of zero counts as complete instead of being divided by.
    for (const Case& c : std::vector<Case>{
             {0, 1, 1, "进度:[(0+1)/1=100.0%]"},
             {0, 2, 3, "进度:[(0+2)/3=66.67%]"},
             {0, 1, 3, "进度:[(0+1)/3=33.33%]"},
             {1, 0, 8, "进度:[(1+0)/8=12.5%]"},
             {500, 500, 1001, "进度:[(500+500)/1001=99.9%]"},
             {1, 1, 200, "进度:[(1+1)/200=1.0%]"},
             {0, 1, 200000, "进度:[(0+1)/200000=0.0%]"},
             {0, 0, 0, "进度:[(0+0)/0=100.0%]"},
         }) {
        EXPECT_EQ(progress_text(c.pushed, c.step, c.total), c.expected);
    }
}

TEST(PushProgressTest, EventStartLines) {
    struct Case {
        std::string event;
        std::optional<std::string> text;
    };
    // Add, update and rm of one kind of data share a line. Events without a line give nullopt,
    // among them extra_data_update, although its add and rm siblings have one.
    for (const Case& c : std::vector<Case>{
             {"raw_data_add", "开始上传原始数据"},
             {"raw_data_rm", "开始上传原始数据"},
             {"extra_data_add", "开始上传附加数据"},
             {"extra_data_rm", "开始上传附加数据"},
             {"raw_ann_add", "开始上传原始数据标注"},
             {"raw_ann_update", "开始上传原始数据标注"},
             {"raw_ann_rm", "开始上传原始数据标注"},
             {"ds_ann_add", "开始上传集合标注"},
             {"ds_ann_update", "开始上传集合标注"},
             {"ds_ann_rm", "开始上传集合标注"},
             {"ds_source", std::nullopt},
             {"extra_data_update", std::nullopt},
         }) {
        EXPECT_EQ(event_begin_text(c.event), c.text) << c.event;
    }
}

}  // namespace
}  // namespace ds::sync
