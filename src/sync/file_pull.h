#pragma once
// The file pull: the files of one version of a dataset, downloaded over the file-transfer
// service into the workspace below the current directory, resuming partial files.
#include "util/json_writer.h"

namespace ds::sync {

// `version` names the version to fetch; `ds` is the dataset record (dsId, dsName).
void download_files(const std::string& version, const util::Json& ds);

}  // namespace ds::sync
