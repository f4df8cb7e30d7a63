/*
 * Drives wait_temp_version with three callbacks in place of a real connection: whether it is still
 * up, whether the working version has appeared, and the pause between polls. The return value is
 * the number of polls made, and captured stdout shows which messages were printed.
 */
#include "sync/temp_version_wait.h"

#include <gtest/gtest.h>

#include <string>

namespace ds::sync {
namespace {

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string kWaiting = "等待云端生成临时版本&加载数据...";
const std::string kTooSlow = "数据库压力较大，生成临时版本较慢，请重试或者联系管理员.";

TEST(TempVersionWait, PrintsEveryFifthPollAndGivesUpAfter201) {
    struct Case {
        int appears_at;  // poll that sees the working version; 0: never
        int polls;
        int waiting_lines;
        bool too_slow;
    } cases[] = {
        {1, 1, 0, false}, {2, 2, 1, false},      {6, 6, 1, false},
        {7, 7, 2, false}, {201, 201, 40, false}, {0, 201, 41, true},
    };
    // A waiting line follows failed polls 1, 6, 11 and so on. Success at poll 6 leaves one line,
    // from poll 1, and success at poll 7 leaves two. Success at 201 gives 40, the last from poll
    // 196; if 201 fails too, it adds the 41st line and the too-slow message.
    for (const auto& c : cases) {
        int pauses = 0, polls = 0;
        ::testing::internal::CaptureStdout();
        int made = wait_temp_version({[] { return true; }, [&] { return ++polls == c.appears_at; }, [&] { ++pauses; }});
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(made, c.polls) << c.appears_at;
        EXPECT_EQ(pauses, c.polls) << "a pause before every poll";
        EXPECT_EQ(count_of(out, kWaiting), c.waiting_lines) << c.appears_at;
        EXPECT_EQ(count_of(out, kTooSlow), c.too_slow ? 1 : 0) << c.appears_at;
    }
}

TEST(TempVersionWait, EndsWhenTheConnectionStops) {
    int polls = 0;
    ::testing::internal::CaptureStdout();
    // The connection reports down once three polls are made, which ends the wait without the
    // too-slow message.
    int made = wait_temp_version({[&] { return polls < 3; },
                                  [&] {
                                      ++polls;
                                      return false;
                                  },
                                  [] {}});
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(made, 3);
    EXPECT_EQ(count_of(out, kTooSlow), 0);
}

}  // namespace
}  // namespace ds::sync
