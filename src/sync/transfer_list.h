#pragma once
// The files one transfer worker sends, and the existence answers merged into them.
#include <functional>
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

// Records of an md5 change file without "extra_data_rm" ones, one per (local path, name):
// a later duplicate replaces the earlier record in the earlier one's place.
std::vector<util::Json> build_transfer_list(const std::vector<util::Json>& records);

// Number of parts of at most 1,000 elements; element i goes to part i modulo that number.
std::size_t partition_count(std::size_t count);
std::vector<std::vector<std::size_t>> round_robin_parts(std::size_t count, std::size_t parts);

// Asks for the existence of the records part by part (answers in request order) and copies
// each answer's "uploaded" and "exist" into its record.
using ExistenceQuery = std::function<util::Json(const util::Json& name_md5_list)>;
void merge_existence(std::vector<util::Json>& records, const ExistenceQuery& query);

}  // namespace ds::sync
