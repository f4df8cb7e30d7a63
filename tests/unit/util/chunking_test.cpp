/*
 * Covers the helpers that cut lists into chunks or deal them into partitions, and the one that
 * writes JSON lines. Expected values are spelled out in full, down to the bytes of the written
 * file.
 */
#include "util/chunking.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ds::util {
namespace {

using Parts = std::vector<std::vector<int>>;

TEST(Chunking, SplitCutsConsecutiveSlices) {
    // Only the last slice may be short: 7 elements by 3 give 3, 3 and 1. Empty input gives no
    // slices, and size 0 throws.
    EXPECT_EQ(get_arr_split(std::vector<int>{1, 2, 3, 4, 5, 6, 7}, 3), (Parts{{1, 2, 3}, {4, 5, 6}, {7}}));
    EXPECT_EQ(get_arr_split(std::vector<int>{1, 2}, 5), (Parts{{1, 2}}));
    EXPECT_EQ(get_arr_split(std::vector<int>{}, 5), Parts{});
    EXPECT_THROW(get_arr_split(std::vector<int>{1}, 0), std::invalid_argument);
}

TEST(Chunking, LazyCutReadsAnyInputOnce) {
    // A stream view can be walked only once, so the cut cannot count or revisit elements.
    std::istringstream in("1 2 3 4 5");
    Parts seen;
    partitions_iter(std::ranges::istream_view<int>(in), 2, [&](std::vector<int> chunk) { seen.push_back(chunk); });
    EXPECT_EQ(seen, (Parts{{1, 2}, {3, 4}, {5}}));
}

TEST(Chunking, PartitionsDealRoundRobinAndNeverOutnumberElements) {
    // Element i goes to partition i modulo 3, so 3 joins 0 and 4 joins 1.
    EXPECT_EQ(partitions(std::vector<int>{0, 1, 2, 3, 4}, 3), (Parts{{0, 3}, {1, 4}, {2}}));
    EXPECT_EQ(partitions(std::vector<int>{0, 1}, 5), (Parts{{0}, {1}}));
    EXPECT_EQ(partitions(std::vector<int>{}, 2), Parts{});
    struct Case {
        size_t count, parts;
    } cases[] = {{0, 0}, {1, 1}, {1000, 1}, {1001, 2}, {2500, 3}};
    // One partition per started thousand: 1001 needs 2 and 2500 needs 3.
    for (auto c : cases) EXPECT_EQ(get_partition_size(c.count), c.parts) << c.count;
}

TEST(Chunking, WriteToFileAppendsOrStartsOver) {
    auto path = (std::filesystem::temp_directory_path() / ("chunking-" + std::to_string(::getpid()))).string();
    write_to_file({Json{{"a", 1}}, Json{{"b", "é"}}}, path, true);
    write_to_file({Json{{"c", 2.5}}}, path, false);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(), "{\"a\": 1}\n{\"b\": \"\\u00e9\"}\n{\"c\": 2.5}\n");
    write_to_file({Json{{"d", nullptr}}}, path, true);
    std::stringstream again;
    again << std::ifstream(path).rdbuf();
    EXPECT_EQ(again.str(), "{\"d\": null}\n");
    std::filesystem::remove(path);
    EXPECT_THROW(write_to_file({Json{{"x", 1}}}, "/nonexistent-dir/f.jsonl", false), std::runtime_error);
}

}  // namespace
}  // namespace ds::util
