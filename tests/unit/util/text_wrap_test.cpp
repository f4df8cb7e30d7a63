#include "util/text_wrap.h"

#include <gtest/gtest.h>

namespace ds::util {
namespace {

using Lines = std::vector<std::string>;

TEST(TextWrap, BreaksAtBlanksAndCutsLongWords) {
    struct Case {
        const char* text;
        size_t width;
        Lines lines;
    };
    const Case cases[] = {
        {"", 50, {}},
        {"   ", 50, {}},
        {"hello world", 50, {"hello world"}},
        {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
        {"aaaa  bbbb", 4, {"aaaa", "bbbb"}},                 // blanks at a break are dropped
        {"a  b", 50, {"a  b"}},                              // inner blanks stay
        {"  ab", 50, {"  ab"}},                              // leading blanks of the text stay
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},           // no blank: cut inside
        {"ab abcdefgh", 5, {"ab ab", "cdefg", "h"}},         // a long word fills the line first
        {"line1\nline2\r\nx", 50, {"line1 line2  x"}},       // line ends become blanks
        {"a\tb", 50, {"a       b"}},                         // tab stops of 8
        {"x-y-z long-word", 5, {"x-y-z", "long-", "word"}},  // hyphens are no break points
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, c.width), c.lines) << c.text;
}

TEST(TextWrap, CountsCharactersNotBytesOrColumns) {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "字";
    Lines lines = wrap_text(sixty, 50);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 150u);  // 50 characters of 3 bytes
    EXPECT_EQ(lines[1].size(), 30u);
    EXPECT_EQ(wrap_text("版本 描述", 3), (Lines{"版本", "描述"}));
}

}  // namespace
}  // namespace ds::util
