/*
 * Covers the steps that turn staged records into a transfer list: removing duplicates, asking in
 * parts which files exist, and dealing indices to those parts. The existence test replaces the
 * remote side with a callback whose answers can be predicted from each record's name.
 */
#include "sync/transfer_list.h"

#include <gtest/gtest.h>

namespace ds::sync {
namespace {

TEST(PushTransferListTest, DuplicatesKeepTheFirstPlaceAndTheLastAttributes) {
    std::vector<util::Json> records = {
        {{"local_path", "/w/a.wav"}, {"name", "a.wav"}, {"md5", "old"}},
        {{"local_path", "/w/b.wav"}, {"name", "b.wav"}, {"md5", "b"}},
        {{"local_path", "/w/x"}, {"name", "x"}, {"event", "extra_data_rm"}},
        {{"local_path", "/w/a.wav"}, {"name", "a.wav"}, {"md5", "new"}},
        {{"local_path", "/w/a.wav"}, {"name", "other.wav"}, {"md5", "c"}},
    };
    // Records match on local_path together with name. The fourth record therefore overwrites the
    // md5 of the first in its place, the fifth stays separate because its name differs, and the
    // extra_data_rm record is left out.
    auto list = build_transfer_list(records);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["md5"], "new");
    EXPECT_EQ(list[1]["md5"], "b");
    EXPECT_EQ(list[2]["name"], "other.wav");
}

TEST(PushTransferListTest, ExistenceIsAskedRoundRobinInPartsOfAtMost1000) {
    std::vector<util::Json> records;
    for (int i = 0; i < 2001; ++i) records.push_back({{"name", "f" + std::to_string(i)}, {"md5", "m"}, {"size", i}});
    std::vector<std::size_t> asked;
    merge_existence(records, [&](const util::Json& list) {
        asked.push_back(list.size());
        util::Json answers = util::Json::array();
        for (const auto& item : list) {
            // Each answer is derived from the number in the name, so an answer merged into the
            // wrong record shows up below.
            int n = std::stoi(item["name"].get<std::string>().substr(1));
            // Only the two answer fields may be taken over.
            answers.push_back({{"exist", n % 2 == 0}, {"uploaded", n}, {"size", -1}, {"name", "wrong"}});
        }
        return answers;
    });
    // 2001 records need three parts of at most 1000, and dealing them in turn gives 667 each
    // instead of 1000, 1000 and 1.
    EXPECT_EQ(asked, (std::vector<std::size_t>{667, 667, 667}));
    for (int i = 0; i < 2001; ++i) {
        EXPECT_EQ(records[i]["exist"], i % 2 == 0) << i;
        EXPECT_EQ(records[i]["uploaded"], i) << i;
        EXPECT_EQ(records[i]["size"], i) << i;
        EXPECT_EQ(records[i]["name"], "f" + std::to_string(i)) << i;
    }
}

TEST(PushTransferListTest, PartitionsAreDealtRoundRobin) {
    EXPECT_EQ(partition_count(0), 0u);
    EXPECT_EQ(partition_count(1000), 1u);
    EXPECT_EQ(partition_count(1001), 2u);
    // Index i goes to part i % 2. In the next case the two parts that would be empty are dropped.
    EXPECT_EQ(round_robin_parts(5, 2), (std::vector<std::vector<std::size_t>>{{0, 2, 4}, {1, 3}}));
    EXPECT_EQ(round_robin_parts(1, 3), (std::vector<std::vector<std::size_t>>{{0}}));
}

}  // namespace
}  // namespace ds::sync
