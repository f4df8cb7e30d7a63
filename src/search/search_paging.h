#pragma once
// The paging option of a display search: "page,size".
#include <string>
#include <utility>

namespace ds::search {

// Digits only, and more than 0.
bool is_positive_integer(const std::string& s);

// (page number, page size); fails on a bad text or a page beyond the first rows shown.
std::pair<long long, long long> get_pagination(const std::string& pagination);

}  // namespace ds::search
