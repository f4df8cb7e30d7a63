#pragma once
// One file-transfer worker: the files of one md5 change file over a connection of its own.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

// True on success, false when the connection failed or the platform closed with a reason;
// raises what it cannot report as failure (missing md5 file, failing existence check).
bool file_push(const std::string& idc, const std::string& md5_file, const std::string& event);

// The records of a JSON-lines file; a missing file fails with "文件不存在:" and its path.
std::vector<util::Json> read_json_records(const std::string& path);

}  // namespace ds::sync
