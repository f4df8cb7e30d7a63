#pragma once
// The dataset record stored in .ds_cache/ds_info: one ASCII-escaped JSON text, no line end.
#include <string>

#include "util/json_writer.h"

namespace ds::workspace {

// The stored record, read afresh each call. An incomplete record (a physical dataset
// without uploadMethod or with an empty or text annotation; any record without dataType)
// is fetched again from the service and stored.
util::Json get_current_local_ds_info(const std::string& local_path = "");

// dsName of the stored record.
std::string get_current_ds_name(const std::string& local_path = "");

// Stores a record. With local_path: in that workspace. Without: in .ds_cache/ds_info of
// the current directory when it exists (a run at the root), else in the workspace named
// after the record's dsName below the current directory (one just made by create/clone).
void write_ds_info(const util::Json& ds, const std::string& local_path = "");

}  // namespace ds::workspace
