/*
 * Runs one table of texts through both trim and trim_view, which must agree, and checks trim's
 * default character set separately.
 */
#include "util/text_trim.h"

#include <gtest/gtest.h>

namespace ds::util {
namespace {

TEST(TextTrim, CutsOnlyTheGivenCharactersAtBothEnds) {
    struct Case {
        std::string text, chars, expected;
    };
    // The characters form a set, not a prefix: "//a/b//" loses both slashes at each end but keeps
    // the inner one, and a text made only of them becomes empty.
    for (const Case& c : std::vector<Case>{
             {" \t a b \r\n\v\f", std::string(kAsciiSpace), "a b"},
             {" \t\r\n", std::string(kAsciiSpace), ""},
             {"", std::string(kAsciiSpace), ""},
             {"\u00a0x\u00a0", std::string(kAsciiSpace), "\u00a0x\u00a0"},  // only ASCII white space
             {"//a/b//", "/", "a/b"},
             {"**dir*", "*", "dir"},
             {"..name.x..", ".", "name.x"},
             {"\n {} \n", "\n", " {} "},
         }) {
        EXPECT_EQ(trim(c.text, c.chars), c.expected) << c.text;
        EXPECT_EQ(trim_view(c.text, c.chars), c.expected) << c.text;
    }
    EXPECT_EQ(trim("  x  "), "x");
}

}  // namespace
}  // namespace ds::util
