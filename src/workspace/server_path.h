#pragma once
#include <string>

#include "util/json_writer.h"

namespace ds::workspace {

// The dataset's storage-path record (dsPath, rawDataPath, extraDataPath). The first one
// fetched in the process is kept and returned by every later call, whatever ds_id is then
// given. Without ds_id the dsId of the workspace's stored record is used.
util::Json get_ds_server_path(const std::string& ds_id = "");

}  // namespace ds::workspace
