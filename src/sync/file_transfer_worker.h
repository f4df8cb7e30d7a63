#pragma once
// One file-transfer worker: the files of one md5 change file over a connection of its own.
#include <string>

#include "util/json_writer.h"

namespace ds::sync {

// The files go to the working version of the dataset of ds_info, pushed on top of
// source_version, the push's own. True on success, false when the connection failed or the
// platform closed with a reason; raises what it cannot report as failure (missing md5
// file, failing existence check).
bool file_push(const util::Json& ds_info, const std::string& source_version, const std::string& idc,
               const std::string& md5_file, const std::string& event);

}  // namespace ds::sync
