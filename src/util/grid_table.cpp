/*
 * Lays out a text table in two passes. The first splits header and body cells into lines and
 * measures them for the column widths; the second pads each line to its column and puts rules
 * between the rows. Both passes measure with display_width, in terminal columns rather than bytes,
 * so that the borders line up.
 */
#include "util/grid_table.h"

#include <algorithm>

#include "util/text_trim.h"
#include "util/utf8.h"

namespace ds::util {
namespace {

// Room that a header keeps besides its own text.
constexpr size_t kHeaderRoom = 2;

// Holds combining marks, zero-width spaces and joiners, variation selectors and the byte order
// mark. display_width asks this before is_wide.
bool is_zero_width(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

// Mostly East Asian blocks, plus emoji from U+1F300 on. Half-width forms, from U+FF61, are left
// out and so count one column.
bool is_wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

// The cell without surrounding white space, cut at its line ends.
std::vector<std::string> split_lines(std::string cell) {
    // Trimming first means a line end at the end of the cell adds no blank line. An empty cell
    // still gives one empty line.
    cell = trim(cell);
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = cell.find('\n', start);
        lines.push_back(cell.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The two extra characters cover the blanks beside the text: width 4 gives six fills between the
// "+" signs.
std::string rule(const std::vector<size_t>& widths, char fill) {
    std::string out = "+";
    for (size_t w : widths) out += std::string(w + 2, fill) + "+";
    return out + "\n";
}

// One table row; a cell of several lines makes the row as tall as its tallest cell.
std::string row_lines(const std::vector<std::vector<std::string>>& cells, const std::vector<size_t>& widths) {
    size_t height = 1;
    for (const auto& cell : cells) height = std::max(height, cell.size());
    std::string out;
    for (size_t k = 0; k < height; ++k) {
        out += "|";
        for (size_t c = 0; c < widths.size(); ++c) {
            std::string text = k < cells[c].size() ? cells[c][k] : "";
            // The subtraction is unsigned, so no line may be wider than its column; grid_table
            // sees to that by measuring these same lines.
            out += " " + text + std::string(widths[c] - display_width(text), ' ') + " |";
        }
        out += "\n";
    }
    return out;
}

}  // namespace

size_t display_width(std::string_view text) {
    size_t width = 0;
    for (size_t pos = 0; pos < text.size();) {
        char32_t c = decode_utf8(text, pos);
        // The loop relies on decode_utf8 to move pos on. A piece that does not decode counts one
        // column.
        if (c == kInvalidCodePoint) width += 1;
        else if (is_zero_width(c)) continue;
        else width += is_wide(c) ? 2 : 1;
    }
    return width;
}

std::string grid_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    const size_t columns = headers.size();
    auto cells_of = [&](const std::vector<std::string>& row) {
        std::vector<std::vector<std::string>> cells(columns);
        // The header fixes the number of columns: cells beyond it are not shown.
        for (size_t c = 0; c < columns; ++c) cells[c] = split_lines(c < row.size() ? row[c] : "");
        return cells;
    };
    std::vector<std::vector<std::vector<std::string>>> body;
    for (const auto& row : rows) body.push_back(cells_of(row));
    auto head = cells_of(headers);

    std::vector<size_t> widths(columns, 0);
    for (size_t c = 0; c < columns; ++c) {
        // A header "ab" makes its column at least 4 wide, while a body line asks for its own width
        // alone.
        for (const auto& line : head[c]) widths[c] = std::max(widths[c], display_width(line) + kHeaderRoom);
        for (const auto& cells : body)
            for (const auto& line : cells[c]) widths[c] = std::max(widths[c], display_width(line));
    }

    std::string out = rule(widths, '-') + row_lines(head, widths) + rule(widths, '=');
    for (const auto& cells : body) out += row_lines(cells, widths) + rule(widths, '-');
    // With rows, the rule after the last one is the bottom border; without rows it comes from
    // here.
    if (body.empty()) out += rule(widths, '-');
    return out;
}

}  // namespace ds::util
