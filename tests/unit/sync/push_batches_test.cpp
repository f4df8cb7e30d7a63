/*
 * Exercises the two ways cut_batches divides values for a push, chosen by its second argument:
 * false cuts plain runs of 500, true keeps the values of one sample together. The helpers feed the
 * cases: sample_values expands (id, count) runs into values, and sizes reduces the result to batch
 * lengths.
 */
#include "sync/push_batches.h"

#include <gtest/gtest.h>

namespace ds::sync {
namespace {

std::vector<util::Json> sample_values(const std::vector<std::pair<std::string, int>>& runs, const char* key) {
    std::vector<util::Json> out;
    for (const auto& [id, count] : runs)
        for (int i = 0; i < count; ++i) out.push_back(util::Json{{key, id}, {"n", i}});
    return out;
}

std::vector<std::size_t> sizes(const std::vector<std::vector<util::Json>>& batches) {
    std::vector<std::size_t> out;
    for (const auto& b : batches) out.push_back(b.size());
    return out;
}

TEST(PushBatchesTest, PlainValuesGoInRunsOf500) {
    struct Case {
        std::size_t count;
        std::vector<std::size_t> expected;
    };
    for (const Case& c : std::vector<Case>{{0, {}}, {1, {1}}, {500, {500}}, {1001, {500, 500, 1}}}) {
        std::vector<util::Json> values;
        for (std::size_t i = 0; i < c.count; ++i) values.push_back(util::Json{{"annotation", i}});
        auto batches = cut_batches(values, false);
        EXPECT_EQ(sizes(batches), c.expected) << c.count;
        // The third batch has to begin at index 1000, right after the two full runs 0-499 and
        // 500-999.
        if (c.count == 1001) {
            EXPECT_EQ(batches[2][0]["annotation"], 1000);
        }
    }
}

TEST(PushBatchesTest, SamplesAreNeverSplitOverBatches) {
    struct Case {
        std::vector<std::pair<std::string, int>> runs;
        std::vector<std::size_t> expected;
    };
    // A batch takes further whole samples until it holds more than 500 values. 300 + 300 closes at
    // 600, exactly 500 still admits s2 and gives 501, but 501 admits nothing more. One sample of
    // 1200 stays in a single batch.
    for (const Case& c : std::vector<Case>{
             {{{"s1", 300}, {"s2", 300}, {"s3", 300}}, {600, 300}},
             {{{"s1", 500}, {"s2", 1}}, {501}},
             {{{"s1", 501}, {"s2", 1}}, {501, 1}},
             {{{"s1", 1200}}, {1200}},
         }) {
        EXPECT_EQ(sizes(cut_batches(sample_values(c.runs, "sampleId"), true)), c.expected);
    }
}

TEST(PushBatchesTest, SampleGroupsKeepFirstAppearanceOrderAndReadSnakeCaseIds) {
    // Removal values keep their snake-case keys; interleaved samples are gathered.
    std::vector<util::Json> values = sample_values({{"b", 1}, {"a", 1}, {"b", 1}}, "sample_id");
    auto batches = cut_batches(values, true);
    ASSERT_EQ(batches.size(), 1u);
    std::vector<std::string> order;
    for (const auto& v : batches[0]) order.push_back(v["sample_id"]);
    // Sample b was seen first, so its later value moves up beside it, ahead of a.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "b", "a"}));
}

}  // namespace
}  // namespace ds::sync
