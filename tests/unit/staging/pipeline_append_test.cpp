#include "staging/raw_data_append.h"

#include <gtest/gtest.h>

#include <thread>

#include "unit/staging/logic_test_dir.h"

namespace ds::staging {
namespace {

using testing::read_text;
using testing::TestDir;

// Workers share the raw-data partition files: lines of different writers may follow one
// another in any order but never mix inside a line.
TEST(PipelineAppend, ConcurrentAppendsKeepEveryLineWhole) {
    TestDir dir;
    const std::string path = dir / "shared";
    constexpr int kThreads = 6, kBlocks = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int b = 0; b < kBlocks; ++b) {
                // Blocks of several lines, long enough to need more than one buffer of a stream.
                std::string block;
                for (int l = 0; l < 3; ++l) block += std::string(1000 + 37 * ((b + l) % 50), static_cast<char>('a' + t)) + "\n";
                append_whole_lines(path, block);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::string all = read_text(path);
    size_t lines = 0, start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = all.substr(start, end - start);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "mixed line " << lines;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kBlocks * 3));
}

}  // namespace
}  // namespace ds::staging
