/*
 * Draws 50 identifiers of each kind, matches their layout and requires all 100 to differ.
 */
#include "util/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace ds::util {
namespace {

TEST(Uuid, RandomAndTimeBasedForms) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string v4 = uuid4_text();
        EXPECT_TRUE(
            std::regex_match(v4, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << v4;
        std::string v1 = uuid1_hex();
        // Without hyphens the version digit is the thirteenth: 12 digits, the 1, then 19 more make
        // 32.
        EXPECT_TRUE(std::regex_match(v1, std::regex("[0-9a-f]{12}1[0-9a-f]{19}"))) << v1;
        seen.insert(v4);
        seen.insert(v1);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace ds::util
