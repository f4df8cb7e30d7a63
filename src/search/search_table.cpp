/*
 * Renders one page of a search reply as console text. search_page_text picks the page's rows out
 * of the reply and passes the two records of each row through format_data, which dumps them as
 * JSON and wraps long lines with split_string; grid_table then draws the cells.
 */
#include "search/search_table.h"

#include "core/site_config.h"
#include "util/grid_table.h"
#include "util/utf8.h"

namespace ds::search {

std::vector<std::string> split_string(const std::string& s, std::size_t length) {
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        std::size_t start = pos;
        // decode_utf8 moves pos past one character, so a cut cannot fall inside a multi-byte one.
        util::decode_utf8(s, pos);
        piece.append(s, start, pos - start);
        if (++count == length) {
            pieces.push_back(std::move(piece));
            piece.clear();
            count = 0;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::string format_data(const util::Json& data, std::size_t width) {
    // Works on a copy, since the hidden members are erased and the caller's record must keep them.
    util::Json shown = data;
    if (shown.is_object())
        for (const char* hidden : {"batch_no", "path", "_id"}) shown.erase(hidden);
    std::string text = util::dump_json(shown, {false, 4, true});
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto pieces = split_string(line, width);
        // An empty line yields no pieces; the empty one added here keeps it as a line of the cell.
        if (pieces.empty()) pieces.push_back("");
        for (const auto& piece : pieces) out += (out.empty() ? "" : "\n") + piece;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string search_page_text(const util::Json& reply, long long page_num, long long page_size) {
    util::Json rows = reply.value("resultData", util::Json::array());
    // The page is counted from the reply's first row, so the reply must also hold the rows of the
    // pages before it: page 3 of size 20 starts at index 40. page_num must be at least 1.
    std::size_t first = static_cast<std::size_t>((page_num - 1) * page_size);
    if (!rows.is_array() || first >= rows.size()) return "";
    std::vector<std::vector<std::string>> cells;
    for (std::size_t i = first; i < rows.size() && i < first + static_cast<std::size_t>(page_size); ++i) {
        const util::Json& row = rows[i];
        cells.push_back({format_data(row.value("ds", util::Json::object()), 90),
                         format_data(row.value("raw_data", util::Json::object()), 90)});
    }
    auto total = reply.find("totalSize");
    // A text total is taken as it is, because dump would put quotes around it; other kinds are
    // dumped.
    std::string total_text = total == reply.end() ? "None"
                             : total->is_string() ? total->get<std::string>()
                                                  : total->dump();
    return "最多展示前" + std::to_string(SiteConfig::PAGE_DATA_MAX_SIZE) + "条。总数据量:" + total_text +
           " 当前页数:" + std::to_string(page_num) + " 每页大小:" + std::to_string(page_size) + "\n" +
           util::grid_table({"数据集信息", "原始数据"}, cells);
}

}  // namespace ds::search
