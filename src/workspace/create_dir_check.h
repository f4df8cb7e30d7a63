#pragma once
#include <string>

namespace ds::workspace {

// Refuses to make a workspace in the current directory when it is not writable or lies
// inside a workspace. The arguments change nothing in what is checked.
void check_create_dir(const std::string& ds_name, bool check_exists = true);

}  // namespace ds::workspace
