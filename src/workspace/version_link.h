#pragma once
#include <string>

namespace ds::workspace {

// Writes the version file of the workspace at local_path (empty: the current one) and links
// raws and the extras and sample files of version `ver` (of the last formal version when
// `ver` is TEMP_VERSION) to the dataset's shared storage.
void create_link_change_ver(const std::string& ver, const std::string& local_path = "");

}  // namespace ds::workspace
