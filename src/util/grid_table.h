#pragma once
// Text tables in the "grid" look:
//   +------+-----+
//   | head | h2  |
//   +======+=====+
//   | a    | b   |
//   +------+-----+
// Cells may span several lines ("\n"); columns are as wide as their widest line in
// terminal columns (East Asian wide characters take two), headers get two extra columns
// of room, and every cell is left-aligned with one blank of padding on each side.
#include <string>
#include <string_view>
#include <vector>

namespace ds::util {

// Terminal columns that the UTF-8 text takes: 2 for wide and full-width characters,
// 0 for combining marks and zero-width characters, 1 otherwise.
size_t display_width(std::string_view text);

// The table, each line ended by "\n". Rows shorter than the header are filled with empty cells.
std::string grid_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

}  // namespace ds::util
