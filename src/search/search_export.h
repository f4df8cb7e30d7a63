#pragma once
// Exporting a search: the destination files and the run over every scroll page.
#include <functional>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::search {

// Checks an export destination ("dir/" or a file) and gives the file to append to, creating an
// empty file where none is.
std::string check_save_path(const std::string& path);

// The export files that are set (empty: not exported).
struct ExportFiles {
    std::string index;
    std::string sample_id;
    std::string sample;
    bool any() const { return !index.empty() || !sample_id.empty() || !sample.empty(); }
};

// Appends the rows to the files that are set.
void write2csv(const util::Json& result_data, const ExportFiles& files);

// One search of the condition from a scroll id ("0": a new search).
using SearchCall = std::function<util::Json(util::Json& condition, const std::string& scroll_id)>;

// Every page of the search with these sample ids (at most 10000) appended to the files.
void save_index(const SearchCall& search, util::Json condition, const std::vector<std::string>& sample_ids,
                const ExportFiles& files);

}  // namespace ds::search
