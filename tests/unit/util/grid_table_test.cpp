/*
 * Compares drawn tables with their exact text, borders and padding included, and checks the width
 * measure behind the alignment.
 */
#include "util/grid_table.h"

#include <gtest/gtest.h>

namespace ds::util {
namespace {

TEST(GridTable, DrawsBordersHeaderRuleAndMultiLineCells) {
    // A column is as wide as its longest cell line plus a space on each side: TEMP_VERSION has 12
    // characters, so its border has 14 dashes.
    std::string table = grid_table({"ver", "note"}, {{"v1.0.0", "first\nsecond line"}, {"TEMP_VERSION", ""}});
    EXPECT_EQ(table,
              "+--------------+-------------+\n"
              "| ver          | note        |\n"
              "+==============+=============+\n"
              "| v1.0.0       | first       |\n"
              "|              | second line |\n"
              "+--------------+-------------+\n"
              "| TEMP_VERSION |             |\n"
              "+--------------+-------------+\n");
}

TEST(GridTable, WidthCountsTerminalColumnsAndHeadersKeepRoom) {
    // Chinese headers take two columns a character, plus two of room: 版本号 -> 8.
    std::string table = grid_table({"版本号", "x"}, {{"v1", "ab"}, {"中文", "abc"}});
    // Header x needs 1 + 2 = 3 columns, the same as abc, which gives 5 dashes.
    EXPECT_EQ(table,
              "+----------+-----+\n"
              "| 版本号   | x   |\n"
              "+==========+=====+\n"
              "| v1       | ab  |\n"
              "+----------+-----+\n"
              "| 中文     | abc |\n"
              "+----------+-----+\n");
}

TEST(GridTable, HeaderOnlyTableIsClosed) { EXPECT_EQ(grid_table({"a"}, {}), "+-----+\n| a   |\n+=====+\n+-----+\n"); }

TEST(GridTable, DisplayWidth) {
    // A combining accent adds no width, full-width forms take two columns, and a byte that is not
    // valid UTF-8 counts as one.
    const std::pair<const char*, size_t> cases[] = {
        {"", 0}, {"abc", 3}, {"中文", 4}, {"ａ", 2}, {"e\xCC\x81", 1}, {"，。", 4}, {"\xFF", 1},
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

}  // namespace
}  // namespace ds::util
