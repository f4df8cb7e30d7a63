#pragma once
// One page of a version's file listing, as the pull relies on it.
#include <optional>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

struct ListedFile {
    std::string name;                // server path
    long long size = 0;              // bytes
    std::optional<std::string> md5;  // when the listing gives one
};

// The files of a listing page, in listing order. A page maps each server path to its size,
// or to {"size": n, "md5": "..."}; an empty page (null, or an empty object, list or text) holds
// none. Any other form fails with a message naming the page, so an odd answer never passes
// for an empty version.
std::vector<ListedFile> parse_listing_page(const util::Json& page, long long page_no);

}  // namespace ds::sync
