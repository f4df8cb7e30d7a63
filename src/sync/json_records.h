#pragma once
// Reading the change files of a push: one JSON value per line, blank lines skipped.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

// The records of a JSON-lines file; a missing file fails with "文件不存在:" and its path.
std::vector<util::Json> read_json_records(const std::string& path);

}  // namespace ds::sync
