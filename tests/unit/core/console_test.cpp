/*
 * Captures standard output around the console helpers and compares the text, exactly for banners
 * and through a regular expression where a time stamp varies. The push bar takes its totals from
 * the site configuration and advances them, so its test works inside a scoped configuration. The
 * pull bar gets both numbers as arguments and needs no such setup.
 */
#include "core/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/site_config.h"

namespace ds {
namespace {

std::string bars(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "▓";
    return out;
}

// The line without its leading "\r[time] ".
std::string after_stamp(const std::string& out) {
    // The match refers into `out`, so the string has to outlive it. Without a match its length is
    // 0 and the whole line comes back, which makes the caller's comparison fail as well.
    std::smatch m;
    static const std::regex stamp(R"(^\r\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?\] )");
    EXPECT_TRUE(std::regex_search(out, m, stamp)) << out;
    return out.substr(static_cast<size_t>(m.length(0)));
}

// Width is counted in characters, not bytes: "abcde" leaves 45 dashes, and the odd one goes to the
// right (22 and 23). Text that already fills the 50 gets no dashes.
TEST(Console, BannerCentresInFiftyCharacters) {
    EXPECT_EQ(banner("abcde"), std::string(22, '-') + "abcde" + std::string(23, '-'));
    EXPECT_EQ(banner("开始上传原始数据"), std::string(21, '-') + "开始上传原始数据" + std::string(21, '-'));
    std::string long_text(50, 'x');
    EXPECT_EQ(banner(long_text), long_text);
    ::testing::internal::CaptureStdout();
    print_format_log("abcde", false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), banner("abcde") + "\n");
}

TEST(Console, LinesCarryTimeStampAndLevel) {
    ::setenv("DS_IS_DEBUG", "", 1);
    ::testing::internal::CaptureStdout();
    print_log("a");
    warn_log("b");
    error_log("c");
    debug_log("hidden");
    ::setenv("DS_IS_DEBUG", "DEBUG", 1);
    // The new value takes effect on this very call, so the variable is not remembered from the
    // earlier debug_log.
    debug_log("d");
    ::unsetenv("DS_IS_DEBUG");
    std::string out = ::testing::internal::GetCapturedStdout();
    static const std::regex lines(
        R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?)\] INFO  a\n\[[^\]]+\] WARN  b\n\[[^\]]+\] ERROR  c\n\[[^\]]+\] DEBUG d\n)");
    EXPECT_TRUE(std::regex_match(out, lines)) << out;
}

// The label shows the count after the batch was added, then the batch, and the percentage uses the
// former: 2 pushed plus 1 gives 3/8 = 37.5, rounded to the even 38, while 1/8 = 12.5 becomes 12.
// One block stands for two percent, so 38% draws 19. A total of 0 gives 0% instead of dividing.
TEST(Console, PushProgressBarRoundsHalfToEven) {
    ScopedSiteConfig scope(SiteConfig{});
    struct Case {
        long long pushed_before, batch, total;
        std::string shown;
    } cases[] = {
        {0, 1, 8, "进度:[(1+1)/8=12%]:  " + bars(6)},
        {2, 1, 8, "进度:[(3+1)/8=38%]:  " + bars(19)},
        {2, 1, 10, "进度:[(3+1)/10=30%]:  " + bars(15)},
        {5, 0, 5, "进度:[(5+0)/5=100%]:  " + bars(50)},
        {0, 0, 0, "进度:[(0+0)/0=0%]:  "},
    };
    for (const auto& c : cases) {
        site_config().PUSHED_COUNT = c.pushed_before;
        site_config().PUSH_TOTAL_COUNT = c.total;
        ::testing::internal::CaptureStdout();
        progress_bar(c.batch);
        EXPECT_EQ(after_stamp(::testing::internal::GetCapturedStdout()), c.shown);
        // progress_bar itself adds the batch to the shared count, so a caller must not add it
        // again.
        EXPECT_EQ(site_config().PUSHED_COUNT, c.pushed_before + c.batch);
    }
}

// Here an empty file counts as finished, unlike a push total of 0. Past the end, only the
// percentage is capped: the label still says 150 of 100.
TEST(Console, PullProgressBarCapsAtHundred) {
    struct Case {
        long long size, downloaded;
        std::string shown;
    } cases[] = {
        {0, 0, "进度:[(0)/0=100%]:  " + bars(50)},
        {100, 150, "进度:[(150)/100=100%]:  " + bars(50)},
        {200, 25, "进度:[(25)/200=12%]:  " + bars(6)},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        pull_progress_bar(c.size, c.downloaded);
        EXPECT_EQ(after_stamp(::testing::internal::GetCapturedStdout()), c.shown);
    }
}

}  // namespace
}  // namespace ds
