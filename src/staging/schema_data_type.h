#pragma once
#include <string>

namespace ds::staging {

// The `dataType` of the workspace's stored dataset record (read through the workspace module).
std::string workspace_data_type();

}  // namespace ds::staging
