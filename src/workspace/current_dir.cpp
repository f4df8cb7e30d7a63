#include "workspace/current_dir.h"

#include <filesystem>

namespace ds::workspace {

// Placeholder until the workspace module lands.
std::string getcwd() { return std::filesystem::current_path().string(); }

}  // namespace ds::workspace
