#pragma once
#include <string>

namespace ds::staging {

// The `dataType` of the workspace's stored dataset record; empty outside a workspace.
std::string workspace_data_type();

}  // namespace ds::staging
