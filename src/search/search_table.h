#pragma once
// The console view of a display search: one page of rows as a grid table.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::search {

// The text cut into pieces of `length` characters (not bytes), the last one shorter.
std::vector<std::string> split_string(const std::string& s, std::size_t length);

// One table cell: the record without batch_no, path and _id, as sorted JSON with an indent
// of 4, lines longer than `width` characters cut.
std::string format_data(const util::Json& data, std::size_t width);

// The rows of one reply from the page's start, at most page_size of them, as the console shows
// them: nothing when no row is left, else the summary line and the table.
std::string search_page_text(const util::Json& reply, long long page_num, long long page_size);

}  // namespace ds::search
